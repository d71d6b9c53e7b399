// Where an instance's messages go: the pending status, the application's callbacks, and the logs.
#pragma once

#include <cstdint>

#include "core/base/global_state.h"

namespace zum {

/// The `MessageCallback`. `startup` is a `ZumSessionNewArgs`, which serves before there is a root and after.
void MsgSink(GlobalState* gsv, void* startup, MessageLevel level, MessageCode code, const char* title,
             const char* text);

/// Has the levels reported that either mask of `ZUM_LEVEL_...` names.
void MsgApplyMasks(GlobalState* gsv, std::uint16_t output_levels, std::uint16_t log_levels);

/// Changes the masks that are not 0. Log levels or a `file` open the log anew; the empty `file` ends it.
[[nodiscard]] StatusCode GblSetLogging(RootObject* root, std::uint16_t output_levels, std::uint16_t log_levels,
                                       const char* file);
/// Closes the log file and forgets its name.
void EndLogging(RootObject* root);

}  // namespace zum
