/*
 * Makes chosen platform operations fail, and shifts the clock, through the hooks in
 * `platform::seam`. A ScopedFault installs itself as the injector while it lives and counts the
 * operations that match its kinds and path. FailEach repeats a body with the fault one operation
 * later each time.
 */
#include "support/faults.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "support/test_state.h"

namespace zum::test {

bool FullLoops() {
  const char* full = std::getenv("ZUM_FULL_LOOPS");
  return full != nullptr && std::string_view(full) == "1";
}

ScopedFault::ScopedFault(Operations kinds, int nth, FaultAction action, int error, std::string path)
    : kinds_(std::move(kinds)), nth_(nth), action_(action), error_(error), path_(std::move(path)) {
  // Faults nest: the previous injector is kept and put back by the destructor, so they must end in
  // reverse order.
  outer_ = platform::seam.injector.exchange(this);
}

ScopedFault::~ScopedFault() { platform::seam.injector = outer_; }

int ScopedFault::before(Operation operation, const char* path) {
  const bool on_path = path_.empty() || (path != nullptr && path_ == path);
  if (!on_path || std::find(kinds_.begin(), kinds_.end(), operation) == kinds_.end()) {
    // Operations that do not match go to the outer fault. Matching ones stop here, even when they
    // are allowed to succeed.
    return outer_ != nullptr ? outer_->before(operation, path) : 0;
  }
  const int number = ++count_;
  // An `nth` of 0 just counts. With 2, the first operation succeeds and the second fails, and the
  // third fails only under kFailFromThen.
  if (nth_ == 0 || number < nth_) return 0;
  // Ends the process without running destructors or flushing streams, as a crash would.
  if (action_ == FaultAction::kDie) std::_Exit(kDiedAtFault);
  return number == nth_ || action_ == FaultAction::kFailFromThen ? error_ : 0;
}

int FailEach(const Operations& kinds, FunctionRef<void(const ScopedFault&)> body) {
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE("failing operation " + std::to_string(nth));
    const ScopedFault fault(kinds, nth);
    body(fault);
    // A body with three such operations is struck in rounds 1 to 3 and not in round 4, so the
    // result is 3. A failed test also ends the loop.
    if (!fault.struck() || ::testing::Test::HasFailure()) return nth - 1;
  }
}

int FailEachAllocation(TestState& state, FunctionRef<void(const ScopedFault&)> body) {
  return FailEach(kAllocations, [&](const ScopedFault& fault) {
    // Measured anew in each round, so a leak is tied to the allocation that failed.
    const std::size_t blocks_before = state.blocks_in_use();
    body(fault);
    EXPECT_EQ(state.blocks_in_use(), blocks_before) << "heap blocks have leaked";
  });
}

MovedClock::~MovedClock() {
  platform::seam.clock_shift_ms = 0;
  platform::seam.zone_seconds_west = platform::Seam::kSystemZone;
}

// Shifts add up, whereas `set_zone` replaces the zone set before.
void MovedClock::advance_milliseconds(std::int64_t milliseconds) { platform::seam.clock_shift_ms += milliseconds; }

void MovedClock::set_zone(int seconds_west) { platform::seam.zone_seconds_west = seconds_west; }

}  // namespace zum::test
