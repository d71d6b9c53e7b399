// The hook through which long work asks the application whether to go on.
#pragma once

#include <cstdint>

#include "core/base/global_state.h"

namespace zum {

/// Who is asking. The application sees the numbers.
enum class YieldPoint : int {
  kSleep = 0,
  kFileOperation = 1,
  kDirectoryEntry = 2,
  kFileUtility = 3,  ///< Removing, renaming, file times, modes and locks.
  kInstallationSearch = 4,
  kArrayMove = 333,
  kIndexEntry = 701,
  kSortRun = 702,
  kIndexComputation = 703,
  kSortLeftScan = 704,
  kSortRightScan = 705,
  kListSortPass = 709,
  kWorkFile = 709,
  kListSortStep = 710,
  kIndexDriver = 4000,  ///< Its stage 0; see `IndexDriverStage`.
};

constexpr YieldPoint IndexDriverStage(int stage) {
  return static_cast<YieldPoint>(ToNumber(YieldPoint::kIndexDriver) + stage);
}

std::int16_t AskYieldCallback(GlobalState* gsv, YieldPoint where);

/// 0 to go on, else the application's answer, which asks the work to stop and fail. That has been reported, except
/// for a sleep.
inline std::int16_t UTL_yield(GlobalState* gsv, YieldPoint where) {
  return gsv->YieldFnc != nullptr ? AskYieldCallback(gsv, where) : std::int16_t{0};
}

/// Asks the hook as `UTL_yield` does, from work that stopped half-way would spoil what it changes: the answer is not
/// taken.
inline void UTL_yield_unstoppable(GlobalState* gsv, YieldPoint where) {
  if (gsv->YieldFnc != nullptr) static_cast<void>(gsv->YieldFnc(gsv->YieldArg, ToNumber(where)));
}

}  // namespace zum
