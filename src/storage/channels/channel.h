// The operations on an open file, whichever driver serves it.
//
// A routine that returns a count, a size or a position returns a negative status when it fails. A short read therefore
// always means the end of the file.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/status.h"
#include "storage/channels/channel_types.h"

namespace zum {

struct GlobalState;

/// A second open of a shared file joins the first one, whose mode and flags stay in force.
[[nodiscard]] StatusCode QCT_open(GlobalState* gsv, ChannelClass channel_class, const char* name, OpenMode mode,
                                  ChannelFlags flags, ChannelOptions options, ChannelHandle* out);
/// Opens a file by what it is for. A temporary file with a null name gets a fresh name in the temporary directory.
[[nodiscard]] StatusCode QCT_open_file(GlobalState* gsv, FileKind kind, Caching caching, const char* name,
                                       OpenMode mode, ChannelFlags flags, ChannelOptions options, ChannelHandle* out);
/// Applies `flags` and closes the channel, even when that fails. Without `QCT_CTL_FLUSH`, the last user's close drops
/// the changes that are still in the block cache. Members are closed before their container.
StatusCode QCT_close(GlobalState* gsv, ChannelHandle handle, ControlFlags flags = {});

/// Both return the bytes moved. `offset` may be `kCurrentPosition`, except for an uncached member.
[[nodiscard]] std::int32_t QCT_read(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length,
                                    void* buffer);
[[nodiscard]] std::int32_t QCT_write(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length,
                                     const void* buffer);
/// Reads as `QCT_read`, but a shared or direct plain file may give fewer bytes before its end, as the system hands them
/// over, for a caller that asks again for the rest until it reads nothing.
[[nodiscard]] std::int32_t QCT_read_some(GlobalState* gsv, ChannelHandle handle, std::int32_t offset,
                                         std::int32_t length, void* buffer);
/// Both move every element whole, in order, or fail.
[[nodiscard]] StatusCode QCT_readv(GlobalState* gsv, ChannelHandle handle, std::span<const IoVector> vector);
[[nodiscard]] StatusCode QCT_writev(GlobalState* gsv, ChannelHandle handle, std::span<const IoVector> vector);
/// Reads like `QCT_read` and adds the count to `request`.
[[nodiscard]] StatusCode QCT_read_request(GlobalState* gsv, ReadRequest* request, ChannelHandle handle,
                                          std::int32_t offset, std::int32_t length, void* buffer);

/// Pins the block at `offset`, a multiple of `kBlockBytes`. Its bytes beyond the end of the file are zero.
[[nodiscard]] StatusCode QCT_get_block(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, PinnedBlock* out);
/// Takes one pin off. When the block is released as changed, the file reaches at least to byte `end` of it.
StatusCode QCT_release_block(GlobalState* gsv, ChannelHandle handle, std::int32_t end, BlockFlags flags,
                             PinnedBlock block);

/// Leaves a direct file's position at its end.
[[nodiscard]] std::int32_t QCT_size(GlobalState* gsv, ChannelHandle handle);
/// Lengthens the file with zeros. Returns the size that it has afterwards, which the caller compares with its wish.
[[nodiscard]] std::int32_t QCT_extend(GlobalState* gsv, ChannelHandle handle, std::int32_t size, ExtendFlags flags);
/// When a flush fails, the changes stay in the block cache for the next one.
[[nodiscard]] StatusCode QCT_control(GlobalState* gsv, ChannelHandle handle, ControlFlags flags);

// The next three answer `msg::kChannelNotSupported`, without a report, when the driver lacks the operation.

/// Returns the new position.
std::int32_t QCT_seek(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, SeekOrigin origin);
/// Changes the access mode, unless `mode` is `kUnchanged`, and sets or clears `flags`.
[[nodiscard]] StatusCode QCT_set_mode(GlobalState* gsv, ChannelHandle handle, OpenMode mode, ChannelFlags flags = {},
                                      FlagChange change = FlagChange::kSet);
/// How many opens share the file.
int QCT_use_count(GlobalState* gsv, ChannelHandle handle);

/// Closes the operating system's file behind a shared channel, which opens it again when it needs it.
StatusCode QCT_release_os_handle(GlobalState* gsv, ChannelHandle handle);

/// Whether the handle is that of a container's member.
bool IsMemberChannel(ChannelHandle handle);

/// The index of the first option with that key, or `kFailed`.
int QCT_find_option(ChannelOptions options, ChannelOptionKey key);

}  // namespace zum
