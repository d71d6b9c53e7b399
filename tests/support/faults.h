// Makes the system misbehave, through platform/fault_seam.h.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/function_ref.h"
#include "platform/fault_seam.h"

namespace zum::test {

class TestState;

using platform::Operation;
using Operations = std::vector<Operation>;

inline const Operations kAllocations = {Operation::kAllocate, Operation::kHeapBlock};

enum class FaultAction {
  kFailOnce,
  kFailFromThen,
  kDie,  ///< The process ends on the spot, with `kDiedAtFault`.
};
inline constexpr int kDiedAtFault = 86;

/// Whether the long loops run in full, as `./dev soak` asks with ZUM_FULL_LOOPS=1, rather than their fixed sample.
bool FullLoops();

/// While it lives, the `nth` operation of the given kinds, counted from 1, goes wrong. With 0 it only counts. With a
/// `path`, only the operations on that path count.
class ScopedFault final : platform::FaultInjector {
 public:
  ScopedFault(Operations kinds, int nth, FaultAction action = FaultAction::kFailOnce, int error = EIO,
              std::string path = {});
  ~ScopedFault();
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;

  int count() const { return count_; }
  bool struck() const { return nth_ > 0 && count_ >= nth_; }

 private:
  int before(Operation operation, const char* path) override;

  const Operations kinds_;
  const int nth_;
  const FaultAction action_;
  const int error_;
  const std::string path_;
  std::atomic<int> count_ = 0;
  FaultInjector* outer_;
};

/// Runs `body` with its first operation of the given kinds failing, then with its second, and so on until a run meets
/// no failure. Returns the number of runs that met one.
int FailEach(const Operations& kinds, FunctionRef<void(const ScopedFault&)> body);

/// `FailEach` for allocations. The test fails when a run leaves more or fewer heap blocks in use than it found.
int FailEachAllocation(TestState& state, FunctionRef<void(const ScopedFault&)> body);

/// Moves the tick count, the wall clock, the times of files that are written and the time zone, until it goes.
class MovedClock {
 public:
  MovedClock() = default;
  ~MovedClock();
  MovedClock(const MovedClock&) = delete;
  MovedClock& operator=(const MovedClock&) = delete;

  void advance_milliseconds(std::int64_t milliseconds);
  void advance_seconds(std::int64_t seconds) { advance_milliseconds(seconds * 1000); }
  void set_zone(int seconds_west);
};

}  // namespace zum::test
