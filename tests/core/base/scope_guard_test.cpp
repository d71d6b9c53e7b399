#include "core/base/scope_guard.h"

#include <new>
#include <vector>

#include <gtest/gtest.h>

namespace zum {
namespace {

TEST(ScopeGuard, RunsOnceUnlessDismissedAndOutlivesAnActionThatRunsOutOfMemory) {
  int runs = 0;
  {
    const ScopeGuard counted([&] { ++runs; });
  }
  {
    ScopeGuard dismissed([&] { ++runs; });
    dismissed.dismiss();
  }
  EXPECT_EQ(runs, 1);

  // Leaving the scope must not end the process; the action got as far as it could.
  std::vector<int> released;
  {
    const ScopeGuard failing([&] {
      released.push_back(1);
      throw std::bad_alloc();
    });
  }
  EXPECT_EQ(released.size(), 1U);
}

}  // namespace
}  // namespace zum
