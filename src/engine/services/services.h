// The engine's services run from their first user to their last, within the knowledge-base session.
#pragma once

#include <cstdint>

#include "core/base/status.h"

namespace zum {

struct GlobalState;

/// A user is known by a number below 16.
enum class ServicesUser : std::uint8_t {
  kLibrary = 1,
  kTopicsOnly = 9,  ///< Keeps the session open without starting the services.
};

/// Counts the user. The first starts the document lists and loads the partitions that the settings "part_index" and
/// "_part_list" name. `KsvOpen` comes first; a failure closes that session.
[[nodiscard]] StatusCode ServicesStart(GlobalState* gsv, ServicesUser user = ServicesUser::kLibrary);

/// The last user closes the knowledge-base session, and with it the services.
StatusCode ServicesStop(GlobalState* gsv);

}  // namespace zum
