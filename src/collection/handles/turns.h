// How background work and the application take turns.
#pragma once

#include <cstdint>

#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct RootObject;

/// Tells the application after how many milliseconds it should call `ZumService`; 0 means that work is waiting.
/// Returns its answer, or 0 when it has no status callback.
std::int16_t SvcStatusNotify(RootObject* root, std::int32_t milliseconds);

/// `kFailed`, unreported, when it is time for `ZumService` to return; with threads its caller then runs next. Outside
/// `ZumService` work always goes on.
StatusCode SvcYieldCheck(GlobalState* gsv);

}  // namespace zum
