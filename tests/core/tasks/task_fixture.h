/*
 * Gives task tests short helpers to start tasks, wait for the children of the current task and
 * step aside for others.
 */
#pragma once

#include <deque>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/tasks/task.h"
#include "support/test_state.h"

namespace zum::test {

/// An instance with threads, whose tasks are lambdas that write what they do into `log`.
class TaskFixture : public ::testing::Test {
 protected:
  Task* start(const TaskOptions& options, std::function<void()> body) {
    const auto run = [](GlobalState*, void* function) { (*static_cast<std::function<void()>*>(function))(); };
    Task* task = nullptr;
    // The task gets only a pointer to its body; a deque, unlike a vector, keeps earlier elements
    // in place as more are added.
    EXPECT_EQ(TASK_create(gsv, run, &bodies.emplace_back(std::move(body)), options, &task), kOk);
    return task;
  }
  Task* start(std::function<void()> body) { return start({}, std::move(body)); }

  void await_children() { EXPECT_EQ(TASK_wait(gsv, TaskWaitKind::kChildren), kOk); }
  void let_others_run() { EXPECT_EQ(TaskYield(gsv, TaskPriority::kLowest), kOk); }

  // Declared before state, and so destroyed after it, as are the log's characters that the bodies
  // write to.
  std::deque<std::function<void()>> bodies;
  std::string log;
  TestState state{{.threads = true}};
  GlobalState* gsv = state.gsv();
};

}  // namespace zum::test
