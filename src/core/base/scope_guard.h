#pragma once

#include <new>
#include <utility>

namespace zum {

/// Runs an action when its scope is left, unless it was dismissed.
///
/// A destructor must not let an exception out, so an action that runs out of memory stops there: what it has not
/// released yet stays with its owner and goes when the owner is torn down.
template <typename Action>
class [[nodiscard]] ScopeGuard {
 public:
  explicit ScopeGuard(Action action) : action_(std::move(action)) {}
  ~ScopeGuard() {
    if (!armed_) return;
    try {
      action_();
    } catch (const std::bad_alloc&) {  // NOLINT(bugprone-empty-catch)
    }
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  void dismiss() { armed_ = false; }

 private:
  Action action_;
  bool armed_ = true;
};

}  // namespace zum
