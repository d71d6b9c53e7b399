// The way back in for a driver that uses the library's services.
#pragma once

#include <optional>

#include "core/tasks/gate.h"

namespace zum {

/// The scope of a service that a driver calls. A driver that was called through the gate runs without the `ApiLock`, so
/// its thread is admitted again; one that was called directly has the lock already.
class [[nodiscard]] Reentry {
 public:
  explicit Reentry(GlobalState* gsv);

 private:
  std::optional<ApiEntry> entry_;
};

}  // namespace zum
