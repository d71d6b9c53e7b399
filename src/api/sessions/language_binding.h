// Letting a driver of kind "Lng" replace tables and routines of the instance's language.
#pragma once

#include "core/base/global_state.h"

namespace zum {

/// A null or empty name binds nothing.
[[nodiscard]] StatusCode LngBind(RootObject* root, const char* driver_name);
/// Gives the instance its own language back, which it needs once the root is gone.
void LngUnbind(RootObject* root);

}  // namespace zum
