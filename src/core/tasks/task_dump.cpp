// Tasks in words, for debugging.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/console.h"
#include "core/runtime/sync.h"
#include "core/tasks/scheduler.h"

namespace zum {
namespace {

constexpr int kIndentStep = 4;
constexpr std::size_t kLineSize = 256;

// Displays lines, but only counts a line, or a run of lines, that comes again straight away.
class FoldingPrinter {
 public:
  explicit FoldingPrinter(GlobalState* gsv) : gsv_(gsv) {}

  // After A, B, C, a second B is found two from the end: the run length becomes 2 and B is held
  // back. If C follows, the run is complete and the notice appears; further pairs of B and C only
  // raise the count. If X follows instead, finish() displays the held-back B before X is looked
  // up.
  void print(const std::string& line) {
    // Nothing is displayed during a run, so recent_ stands still, and matched_ is below the run
    // length here, which keeps the index in range.
    if (run_length_ != 0 && line != recent_[recent_.size() - run_length_ + matched_]) finish();
    if (run_length_ == 0) {
      // Searching from the newest line gives the shortest run.
      const auto earlier = std::find(recent_.rbegin(), recent_.rend(), line);
      if (earlier == recent_.rend()) return display(line);
      run_length_ = static_cast<std::size_t>(earlier - recent_.rbegin()) + 1;
    }
    if (++matched_ < run_length_) return;
    matched_ = 0;
    if (++repetitions_ > 1) return;
    IO_printf(gsv_, run_length_ == 1 ? "Last message repeats..." : "Last %d messages repeat...", run_length_);
  }

  // Ends a repetition, and displays the lines that only looked like the beginning of another.
  void finish() {
    // Ends the line that the notice in print() left open, so it has to come before any held-back
    // line.
    if (repetitions_ != 0) IO_printf(gsv_, " %d times.\n", repetitions_);
    const auto run = recent_.end() - static_cast<std::ptrdiff_t>(run_length_);
    // Copied first, because display() adds to and erases from recent_, which would invalidate the
    // iterators.
    const std::vector<std::string> held_back(run, run + static_cast<std::ptrdiff_t>(matched_));
    for (const std::string& line : held_back)
      display(line);
    run_length_ = matched_ = repetitions_ = 0;
  }

 private:
  // Also the length of the longest run that can be folded.
  static constexpr std::size_t kLinesRemembered = 35;

  void display(const std::string& line) {
    IO_display_line(gsv_, line);
    if (recent_.size() == kLinesRemembered) recent_.erase(recent_.begin());
    recent_.push_back(line);
  }

  GlobalState* gsv_;
  std::vector<std::string> recent_;
  std::size_t run_length_ = 0;  // Of the run at the end of `recent_` that is being repeated.
  std::size_t matched_ = 0;
  std::size_t repetitions_ = 0;
};

std::string Address(GlobalState* gsv, const void* object) {
  std::array<char, 16> text{};
  STR_snprintf(gsv, text.data(), text.size(), "0x%lX", reinterpret_cast<std::uintptr_t>(object));
  return text.data();
}

std::string WaitText(GlobalState* gsv, const Task* task) {
  switch (task->wait_kind) {
    case TaskWaitKind::kYield:
      return "Yields";
    case TaskWaitKind::kSleep:
      return "Sleeps";
    case TaskWaitKind::kChild:
      return "Waits for child " + Address(gsv, task->wait_object);
    case TaskWaitKind::kChildren:
      return "Waits for children";
    case TaskWaitKind::kInputOutput:
      return "Waits for I/O " + Address(gsv, task->wait_object);
    case TaskWaitKind::kMessage:
      return "Waits for message";
    case TaskWaitKind::kApplication:
      return "Waits for app";
    case TaskWaitKind::kTask:
      return "Waits for task " + Address(gsv, task->wait_object);
  }
  return {};
}

std::string StateText(GlobalState* gsv, const Task* task) {
  if (!task->flags.has(TaskFlag::kAlive)) return "***** INVALID TASK *****";
  std::string text;
  // Without the null test, a task that has no thread would be called current whenever the
  // scheduler's current thread is null too.
  if (task->thread != nullptr && task->thread == gsv->scheduler->current) text += "Current Cooperative Task, ";
  if (task->flags.has(TaskFlag::kEmbryo)) text += "Embryo, ";
  if (task->flags.has(TaskFlag::kZombie)) text += "Zombie, ";
  if (task->flags.has(TaskFlag::kPreemptive)) text += "Preemptive, ";
  if (task->flags.has(TaskFlag::kLightweight)) text += "LightWeight, ";
  text += task->flags.has(TaskFlag::kRunnable) ? "Runnable, " : "Unrunnable, ";
  if (task->flags.has(TaskFlag::kDeath)) text += "DEATH FLAG, ";
  return text + WaitText(gsv, task);
}

// The caller must hold the scheduler's mutex, since the walk follows child and sibling links that
// other threads may change. One printer serves the whole tree, so that a run can span several
// tasks.
void Dump(GlobalState* gsv, Task* task, int indent, FoldingPrinter* printer) {
  std::array<char, kLineSize> description{};
  TASK_describe(gsv, task, description.data(), description.size());
  printer->print(std::string(static_cast<std::size_t>(indent), ' ') + "Task " + Address(gsv, task) + " [" +
                 description.data() + "]: " + StateText(gsv, task));
  if (indent == 0) return;
  for (Task* child = task->first_child; child != nullptr; child = child->next_sibling) {
    Dump(gsv, child, indent + kIndentStep, printer);
  }
}

}  // namespace

void TASK_describe(GlobalState* gsv, Task* task, char* buffer, std::size_t size) {
  // Without room for a NUL nothing is written; below, size - 1 would wrap around.
  if (size == 0) return;
  task = TaskOrCaller(gsv, task);
  // The describer is fetched under the mutex but called after that lock is released. Under
  // TASK_dump it still runs with the mutex held, because the caller has it.
  if (const TaskDescriber describer = TaskDescriberOf(gsv, task)) {
    // A describer that writes nothing leaves an empty text, and the NUL set afterwards ends one
    // that filled the whole buffer.
    buffer[0] = '\0';
    describer(gsv, buffer, size);
    buffer[size - 1] = '\0';
    return;
  }
  const std::string_view name = task != nullptr && task->name != nullptr ? task->name : "<noDesc>";
  // copy() gives the number of characters copied, which is where the NUL belongs. With a size of
  // 4, <noDesc> becomes <no.
  buffer[name.copy(buffer, size - 1)] = '\0';
}

void TASK_dump(GlobalState* gsv, Task* task, int indent) {
  task = TaskOrCaller(gsv, task);
  if (task == nullptr) return;
  const ScopedLock lock(gsv, &gsv->scheduler->mutex);
  FoldingPrinter printer(gsv);
  // A negative indent would turn into a huge string length when Dump casts it.
  Dump(gsv, task, std::max(indent, 0), &printer);
  // Without this, a count still open and lines still held back would be lost.
  printer.finish();
}

}  // namespace zum
