/*
 * Drives the task scheduler and its locks with small tasks that append to log, so the text of the
 * log gives the order in which they ran. Starting a cooperative task only queues it; it runs when
 * the test yields or waits, and let_others_run yields at the lowest priority so that the others go
 * first. Preemptive tasks run beside the test, which is why the counter and the flag shared with
 * them are atomic. Long sleeps are passed by moving a test clock.
 */
#include "core/tasks/task.h"

#include <atomic>
#include <thread>

#include <gmock/gmock.h>

#include "core/runtime/sync.h"
#include "core/tasks/task_fixture.h"
#include "core/tasks/thread.h"
#include "support/faults.h"

namespace zum {
namespace {

using TaskTest = test::TaskFixture;
constexpr std::uint32_t kAnHour = 3'600'000;

TEST_F(TaskTest, TasksRunByPriorityAndThenInTurn) {
  const auto twice = [&](char name) {
    // name is copied since the parameter is gone when the task runs. At the first yield only c
    // outranks the test and finishes with cc; a and b then take turns as abab.
    return [&, name] {
      log += name;
      EXPECT_EQ(TASK_wait(gsv, TaskWaitKind::kYield), kOk);
      log += name;
    };
  };
  start({.priority = TaskPriority::kLow}, twice('a'));
  start({.priority = TaskPriority::kLow}, twice('b'));
  start({.priority = TaskPriority::kHighest}, twice('c'));
  EXPECT_EQ(log, "");
  EXPECT_EQ(TaskYield(gsv), kOk);
  EXPECT_EQ(log, "cc");
  await_children();
  EXPECT_EQ(log, "ccabab");
}

TEST_F(TaskTest, SleepersWakeInTheOrderOfTheirTimes) {
  test::MovedClock clock;
  EXPECT_EQ(TASK_next_timer(gsv), kNoTimer);
  for (const int hours : {2, 1, 3}) {
    start([&, hours] {
      EXPECT_EQ(TASK_wait(gsv, TaskWaitKind::kSleep, nullptr, hours * kAnHour), kOk);
      EXPECT_EQ(TASK_wait(gsv, TaskWaitKind::kSleep, nullptr, hours == 3 ? 5 : 0), kOk);
      log += std::to_string(hours);
    });
  }
  EXPECT_EQ(TASK_next_timer(gsv), 0);
  let_others_run();
  EXPECT_NEAR(TASK_next_timer(gsv), kAnHour - 60'000, 60'000);
  // All three are now due at once, so the log shows the order of due times, not of starting, which
  // was 2, 1, 3.
  clock.advance_milliseconds(3 * kAnHour);
  await_children();
  EXPECT_EQ(log, "123");
}

// What tests read to see that nothing waited out a long pause.
TEST_F(TaskTest, OnlySleepsThatLastTheirFullTimeCountAsSlept) {
  test::MovedClock clock;
  // The counter may already hold earlier sleeps, so only its growth is checked: two sleeps of an
  // hour add just one, as the first is cut short.
  const std::int64_t before = platform::seam.slept_ms;
  Task* sleeper = start([&] {
    EXPECT_EQ(TASK_wait(gsv, TaskWaitKind::kSleep, nullptr, kAnHour), kOk);
    log += "woken ";
    EXPECT_EQ(TASK_wait(gsv, TaskWaitKind::kSleep, nullptr, kAnHour), kOk);
    log += "rested";
  });
  let_others_run();
  EXPECT_EQ(TASK_schedule(gsv, sleeper, TaskPriority::kBase), kOk);
  let_others_run();
  EXPECT_EQ(log, "woken ");
  clock.advance_milliseconds(kAnHour);
  await_children();
  EXPECT_EQ(log, "woken rested");
  EXPECT_EQ(platform::seam.slept_ms - before, kAnHour);
}

TEST_F(TaskTest, AKilledTaskFailsItsWaitsAfterItsChildrenHaveEnded) {
  Task* child = nullptr;
  Task* sleeper = start([&] {
    child = start([&] { log += TASK_wait(gsv, TaskWaitKind::kApplication) == 7 ? "child " : "? "; });
    EXPECT_EQ(TASK_wait(gsv, TaskWaitKind::kSleep, nullptr, kAnHour), kFailed);
    EXPECT_EQ(TASK_wait(gsv, TaskWaitKind::kMessage), kFailed);
    log += "sleeper";
  });
  let_others_run();
  // Killing does not end the sleeper yet: with a child still waiting it does not resume, so the
  // log stays empty after a yield.
  EXPECT_EQ(TASK_kill(gsv, sleeper, 0), kOk);
  EXPECT_TRUE(TaskKilled(gsv, sleeper));
  let_others_run();
  EXPECT_EQ(log, "");

  // 7 is what the child's wait will return, and TASK_schedule then makes the child runnable. Its
  // end lets the sleeper go on, with its waits failing.
  TASK_wake(gsv, child, 7);
  TASK_schedule(gsv, child);
  EXPECT_EQ(TASK_wait(gsv, TaskWaitKind::kTask, sleeper), kOk);
  EXPECT_EQ(log, "child sleeper");
  EXPECT_EQ(TASK_wait(gsv, TaskWaitKind::kTask, sleeper), kOk) << "it is gone";
  EXPECT_EQ(TASK_wait(gsv, TaskWaitKind::kChild), kOk);
}

TEST_F(TaskTest, EndingAParkedParentEndsItsChildren) {
  for (const bool destroy : {false, true}) {
    log.clear();
    // The parked parent does not start by itself. A kill makes it run its body, where a null task
    // means itself, whereas a destroy ends it without running, so only the child writes.
    Task* parent = start({.priority = TaskPriority::kParked}, [&] {
      log += "parent ";
      TASK_destroy(gsv, nullptr, 0);
    });
    start({.parent = parent}, [&] { log += TASK_wait(gsv, TaskWaitKind::kApplication) == kFailed ? "child" : "?"; });
    let_others_run();
    EXPECT_EQ(log, "");
    EXPECT_EQ(destroy ? TASK_destroy(gsv, parent, 0) : TASK_kill(gsv, parent, 0), kOk);
    EXPECT_EQ(TASK_wait(gsv, TaskWaitKind::kTask, parent), kOk);
    EXPECT_EQ(log, destroy ? "child" : "parent child");
  }
}

TEST_F(TaskTest, FailuresAddUpAndCanEndAWaitForChildrenEarly) {
  Task* patient = start([&] { EXPECT_EQ(TASK_wait(gsv, TaskWaitKind::kApplication), kFailed); });
  start([&] { TASK_destroy(gsv, nullptr, 1); });
  // The object passed here makes the wait end at a failure; patient is still waiting, so a plain
  // wait for the children could not return.
  EXPECT_EQ(TASK_wait(gsv, TaskWaitKind::kChildren, &log), kOk);
  EXPECT_EQ(TASK_get(gsv, nullptr, TaskNumber::kFailures), 1);

  EXPECT_EQ(TASK_destroy(gsv, patient, 5), kOk);
  start([] { throw std::bad_alloc(); });
  await_children();
  // One failure each from the task that destroyed itself, from patient and from the thrown
  // exception; the 5 counts once and is not added.
  EXPECT_EQ(TASK_get(gsv, nullptr, TaskNumber::kFailures), 3);
}

TEST_F(TaskTest, EachTaskHasACopyOfItsParentsLocalsWithoutTheStatuses) {
  *gsv->locals = {.pending_status = -5, .file_mask = 022, .notified_status = -5};
  start([&] {
    EXPECT_EQ(gsv->locals->pending_status + gsv->locals->notified_status, 0);
    EXPECT_EQ(gsv->locals->file_mask, 022U);
    gsv->locals->file_mask = 077;
  });
  await_children();
  EXPECT_EQ(gsv->locals->pending_status, -5);
  EXPECT_EQ(gsv->locals->file_mask, 022U);
}

TEST_F(TaskTest, PreemptiveTasksRunBesideTheOthersAndCanBeKilled) {
  std::atomic<int> rounds = 0;
  Task* busy = start({.preemptive = true}, [&] {
    while (TaskYield(gsv) == kOk)
      ++rounds;
  });
  Task* asleep =
      start({.preemptive = true}, [&] { log += TASK_wait(gsv, TaskWaitKind::kSleep, nullptr, kAnHour) ? "k" : "?"; });
  while (rounds < 10)
    std::this_thread::yield();
  EXPECT_EQ(TASK_kill(gsv, busy, 0), kOk);
  EXPECT_EQ(TASK_kill(gsv, asleep, 0), kOk);
  EXPECT_EQ(log, "k");

  std::atomic<bool> root_has_run = false;
  start([&] {
    EXPECT_EQ(TASK_set_preemptive(gsv, true), kOk);
    // The root gets back from its yield only because this task has become preemptive. Turning that
    // off makes the task wait its turn, so b follows a.
    while (!root_has_run)
      std::this_thread::yield();
    EXPECT_EQ(TASK_set_preemptive(gsv, false), kOk);
    log += "b";
  });
  let_others_run();
  root_has_run = true;
  log += "a";
  await_children();
  EXPECT_EQ(log, "kab");
}

TEST_F(TaskTest, ATaskThatGetsNoThreadStaysParkedAndCanStillBeEnded) {
  // Starting a thread fails from the first attempt on, so neither body ever runs and the kill has
  // to end both tasks without one.
  const test::ScopedFault no_threads({test::Operation::kStartThread}, 1, test::FaultAction::kFailFromThen);
  Task* parent = start([&] { log += "ran"; });
  start({.parent = parent}, [&] { log += "ran"; });
  let_others_run();
  EXPECT_EQ(TASK_get(gsv, parent, TaskNumber::kPriority), ToNumber(TaskPriority::kParked));
  TASK_kill(gsv, parent, 0);
  await_children();
  EXPECT_EQ(log, "");
}

TEST_F(TaskTest, AWaitReleasesTheCallersLockAndCallsTheIdleCallback) {
  Mutex* mutex = nullptr;
  ASSERT_EQ(MUTEX_new(gsv, &mutex), kOk);
  start({.priority = TaskPriority::kLow}, [&] {
    log += MUTEX_try(gsv, mutex) == kOk ? "free" : "held";
    MUTEX_unlock(gsv, mutex);
  });
  TASK_set_idle(gsv, [](GlobalState* idle) { return TASK_schedule(idle, nullptr, TaskPriority::kHighest); });
  let_others_run();
  EXPECT_EQ(log, "") << "the idle callback has put the caller first";

  TASK_set_idle(gsv, nullptr);
  MUTEX_lock(gsv, mutex);
  // The mutex is given up during the wait and taken again before it returns: the task finds it
  // free, and the unlock below succeeds.
  EXPECT_EQ(TASK_wait(gsv, TaskWaitKind::kChild, nullptr, 0, {.mutex = mutex}), kOk);
  EXPECT_EQ(log, "free");
  EXPECT_EQ(MUTEX_unlock(gsv, mutex), kOk);
  MUTEX_free(gsv, mutex);
}

TEST_F(TaskTest, TheDumpShowsTheTree) {
  Task* worker = start({.name = "worker"}, [&] { (void)TASK_wait(gsv, TaskWaitKind::kApplication); });
  start({.parent = worker, .priority = TaskPriority::kParked}, [] {});
  // Lets the worker reach its wait; its child is parked and so shows as an embryo. The lines are
  // indented by 1, 5 and 9 spaces, four more for each level.
  let_others_run();
  ::testing::internal::CaptureStdout();
  TASK_dump(gsv, TaskRoot(gsv), 1);
  EXPECT_THAT(::testing::internal::GetCapturedStdout(),
              ::testing::MatchesRegex(" Task 0x[0-9A-F]+ .<root>.: Current Cooperative Task, Runnable, Yields\n"
                                      " {5}Task 0x[0-9A-F]+ .worker.: Unrunnable, Waits for app\n"
                                      " {9}Task 0x[0-9A-F]+ .<noDesc>.: Embryo, Unrunnable, Yields\n"));
  TASK_destroy(gsv, worker, 0);
}

TEST_F(TaskTest, PrioritiesAreKeptWithinTheirRange) {
  TASK_set(gsv, nullptr, TaskNumber::kPriority, 9);
  EXPECT_EQ(TaskYield(gsv), kOk);
  EXPECT_EQ(TASK_get(gsv, nullptr, TaskNumber::kPriority), 3);
  start([&] {
    // The level is the priority less 3, held between -2 and 2: 7 gives 4 and becomes 2, -1 gives
    // -4 and becomes -2.
    for (const auto& [priority, level] : {std::pair{7, 2}, {3, 0}, {1, -2}, {-1, -2}}) {
      THREAD_set_priority(gsv, nullptr, static_cast<TaskPriority>(priority));
      EXPECT_EQ(THREAD_self(gsv)->priority_level, level);
    }
  });
  await_children();
}

TEST_F(TaskTest, SemaphoresCountTheirWaiters) {
  Semaphore* semaphore = nullptr;
  ASSERT_EQ(SEM_new(gsv, 0, &semaphore), kOk);
  EXPECT_EQ(SEM_try(gsv, semaphore), kFailed);
  std::thread waiter([&] { EXPECT_EQ(SEM_wait(gsv, semaphore), kOk); });
  // Waits until the waiter is counted, since otherwise the SEM_try after the post could take the
  // count before the waiter got there.
  while (SEM_waiters(gsv, semaphore) != 1)
    std::this_thread::yield();
  EXPECT_EQ(SEM_post(gsv, semaphore), kOk);
  EXPECT_EQ(SEM_try(gsv, semaphore), kFailed) << "the count was the waiter's";
  waiter.join();
  EXPECT_EQ(SEM_free(gsv, semaphore), kOk);

  Semaphore never_initialised;
  EXPECT_EQ(SEM_post(gsv, &never_initialised), kFailed);
}

TEST(TasksWithoutThreads, LocksAndWaitsDoNothing) {
  const test::TestState state;
  GlobalState* gsv = state.gsv();
  // The pointer stays null without threads, so the lock call below has to accept null and report
  // success.
  Mutex* mutex = nullptr;
  EXPECT_EQ(MUTEX_new(gsv, &mutex), kOk);
  EXPECT_EQ(mutex, nullptr);
  EXPECT_EQ(MUTEX_lock(gsv, mutex), kOk);
  EXPECT_EQ(SEM_wait(gsv, nullptr), kOk);
  EXPECT_EQ(TASK_wait(gsv, TaskWaitKind::kApplication), kOk);
  EXPECT_FALSE(TaskKilled(gsv));
  EXPECT_EQ(TASK_create(gsv, nullptr, nullptr, {}, nullptr), kFailed);
}

}  // namespace
}  // namespace zum
