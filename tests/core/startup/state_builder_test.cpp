/*
 * Builds complete runtime states and takes them down again, checking that nothing is left over
 * when memory runs out, when the caller supplies the allocator, or when tasks are still waiting. A
 * recording callback collects the message codes of a state from its construction to the end of its
 * shutdown, and cleanup functions add marks to the same list, so one sequence shows the order of
 * both. The last test covers the application's yield function and assertions.
 */
#include "core/startup/state_builder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/runtime/shutdown.h"
#include "core/runtime/yield.h"
#include "core/tasks/task.h"
#include "messages/general.h"
#include "support/faults.h"
#include "support/test_state.h"

namespace zum {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using Codes = std::vector<MessageCode>;

void RecordCode(GlobalState*, void* codes, MessageLevel, MessageCode code, const char*, const char*) {
  static_cast<Codes*>(codes)->push_back(code);
}

// Takes the options by value, so the callback can be added to a copy. The result is null exactly
// when the build failed; the codes must outlive the state, because shutdown reports too.
GlobalState* Build(CoreOptions options, Codes* codes, const UpperCleanups& upper = {}) {
  options.message_callback = RecordCode;
  options.message_user_data = codes;
  GlobalState* gsv = nullptr;
  const StatusCode status = BuildCoreState(options, upper, &gsv);
  EXPECT_EQ(status == kOk, gsv != nullptr);
  return gsv;
}

// Linux lists one directory entry for each thread of the process.
std::ptrdiff_t ThreadCount() { return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}); }

// Leaks are the sanitizer's to find.
TEST(StateBuilder, LackOfMemoryIsReportedAndLeavesNothingBehind) {
  // Repeats the body with another allocation failing each time. A failed build must report itself
  // and leaves no state to terminate; a successful one continues to the start of the tasks.
  const int failures = test::FailEach(test::kAllocations, [](const test::ScopedFault&) {
    Codes codes;
    GlobalState* gsv = Build({.multithread = true}, &codes);
    if (gsv == nullptr) {
      EXPECT_THAT(codes, Contains(msg::kMemoryStartFailed));
      return;
    }
    StartTasks(gsv);
    EXPECT_EQ(gsv->multithread, gsv->scheduler != nullptr);
    // If the threads cannot be started, the state falls back to running without them and says so
    // once.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), msg::kThreadStartFailed), gsv->multithread ? 0 : 1);
    UTL_term(gsv, 0);
  });
  EXPECT_GT(failures, 8);
}

TEST(StateBuilder, TheCallersAllocatorGetsBackOnlyItsOwnBlocks) {
  static constexpr std::size_t kPrefix = 64;
  const MemoryHooks hooks = {
      .alloc = [](GlobalState*, std::size_t size) -> void* { return new char[kPrefix + size] + kPrefix; },
      .free = [](GlobalState*, void* block) { delete[](static_cast<char*>(block) - kPrefix); },
  };
  Codes codes;
  GlobalState* gsv = Build({.memory_hooks = hooks}, &codes);
  auto* huge = HeapNewArray<char>(gsv, gsv->root_heap, 10000);
  huge[9999] = 'x';
  huge = static_cast<char*>(HEAP_realloc_huge(gsv, gsv->root_heap, huge, 20000));
  // The string is just "x" only if byte 9999 was carried over and the first added byte, 10000, is
  // zero.
  EXPECT_STREQ(huge + 9999, "x");
  UTL_term(gsv, 0);
}

// A template, so that each mark is a plain function with its own code. It calls the shutdown again
// from within, which must not repeat any cleanup, and UTL_exit must return its status instead of
// ending the process. The failure it returns must not stop the remaining cleanups.
template <MessageCode kMark>
StatusCode Mark(GlobalState* gsv) {
  static_cast<Codes*>(gsv->messages.user_data)->push_back(kMark);
  UTL_term(gsv, 0);
  EXPECT_EQ(UTL_exit(gsv, 9), 9);
  return kFailed;
}

TEST(Shutdown, SaysGoodbyeAndCleansUpOnceInReverseOrder) {
  const struct {
    int status;
    DebugFlags debug;
    Codes expected;
  } cases[] = {
      {0, {}, {msg::kProgramDone, 103, 102, 101}},
      {-2, {}, {msg::kFatalExit, msg::kProgramDone, 103, 102, 101}},
      {1, {}, {103, 102, 101}},
      {-2, Debug::kQuiet, {103, 102, 101}},
  };
  for (const auto& each : cases) {
    Codes codes;
    GlobalState* gsv = Build({.debug = each.debug}, &codes, {.channels = Mark<101>, .preferences = Mark<102>});
    // Pushed after the build, hence the first to run, ahead of the preferences and the channels.
    UTL_push_cleanup(gsv, Mark<103>);
    UTL_term(gsv, each.status);
    EXPECT_EQ(codes, each.expected);
  }
}

TEST(Shutdown, EndsEveryTaskAndLeavesNoThread) {
  std::thread([] {}).join();  // A sanitizer starts a thread of its own with the first one.
  const std::ptrdiff_t before = ThreadCount();
  const TaskFunction wait = [](GlobalState* gsv, void*) {
    // The task would sleep for an hour; the failure shows that shutdown woke it early.
    EXPECT_EQ(TASK_wait(gsv, TaskWaitKind::kSleep, nullptr, 3'600'000), kFailed);
  };
  for (int round = 0; round < 50; ++round) {
    const test::TestState state({.threads = true});
    const TaskOptions kinds[] = {{}, {.priority = TaskPriority::kParked}, {.preemptive = true}, {.orphan = true}};
    for (const TaskOptions& options : kinds)
      ASSERT_EQ(TASK_create(state.gsv(), wait, nullptr, options, nullptr), kOk);
    // Even rounds give the tasks a chance to start before the state is destroyed; odd rounds skip
    // this yield, so shutdown also meets tasks that may not have run yet.
    if (round % 2 == 0) {
      ASSERT_EQ(TaskYield(state.gsv()), kOk);
    }
  }
  // The system lists a joined thread for a moment longer.
  for (int tries = 0; tries < 5000 && ThreadCount() > before; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_LE(ThreadCount(), before);
}

TEST(ShutdownDeathTest, ABackgroundTaskCanEndTheProcess) {
  // This style runs the test program anew for the child instead of continuing from a fork, which
  // matters once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto exit_from_task = [] {
    const test::TestState state({.threads = true});
    const TaskFunction exit = [](GlobalState* gsv, void*) { UTL_exit(gsv, 3); };
    ASSERT_EQ(TASK_create(state.gsv(), exit, nullptr, {}, nullptr), kOk);
    (void)TASK_wait(state.gsv(), TaskWaitKind::kChildren);
  };
  EXPECT_EXIT(exit_from_task(), ::testing::ExitedWithCode(3), "");
}

TEST(Yield, ARefusalIsReportedExceptForASleep) {
  test::TestState state;
  GlobalState* gsv = state.gsv();
  EXPECT_EQ(UTL_yield(gsv, YieldPoint::kFileOperation), 0);
  // The answer reveals the yield point: 5 means kSleep is 0, and 4007 means the index stage is
  // 4002.
  gsv->YieldFnc = [](void*, int where) { return static_cast<std::int16_t>(5 + where); };
  EXPECT_EQ(UTL_yield(gsv, YieldPoint::kSleep), 5);
  EXPECT_EQ(UTL_yield(gsv, IndexDriverStage(2)), 4007);
  // Both calls were refused, but only the second one left a message.
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kStoppedByApplication));

  // A missing expression and a missing file name are replaced in the text instead of being read.
  EXPECT_EQ(UTL_assert(gsv, nullptr, 12, nullptr), kFailed);
  EXPECT_EQ(state.take_text(), "Assert \"\" at (12:Unknown-File)\n");
}

}  // namespace
}  // namespace zum
