/*
 * Tests the gate through which threads enter the library and callbacks leave it. ApiEntry keeps
 * the calling thread inside for its scope, and CallOut, by way of XcbCall, opens the gate for the
 * length of a callback so that the same thread or another can enter. The tests give the
 * participants different pending_status values and check that these survive while others run.
 * Threads are joined before the shared log or total is compared.
 */
#include "core/tasks/gate.h"

#include <thread>
#include <vector>

#include "core/drivers/driver.h"
#include "core/drivers/utility_vector.h"
#include "core/runtime/heap.h"
#include "core/runtime/sync.h"
#include "core/tasks/task_fixture.h"
#include "core/tasks/thread.h"

namespace zum {
namespace {

// The gate only asks whether there is a root.
void GiveRoot(GlobalState* gsv) { gsv->root = reinterpret_cast<RootObject*>(gsv); }

// The callback is taken by value and outlives the call, as XcbCall carries only a pointer to it;
// the unary plus turns the lambda into a plain function pointer.
void CallOut(GlobalState* gsv, std::function<void()> callback) {
  const auto call = +[](void* function) { (*static_cast<std::function<void()>*>(function))(); };
  XcbCall(gsv, call, &callback);
}

class GateTest : public test::TaskFixture {
 protected:
  GateTest() { GiveRoot(gsv); }
};

TEST(GateWithoutThreads, ACallbackLeavesThePendingStatusAsItWas) {
  const test::TestState state;
  const auto callback = +[](GlobalState* gsv, std::int16_t result) {
    gsv->locals->pending_status = -22;
    // Adding the depth makes it visible in the result: 10 + 0 without a root, 10 + 1 inside a
    // gated callback.
    return static_cast<std::int16_t>(result + gsv->callback_depth);
  };
  GlobalState* gsv = state.gsv();
  EXPECT_EQ(XcbCall(gsv, callback, gsv, 10), 10);
  EXPECT_EQ(gsv->locals->pending_status, -22) << "without a root it is a plain call";

  GiveRoot(gsv);
  gsv->locals->pending_status = -11;
  EXPECT_EQ(XcbCall(gsv, callback, gsv, 10), 11);
  EXPECT_EQ(gsv->locals->pending_status, -11);
  EXPECT_EQ(gsv->callback_depth, 0);
}

TEST_F(GateTest, OneThreadAtATimeIsAttachedToTheRootTask) {
  EXPECT_EQ(THREAD_attach(gsv), kOk);
  EXPECT_EQ(THREAD_attach(gsv), kOk);
  std::thread([&] {
    EXPECT_EQ(THREAD_attach(gsv), kFailed);
    EXPECT_EQ(THREAD_detach(gsv), kFailed);
  }).join();
  EXPECT_EQ(THREAD_detach(gsv), kOk);
  EXPECT_EQ(TASK_current(gsv), nullptr);
}

TEST_F(GateTest, ACallbackMayEnterAgainFromAnyThread) {
  const ApiEntry entry(gsv);
  *gsv->locals = {.pending_status = -11, .search = reinterpret_cast<SearchHandle*>(&log)};
  const auto enter = [&] {
    const ApiEntry inner(gsv);
    EXPECT_EQ(TASK_current(gsv), TaskRoot(gsv));
    // The same thread still sees the caller's search handle, while the second thread starts with
    // empty locals, yet both pass as the root task.
    log += gsv->locals->search != nullptr ? "nested " : "fresh";
    gsv->locals->pending_status = -22;
  };
  CallOut(gsv, [&] {
    enter();
    std::thread(enter).join();
  });
  EXPECT_EQ(log, "nested fresh");
  EXPECT_EQ(gsv->locals->pending_status, -11);
  EXPECT_NE(gsv->locals->search, nullptr);
}

TEST_F(GateTest, AThreadThatEntersDuringATasksCallbackIsAGuest) {
  const auto guest = [&] {
    const ApiEntry entry(gsv);
    EXPECT_EQ(TASK_current(gsv), nullptr);
    EXPECT_EQ(gsv->locals->pending_status, 0);
    gsv->locals->pending_status = -22;
    CallOut(gsv, [] {});
    EXPECT_EQ(gsv->locals->pending_status, -22);
    EXPECT_EQ(TaskYield(gsv), kOk);
    EXPECT_EQ(TASK_wait(gsv, TaskWaitKind::kChildren), kFailed);
    start([&] { log += "guest's task"; });
  };
  const ApiEntry entry(gsv);
  gsv->locals->pending_status = -5;
  start([&] {
    gsv->locals->pending_status = -11;
    CallOut(gsv, [&] {
      std::thread(guest).join();
      // The guest's task is already waiting here, but the expected log shows that this yield does
      // not let it go before the current task.
      const ApiEntry nested(gsv);
      EXPECT_EQ(TaskYield(gsv, TaskPriority::kLowest), kOk);
    });
    EXPECT_EQ(gsv->locals->pending_status, -11);
    log += "task, ";
  });
  await_children();
  EXPECT_EQ(log, "task, guest's task");
  EXPECT_EQ(gsv->locals->pending_status, -5);
}

TEST_F(GateTest, ADriversServicesRunUnderTheLockWhetherOrNotItWasCalledThroughTheGate) {
  DriverHandle driver{};
  driver.gsv = gsv;
  const auto use_services = [&] {
    gsv->utilities->free(gsv, gsv->utilities->alloc(gsv, 8));
    DRVR_errfunc(&driver, 0, "trouble");
    EXPECT_EQ(DRVR_yieldfunc(&driver), kOk);
  };
  const auto calls = [&] {
    for (int call = 0; call < 100; ++call) {
      const ApiEntry entry(gsv);
      use_services();
      CallOut(gsv, use_services);
    }
  };
  std::thread other(calls);
  calls();
  other.join();

  const ApiEntry entry(gsv);
  // The task gets its turn during the call below and tries the lock itself; failing to get it
  // shows that the lock is held even though the services were called from a callback.
  start([&] { log += SEM_try(gsv, &gsv->ApiLock) == kOk ? "unlocked" : "locked"; });
  CallOut(gsv, use_services);
  EXPECT_EQ(log, "locked");
}

TEST_F(GateTest, ThreadsTasksAndCallbacksNeverRunLibraryCodeTogether) {
  constexpr int kCalls = 300;
  int total = 0;
  const auto work = [&](std::int16_t mark) {
    gsv->locals->pending_status = mark;
    HEAP_free(gsv, state.heap(), HEAP_alloc(gsv, state.heap(), 8));
    CallOut(gsv, std::this_thread::yield);
    const StatusCode status = TaskYield(gsv);
    EXPECT_EQ(gsv->locals->pending_status, mark);
    // A thread that enters during a task's callback has no current task, so it is recognised by
    // the callback depth instead.
    EXPECT_TRUE(TASK_current(gsv) != nullptr || gsv->callback_depth > 0);
    return status;
  };
  TASK_set_idle(gsv, [](GlobalState* idle) {
    CallOut(idle, std::this_thread::yield);
    return kOk;
  });
  std::vector<Task*> tasks;
  for (const std::int16_t mark : {10, 11}) {
    tasks.push_back(start([&, mark] {
      while (work(mark) == kOk)
        continue;
    }));
  }
  std::vector<std::thread> threads;
  for (std::int16_t mark = 1; mark <= 4; ++mark) {
    threads.emplace_back([&, mark] {
      for (int call = 0; call < kCalls; ++call) {
        const ApiEntry entry(gsv);
        EXPECT_EQ(work(mark), kOk);
        // A plain int is enough because entry keeps the threads apart; 4 threads of 300 calls make
        // 1200.
        ++total;
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();

  // The tasks loop until a yield fails, so they have to be destroyed, from inside the library,
  // once the threads are done.
  const ApiEntry entry(gsv);
  for (Task* task : tasks)
    EXPECT_EQ(TASK_destroy(gsv, task, 0), kOk);
  EXPECT_EQ(gsv->callback_depth, 0);
  EXPECT_EQ(total, 4 * kCalls);
}

}  // namespace
}  // namespace zum
