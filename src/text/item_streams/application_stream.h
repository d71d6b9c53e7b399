// The stream of the tokens that an application makes by itself.
#pragma once

#include "core/streams/stream.h"
#include "zum/streams.h"

namespace zum {

/// The application's document-stream hook, as its start-up record gave it.
struct ApplicationStreamHook {
  ZumDocStreamHook callback = nullptr;
  void* user_data = nullptr;
};

/// The factory for `LexpipeSetStreamHook` that asks the application. `hook` is an `ApplicationStreamHook`.
[[nodiscard]] StatusCode DstrWrpAppStream(GlobalState* gsv, void* hook, Dstr** out);

}  // namespace zum
