#pragma once

// The knowledge-base session: one for each instance. It keeps the topic sets open that the preferences name, and ends
// the services that were started under it.

#include <cstdint>

#include "core/base/global_state.h"

namespace zum {

struct Task;

/// Loads the preferences file, unless that is null, and opens the sets `sys_topics` and `usr_topics`.
[[nodiscard]] StatusCode KsvOpen(GlobalState* gsv, const char* preferences_file);

/// Runs the close callbacks, the newest first, and ends the session. Does nothing when there is none or it is closing.
StatusCode KsvClose(GlobalState* gsv);

inline constexpr std::size_t kMaxCloseCallbacks = 8;

/// Fails when there is no session or it has all the callbacks that it can take.
[[nodiscard]] StatusCode KsvOnClose(GlobalState* gsv, CleanupRoutine routine);

/// Takes or releases the session's mutex, if it has one.
void KsvLock(GlobalState* gsv, bool take);

/// What the engine's services keep in a session.
struct KsvServices {
  bool started = false;
  int user_count = 0;
  std::uint16_t users = 0;  ///< A bit for each kind of user that has come.
};

/// Null when there is no session.
KsvServices* KsvServicesOf(GlobalState* gsv);

/// The numbers that a session keeps for its users.
enum class KsvValue : std::uint8_t { kWarnedOnce = 0, kSpare1 = 1, kSpare2 = 2, kSpare4 = 4 };

// These fail, without a report, when there is no session. A read then gives 0 or null.
StatusCode KsvSetValue(GlobalState* gsv, KsvValue which, std::uint32_t value);
StatusCode KsvGetValue(GlobalState* gsv, KsvValue which, std::uint32_t* value);
/// The mutex of `KsvLock`, which stays its maker's.
StatusCode KsvSetValue(GlobalState* gsv, Mutex* mutex);
StatusCode KsvGetValue(GlobalState* gsv, Mutex** mutex);
/// The task that opened the session.
StatusCode KsvGetValue(GlobalState* gsv, Task** opener);

}  // namespace zum
