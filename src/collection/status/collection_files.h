// Small services on a collection's files.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/base/status.h"
#include "storage/channels/channel_types.h"
#include "storage/paths/path_buffer.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

/// Lets the handle's temporary numbers begin with the low bits of the process id and go on from the tick count, so
/// that processes that open a collection in the same millisecond make names of their own.
void UtlTempNamesBegin(GlobalState* gsv, CollectionHandle* collection);
/// Creates a file of a new name in `directory`, for reading and writing. `kNoChannel` when it cannot.
[[nodiscard]] ChannelHandle UtlTempFileCreate(GlobalState* gsv, CollectionHandle* collection, PathBuffer* name,
                                              std::string_view directory, std::string_view extension);
/// The same, but the empty file is closed.
[[nodiscard]] StatusCode UtlTempNameReserve(GlobalState* gsv, CollectionHandle* collection, PathBuffer* name,
                                            std::string_view directory, std::string_view extension);

/// Writes all of `text` at the file's position.
[[nodiscard]] StatusCode WriteText(GlobalState* gsv, ChannelHandle file, std::string_view text);

/// Fails when the collection's disk has less than `min_disk_free` KB left.
[[nodiscard]] StatusCode UtlDiskCheck(GlobalState* gsv, const CollectionHandle* collection);
/// Reports every directory and file of the collection that cannot be both read and written.
[[nodiscard]] StatusCode UtlAccessCheck(GlobalState* gsv, const CollectionHandle* collection);

inline constexpr StatusCode kPartitionPacked = 1;
/// `kPartitionPacked` when both tables are packed containers, `kOk` when they are other containers, else `kFailed`.
[[nodiscard]] StatusCode IdxPartitionPacked(GlobalState* gsv, const CollectionHandle* collection, std::uint32_t number);

/// Gives a record database the last component of `new_path` as its name.
[[nodiscard]] StatusCode IdxDatabaseRename(GlobalState* gsv, const char* path, const char* new_path);

}  // namespace zum
