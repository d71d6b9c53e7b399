// The border with the application: `ApiEntry` on the way in, `XcbCall` on the way out.
//
// With threads, whoever runs library code holds the `ApiLock`. An application thread takes it on entry and runs as the
// root task; when that task waits, the lock passes with the processor from one cooperative task to the next.
#pragma once

#include <type_traits>
#include <utility>

#include "core/base/task_locals.h"

namespace zum {

struct GlobalState;

/// Admits the calling thread to the instance for a scope. Without threads it does nothing.
///
/// While a background task is in a callback, the root task still belongs to the thread that let that task run. Any
/// other thread that enters then is a guest: it has locals of its own and no task, so it cannot wait for tasks. There
/// are guests only while `GlobalState::callback_depth` is above zero.
class [[nodiscard]] ApiEntry {
 public:
  explicit ApiEntry(GlobalState* gsv);
  ~ApiEntry();
  ApiEntry(const ApiEntry&) = delete;
  ApiEntry& operator=(const ApiEntry&) = delete;

  /// For the call that shuts the instance down, after which there is nothing to leave.
  void dismiss() { gsv_ = nullptr; }

 private:
  friend class Callout;

  GlobalState* gsv_;
  ApiEntry* outer_ = nullptr;  // The same thread's entry beneath a callback.
  TaskLocals guest_locals_;
};

/// The scope of one call to outside code, which may enter the library again from any thread: the `ApiLock` is free, and
/// the caller's pending status (with threads, all its locals) is put back afterwards. Does nothing for an instance
/// that is null or has no root.
class [[nodiscard]] Callout {
 public:
  explicit Callout(GlobalState* gsv);
  ~Callout();
  Callout(const Callout&) = delete;
  Callout& operator=(const Callout&) = delete;

 private:
  void return_to_library();

  GlobalState* gsv_ = nullptr;
  TaskLocals saved_;
  bool was_attached_ = false;
};

/// Calls a routine of the application or of a driver through the gate and returns its result.
template <typename Result, typename... Params>
Result XcbCall(GlobalState* gsv, Result (*routine)(Params...), std::type_identity_t<Params>... args) {
  const Callout callout(gsv);
  return routine(std::forward<Params>(args)...);
}

}  // namespace zum
