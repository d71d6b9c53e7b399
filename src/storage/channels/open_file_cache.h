// The open-file cache keeps any number of shared files open over a limited number of the operating system's.
#pragma once

#include <cstdint>

#include "core/base/status.h"
#include "storage/channels/channel_types.h"

namespace zum {

struct GlobalState;
struct QdevNode;

/// The answer of `QDEV_set_max_files` when a start-up option has set the limit.
inline constexpr StatusCode kFileLimitIsFixed = 1;

/// A `maximum` of 0 means 50 and leaves the limit to `QDEV_set_max_files`; any other must be at least 5.
[[nodiscard]] StatusCode QDEV_init(GlobalState* gsv, std::int32_t maximum);
StatusCode QDEV_term(GlobalState* gsv);

/// Lowers the limit to `count`. Fails for a count that is below 5 or not below the limit.
StatusCode QDEV_set_max_files(GlobalState* gsv, std::int32_t count);
/// Takes `count` slots away from the cache, closing files as needed; a negative count gives slots back. Fails, taking
/// none, when that would leave the cache without a slot.
StatusCode QDEV_reserve(GlobalState* gsv, std::int32_t count);
/// Closes the operating system's file of one of the longest unused channels.
[[nodiscard]] StatusCode QDEV_evict(GlobalState* gsv);
StatusCode QDEV_release_os_handle(GlobalState* gsv, ChannelHandle handle);

/// Any handle's name for a message, valid until the next call.
const char* QDEV_handle_name(GlobalState* gsv, ChannelHandle handle);
/// Reports the counters at debug level; with `detail`, also the files by kind.
void QDEV_stats(GlobalState* gsv, bool detail);

/// Brackets the removal of a name, or a rename from or to it. Make the guard first, and call `commit` when the name
/// has gone: whoever has the old file open keeps it, and the next open of the name starts afresh.
class ScopedDetach {
 public:
  ScopedDetach(GlobalState* gsv, const char* path);
  ~ScopedDetach();
  ScopedDetach(const ScopedDetach&) = delete;
  ScopedDetach& operator=(const ScopedDetach&) = delete;

  void commit();

 private:
  GlobalState* gsv_;
  QdevNode* node_ = nullptr;
};

}  // namespace zum
