/*
 * Checks that a lock on a file excludes other holders, whether they are instances, tasks or
 * processes, and that it ends with its holder. The last argument of IO_lock() limits how often it
 * waits before giving up, and the fixture hooks into the instance's yield function to count,
 * refuse or use these waits. IO_lock_test() answers kOk when the file is locked and kFailed when
 * it is not. Messages are taken from the instance after each stage, so that a later check sees
 * just its own.
 */
#include "storage/files/locks.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include <gmock/gmock.h>

#include "core/runtime/yield.h"
#include "core/tasks/task.h"
#include "messages/locks.h"
#include "platform/fault_seam.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class Locks : public testing::Test {
 protected:
  // Runs before the members are destroyed, so the instance cannot call back into the fixture while
  // it shuts down.
  ~Locks() override { gsv->YieldFnc = nullptr; }

  /// Calls `action` before each wait, which it refuses by answering false.
  void before_each_wait(std::function<bool()> action) {
    on_wait = std::move(action);
    gsv->YieldArg = this;
    // The lambda captures nothing, as it must become a plain function pointer; the fixture arrives
    // through YieldArg. A nonzero answer refuses the wait, and yields at other points get 0.
    gsv->YieldFnc = [](void* self, int where) -> std::int16_t {
      return where == ToNumber(YieldPoint::kSleep) && !static_cast<Locks*>(self)->on_wait();
    };
  }

  // Declared first and so destroyed last, after the instance has shut down.
  TempDir dir;
  std::string file = dir.write("a.lck", "\n\n");
  const char* path = file.c_str();
  std::function<bool()> on_wait;
  TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(Locks, AreTakenOnceAndReleasedOnce) {
  EXPECT_EQ(IO_lock_test(gsv, path, 0), kFailed);
  ASSERT_EQ(IO_lock(gsv, path, 0), kOk);
  EXPECT_EQ(IO_lock_test(gsv, path, 0), kOk);
  // The holder itself cannot take the lock again, however many waits are allowed.
  EXPECT_EQ(IO_lock(gsv, path, 1000), kFailed);
  EXPECT_EQ(IO_unlock(gsv, path, 0), kOk);
  EXPECT_EQ(IO_unlock(gsv, path, 0), kFailed);
  // One message each for the second lock and the second unlock; the tests of the lock report
  // nothing.
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kLockNotTaken, msg::kLockNotReleased));
}

TEST_F(Locks, NeverCreateTheirFile) {
  EXPECT_EQ(IO_lock_test(gsv, (dir / "none").c_str(), 0), kFailed);
  EXPECT_EQ(IO_lock(gsv, (dir / "none").c_str(), 1000), kFailed);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kLockNotTaken));
  EXPECT_FALSE(dir.has("none"));
}

TEST_F(Locks, ExcludeAnotherInstanceUntilTheHolderShutsDown) {
  auto holder = std::make_unique<TestState>();
  ASSERT_EQ(IO_lock(holder->gsv(), path, 0), kOk);
  EXPECT_EQ(IO_lock_test(gsv, path, 0), kOk);
  // Drops whatever the test of the foreign lock may have reported.
  state.take_codes();

  int waits = 0;
  // Agrees to each wait and counts it: a limit of 2 gives exactly two.
  before_each_wait([&] { return ++waits > 0; });
  EXPECT_EQ(IO_lock(gsv, path, 2), kFailed);
  EXPECT_EQ(waits, 2);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kLockNotTaken));

  before_each_wait([] { return false; });
  EXPECT_EQ(IO_lock(gsv, path, 1000), kFailed);
  // Unlike running out of waits, a refused wait fails without a message.
  EXPECT_THAT(state.take_codes(), IsEmpty());

  // Destroying the holding instance during the wait frees the lock, so the single wait allowed is
  // enough.
  before_each_wait([&] {
    holder.reset();
    return true;
  });
  EXPECT_EQ(IO_lock(gsv, path, 1), kOk);
}

TEST_F(Locks, MakeATaskWaitForAnotherTaskOfTheSameInstance) {
  TestState threaded({.threads = true});
  ASSERT_EQ(IO_lock(threaded.gsv(), path, 0), kOk);
  // The lock belongs to the instance and not to the task that took it, so another task may release
  // it.
  const TaskFunction release = [](GlobalState* instance, void* name) {
    EXPECT_EQ(IO_unlock(instance, static_cast<const char*>(name), 0), kOk);
  };
  ASSERT_EQ(TASK_create(threaded.gsv(), release, file.data(), {}, nullptr), kOk);
  EXPECT_EQ(IO_lock(threaded.gsv(), path, 100), kOk);
  EXPECT_THAT(threaded.take_codes(), IsEmpty());
}

TEST_F(Locks, ExcludeAnotherProcessUntilItIsKilled) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  bool locked = false;
  if (child == 0) {
    locked = IO_lock(gsv, path, 0) == kOk;
    // The byte tells the parent that the lock has been tried. The child then sleeps with it until
    // it is killed.
    if (write(ready[1], &locked, 1) == 1) sleep(60);
    // Leaves without running destructors, which would remove the directory that the parent still
    // uses.
    _exit(0);
  }
  // With its own writing end closed, the parent reads an end of file instead of blocking if the
  // child dies early.
  close(ready[1]);
  EXPECT_TRUE(read(ready[0], &locked, 1) == 1 && locked);
  close(ready[0]);
  EXPECT_EQ(IO_lock(gsv, path, 0), kFailed);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kLockNotTaken));

  kill(child, SIGKILL);
  // Once the child has been waited for, it is gone, and the system has dropped its lock.
  waitpid(child, nullptr, 0);
  EXPECT_EQ(IO_lock(gsv, path, 0), kOk);
}

TEST_F(Locks, HoldTheFileThatHasTheNameWhenItIsReplacedMeanwhile) {
  struct Replacer final : platform::FaultInjector {
    int before(platform::Operation operation, const char* name) override {
      if (operation == platform::Operation::kLock) {
        // Detached first, so that locking again does not repeat the rename, whose source is gone
        // by then.
        platform::seam.injector = nullptr;
        std::filesystem::rename(replacement, name);
      }
      return 0;
    }
    std::string replacement;
  } replacer;
  replacer.replacement = dir.write("b.lck", "");
  platform::seam.injector = &replacer;
  ASSERT_EQ(IO_lock(gsv, path, 0), kOk);

  TestState other;
  // The second instance opens whatever file has the name now. It would get the lock if the first
  // still held the replaced file.
  EXPECT_EQ(IO_lock(other.gsv(), path, 0), kFailed);
  EXPECT_THAT(other.take_codes(), ElementsAre(msg::kLockNotTaken));
}

}  // namespace
}  // namespace zum::test
