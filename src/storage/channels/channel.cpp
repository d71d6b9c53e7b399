/*
 * Routes each operation on a handle to the driver that the handle's bits name. An open chooses the
 * driver from the channel class, takes over the handle left by `IO_file_exists` if it fits, and
 * otherwise lets the driver open the file. Later calls look the driver up again; where its slot is
 * empty, the compound driver steps in or the call answers that it is not supported. The cache
 * driver calls back into these routines with the uncached handle, so a cached transfer may pass
 * through here twice.
 */
#include "storage/channels/channel.h"

#include <utility>

#include "core/base/global_state.h"
#include "storage/channels/channel_state.h"
#include "storage/channels/direct_driver.h"
#include "storage/channels/driver.h"
#include "storage/channels/handle_bits.h"
#include "storage/channels/open_file_cache.h"
#include "storage/paths/temp_names.h"

namespace zum {
namespace {

// True when any bit is shared. `kDirectAlternate` is 3 and so contains the bits of `kShared` and
// `kDirect`; only `kMember` and `kCached` can be tested this way.
constexpr bool ClassHas(ChannelClass channel_class, ChannelClass bit) {
  return (ToNumber(channel_class) & ToNumber(bit)) != 0;
}

// Strips the class down to the one that picks the driver: 0x41 becomes `kShared`, 0x50 becomes
// `kMember`, and `kCached` alone becomes `kDirect`.
constexpr ChannelClass DriverClass(ChannelClass channel_class) {
  if (ClassHas(channel_class, ChannelClass::kMember)) return ChannelClass::kMember;
  const auto plain = static_cast<ChannelClass>(ToNumber(channel_class) & ~ToNumber(ChannelClass::kCached));
  return plain == ChannelClass::kDefault ? ChannelClass::kDirect : plain;
}

/// The handle that `IO_file_exists` has left open, when it is just what the request would open. Otherwise it is closed.
ChannelHandle TakePendingHandle(GlobalState* gsv, const OpenRequest& request) {
  ChannelState* state = gsv->channels;
  // An open of another class leaves the pending file for a later one.
  if (state->pending == kNoChannel || HandleClass(state->pending) != request.channel_class) return kNoChannel;

  // The handle leaves the state before it is returned or closed, so it cannot be handed out twice.
  const ChannelHandle pending = std::exchange(state->pending, kNoChannel);
  // The pending file was opened plainly for reading, so a request with options or further flags
  // needs its own open. Only the access bits of the mode count, which lets `kQuiet` differ.
  if (AccessOf(request.mode) == OpenMode::kRead && request.options.empty() &&
      request.flags.without(ChannelFlag::kReadOnly | ChannelFlag::kCached).empty() &&
      state->pending_name.view() == request.name && DirectFileHasName(gsv, pending, request.name)) {
    return pending;
  }
  QCT_close(gsv, pending);
  return kNoChannel;
}

StatusCode OpenTemporary(GlobalState* gsv, ChannelClass channel_class, const char* name, OpenMode mode,
                         ChannelFlags flags, ChannelOptions options, ChannelHandle* out) {
  // Declared outside the branch because `name` may point into it until `QCT_open` returns.
  PathBuffer fresh_name;
  if (name == nullptr) {
    ZUM_TRY(IO_tmpname(gsv, &fresh_name));
    name = fresh_name.c_str();
    // Nothing reserves the name, and others can write to the temporary directory.
    if (AccessOf(mode) == OpenMode::kCreate) mode = mode | OpenMode::kExclusive;
  }
  return QCT_open(gsv, channel_class, name, mode, flags | ChannelFlag::kTemporary, options, out);
}

/// The driver's routine in `slot`, or else the compound driver's.
template <typename Routine>
Routine OwnOrCompound(ChannelHandle handle, Routine ChannelDriver::*slot) {
  const Routine own = DriverOf(handle).*slot;
  return own != nullptr ? own : kCompoundDriver.*slot;
}

std::int32_t ReadAs(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length, void* buffer,
                    platform::ShortRead short_read) {
  // Tested before the offset, so an empty read succeeds even at a bad one.
  if (length <= 0) return 0;
  if (offset < kCurrentPosition) return ReportBadOffset(gsv, handle, offset);
  // A cached file and a member read whole blocks, which one transfer may not bring.
  const ChannelDriver& driver = DriverOf(handle);
  // Only these two drivers can stop after one transfer; for the others `short_read` has no effect.
  if (&driver == &kDirectDriver) return DirectRead(gsv, handle, offset, length, buffer, short_read);
  if (&driver == &kSharedDriver) return SharedRead(gsv, handle, offset, length, buffer, short_read);
  return OwnOrCompound(handle, &ChannelDriver::read)(gsv, handle, offset, length, buffer);
}

}  // namespace

StatusCode QCT_open(GlobalState* gsv, ChannelClass channel_class, const char* name, OpenMode mode, ChannelFlags flags,
                    ChannelOptions options, ChannelHandle* out) {
  *out = kNoChannel;
  OpenRequest request = {DriverClass(channel_class), name, mode, flags, options};
  const ChannelDriver* driver = nullptr;
  switch (request.channel_class) {
    case ChannelClass::kShared:
      driver = &kSharedDriver;
      break;
    case ChannelClass::kMember:
      driver = &kMemberDriver;
      break;
    case ChannelClass::kDirect:
    case ChannelClass::kDirectAlternate:
      driver = &kDirectDriver;
      break;
    default:
      return MSG_internal_code(gsv, msg::kChannelBadKind);
  }

  *out = TakePendingHandle(gsv, request);
  // A pending file is a direct one, so it needs no cached bit.
  if (*out != kNoChannel) return kOk;

  const bool cached = ClassHas(channel_class, ChannelClass::kCached) && driver != &kDirectDriver;
  request.flags.set(ChannelFlag::kCached, cached);
  if (AccessOf(mode) == OpenMode::kRead) request.flags.set(ChannelFlag::kReadOnly);
  ZUM_TRY(driver->open(gsv, request, out));
  // Added only after the driver has succeeded. From here on the handle leads to the cache driver,
  // which strips the bit to reach the file.
  if (cached) *out |= kCachedBit;
  return kOk;
}

StatusCode QCT_open_file(GlobalState* gsv, FileKind kind, Caching caching, const char* name, OpenMode mode,
                         ChannelFlags flags, ChannelOptions options, ChannelHandle* out) {
  *out = kNoChannel;
  // Text input and other direct files do not use this class, so `caching` has no effect on them.
  const ChannelClass shared =
      caching == Caching::kCached ? ChannelClass::kShared | ChannelClass::kCached : ChannelClass::kShared;
  switch (kind) {
    case FileKind::kTemporary:
      return OpenTemporary(gsv, shared, name, mode, flags, options, out);
    case FileKind::kData:
    case FileKind::kTextOut:
    case FileKind::kOtherShared:
      return QCT_open(gsv, shared, name, mode, flags, options, out);
    case FileKind::kTextIn:
    case FileKind::kOtherDirect:
      return QCT_open(gsv, ChannelClass::kDirect, name, mode, flags, options, out);
  }
  // Reached only by a value that is none of the enumerators.
  return MSG_internal_code(gsv, msg::kChannelBadKind);
}

StatusCode QCT_close(GlobalState* gsv, ChannelHandle handle, ControlFlags flags) {
  const ChannelDriver& driver = DriverOf(handle);
  // The cached changes may be another user's, which a plain close must leave alone.
  const bool leaves_others = IsCached(handle) && flags.without(QCT_CTL_DROP).empty() && QCT_use_count(gsv, handle) > 1;
  // With two users, a plain close skips this step, but one with `QCT_CTL_FLUSH` still writes and
  // drops the blocks. The last user's close always comes through here.
  const StatusCode controlled = leaves_others ? kOk : driver.control(gsv, handle, flags | QCT_CTL_DROP);
  const StatusCode closed = driver.close(gsv, handle);
  // The channel is closed either way, and the earlier failure is the one returned.
  return controlled != kOk ? controlled : closed;
}

// Reads on after a short transfer, so a count below `length` means the end of the file. The cache
// driver's long reads rely on that.
std::int32_t QCT_read(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length, void* buffer) {
  return ReadAs(gsv, handle, offset, length, buffer, platform::ShortRead::kReadOn);
}

std::int32_t QCT_read_some(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length,
                           void* buffer) {
  return ReadAs(gsv, handle, offset, length, buffer, platform::ShortRead::kOneTransfer);
}

std::int32_t QCT_write(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length,
                       const void* buffer) {
  if (length <= 0) return 0;
  if (offset < kCurrentPosition) return ReportBadOffset(gsv, handle, offset);
  return OwnOrCompound(handle, &ChannelDriver::write)(gsv, handle, offset, length, buffer);
}

StatusCode QCT_readv(GlobalState* gsv, ChannelHandle handle, std::span<const IoVector> vector) {
  return OwnOrCompound(handle, &ChannelDriver::readv)(gsv, handle, vector);
}

StatusCode QCT_writev(GlobalState* gsv, ChannelHandle handle, std::span<const IoVector> vector) {
  return OwnOrCompound(handle, &ChannelDriver::writev)(gsv, handle, vector);
}

StatusCode QCT_read_request(GlobalState* gsv, ReadRequest* request, ChannelHandle handle, std::int32_t offset,
                            std::int32_t length, void* buffer) {
  return OwnOrCompound(handle, &ChannelDriver::read_request)(gsv, request, handle, offset, length, buffer);
}

StatusCode QCT_get_block(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, PinnedBlock* out) {
  // Unlike a read, this refuses `kCurrentPosition`. An offset of 1536 fails as well, because it
  // lies inside the block at 1024.
  if (offset < 0 || offset % kBlockBytes != 0 || !RangeFits(offset, kBlockBytes)) {
    return ReportBadOffset(gsv, handle, offset);
  }
  return OwnOrCompound(handle, &ChannelDriver::get_block)(gsv, handle, offset, out);
}

StatusCode QCT_release_block(GlobalState* gsv, ChannelHandle handle, std::int32_t end, BlockFlags flags,
                             PinnedBlock block) {
  return OwnOrCompound(handle, &ChannelDriver::release_block)(gsv, handle, end, flags, block);
}

// Called without a test for null, so every driver must fill this slot, as it must `close` and
// `control`.
std::int32_t QCT_size(GlobalState* gsv, ChannelHandle handle) { return DriverOf(handle).size(gsv, handle); }

std::int32_t QCT_extend(GlobalState* gsv, ChannelHandle handle, std::int32_t size, ExtendFlags flags) {
  return OwnOrCompound(handle, &ChannelDriver::extend)(gsv, handle, size, flags);
}

std::int32_t QCT_seek(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, SeekOrigin origin) {
  const auto seek = DriverOf(handle).seek;
  return seek != nullptr ? seek(gsv, handle, offset, origin) : msg::kChannelNotSupported.code;
}

StatusCode QCT_set_mode(GlobalState* gsv, ChannelHandle handle, OpenMode mode, ChannelFlags flags, FlagChange change) {
  const auto set_mode = DriverOf(handle).set_mode;
  return set_mode != nullptr ? set_mode(gsv, handle, mode, flags, change) : msg::kChannelNotSupported.code;
}

StatusCode QCT_control(GlobalState* gsv, ChannelHandle handle, ControlFlags flags) {
  // An uncached file has no blocks in the cache to drop, so the driver is not asked. With any
  // other flag it gets the whole set.
  if (!IsCached(handle) && flags.without(QCT_CTL_DROP | QCT_CTL_DISCARD).empty()) return kOk;
  return DriverOf(handle).control(gsv, handle, flags);
}

int QCT_use_count(GlobalState* gsv, ChannelHandle handle) {
  const auto use_count = DriverOf(handle).use_count;
  return use_count != nullptr ? use_count(gsv, handle) : msg::kChannelNotSupported.code;
}

StatusCode QCT_release_os_handle(GlobalState* gsv, ChannelHandle handle) {
  // The cached bit must go first, or a cached shared file would show the cache driver here. Other
  // files are left open, and that counts as success.
  return &DriverOf(Uncached(handle)) == &kSharedDriver ? QDEV_release_os_handle(gsv, Uncached(handle)) : kOk;
}

bool IsMemberChannel(ChannelHandle handle) { return (handle & kMemberBit) != 0; }

// Index 0 is a valid find, so compare the result with `kFailed`. Of duplicate keys, the first
// wins.
int QCT_find_option(ChannelOptions options, ChannelOptionKey key) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i].key == key) return static_cast<int>(i);
  }
  return kFailed;
}

}  // namespace zum
