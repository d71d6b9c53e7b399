/*
 * Offers simple sequential file access as a thin layer over the channel routines. `IO_open`
 * chooses the channel class, and the handle it returns goes unchanged into the other calls. Reads
 * and writes pass `kCurrentPosition`, so each works from the channel's own position, which
 * `IO_seek` moves.
 */
#include "storage/files/plain_io.h"

#include "messages/channels.h"
#include "storage/channels/channel.h"

namespace zum {

ChannelHandle IO_open(GlobalState* gsv, const char* path, OpenMode mode) {
  const ChannelClass channel_class =
      ModeHas(mode, OpenMode::kCached) ? ChannelClass::kShared | ChannelClass::kCached : ChannelClass::kDirect;
  ChannelHandle handle = kNoChannel;
  // `kCached` has done its work in choosing the class, so it is removed from the mode passed on.
  const StatusCode status = QCT_open(gsv, channel_class, path, ModeWithout(mode, OpenMode::kCached), {}, {}, &handle);
  return status == kOk ? handle : kNoChannel;
}

StatusCode IO_close(GlobalState* gsv, ChannelHandle handle) { return QCT_close(gsv, handle); }

std::int32_t IO_read(GlobalState* gsv, ChannelHandle handle, void* buffer, std::int32_t length) {
  return QCT_read(gsv, handle, kCurrentPosition, length, buffer);
}

std::int32_t IO_write(GlobalState* gsv, ChannelHandle handle, const void* buffer, std::int32_t length) {
  return QCT_write(gsv, handle, kCurrentPosition, length, buffer);
}

std::int32_t IO_seek(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, SeekOrigin origin) {
  return QCT_seek(gsv, handle, offset, origin);
}

std::int32_t IO_size(GlobalState* gsv, ChannelHandle handle) { return QCT_size(gsv, handle); }

StatusCode IO_flush(GlobalState* gsv, ChannelHandle handle) {
  const StatusCode status = QCT_control(gsv, handle, QCT_CTL_FLUSH);
  // A channel class without a flush operation counts as flushed, so callers can flush any handle
  // without knowing how it was opened.
  return status == msg::kChannelNotSupported ? kOk : status;
}

}  // namespace zum
