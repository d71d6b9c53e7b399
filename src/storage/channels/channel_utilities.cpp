/*
 * Moves small integers and whole files through channels. The integer functions share two
 * templates, which turn values into little-endian bytes and back around one `QCT_read` or
 * `QCT_write` call; the int32 functions reduce the count they get to a status, while the int16
 * ones hand it on. A file copy goes to a temporary file beside the target, which is flushed and
 * closed before it is renamed over the target. The order of those steps is what keeps an older
 * target intact when one of them fails.
 */
#include "storage/channels/channel_utilities.h"

#include <array>
#include <vector>

#include "core/base/bytes.h"
#include "core/runtime/message.h"
#include "messages/channels.h"
#include "platform/file_system.h"
#include "storage/channels/open_file_cache.h"
#include "storage/channels/scoped_channel.h"
#include "storage/paths/temp_names.h"

namespace zum {
namespace {

constexpr std::int32_t kCopyPieceBytes = 32768;

/// Returns the number of whole integers read.
template <typename Integer>
int ReadIntegers(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::span<Integer> values) {
  const std::int32_t bytes =
      QCT_read(gsv, handle, offset, static_cast<std::int32_t>(values.size_bytes()), values.data());
  // Only whole integers count: 7 bytes read as 16-bit values give 3, and the odd byte is left
  // undecoded. A negative result gives an empty span, so the function returns 0.
  const auto whole = values.first(bytes > 0 ? bytes / sizeof(Integer) : 0);
  for (Integer& value : whole) {
    // Decodes in place: the value's own storage holds the raw file bytes until this assignment, so
    // each value may be converted only once.
    value = static_cast<Integer>(LoadUnsigned(reinterpret_cast<const std::uint8_t*>(&value), sizeof(Integer)));
  }
  return static_cast<int>(whole.size());
}

/// Returns the number of whole integers written.
template <typename Integer>
int WriteIntegers(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::span<const Integer> values) {
  // The caller's values are const, so they are encoded into a separate buffer and go out in a
  // single write.
  std::vector<std::uint8_t> encoded(values.size_bytes());
  for (std::size_t i = 0; i < values.size(); ++i) {
    StoreUnsigned(&encoded[i * sizeof(Integer)], sizeof(Integer), static_cast<std::uint32_t>(values[i]));
  }
  const std::int32_t bytes = QCT_write(gsv, handle, offset, static_cast<std::int32_t>(encoded.size()), encoded.data());
  return bytes > 0 ? static_cast<int>(bytes / sizeof(Integer)) : 0;
}

bool CopyBytes(GlobalState* gsv, ChannelHandle target, ChannelHandle source) {
  std::vector<std::uint8_t> piece(kCopyPieceBytes);
  for (std::int32_t offset = 0;; offset += kCopyPieceBytes) {
    const std::int32_t count = QCT_read(gsv, source, offset, kCopyPieceBytes, piece.data());
    if (count < 0 || QCT_write(gsv, target, offset, count, piece.data()) != count) return false;
    // A short piece marks the end of the source. 70000 bytes take pieces of 32768, 32768 and 4464;
    // exactly 65536 bytes take a third round that reads and writes 0 bytes.
    if (count < kCopyPieceBytes) return true;
  }
}

/// The copy takes the target's name only when it is complete and on the disk.
bool CopyAndReplace(GlobalState* gsv, const char* target, const char* source) {
  ScopedChannel original(gsv);
  ScopedChannel copy(gsv);
  PathBuffer copy_name;
  // `kExclusive` makes the open fail if the temporary name is already taken, so an existing file
  // is not overwritten. The early return removes nothing because this call has then not opened a
  // copy.
  if (original.open(source, OpenMode::kRead, ChannelClass::kShared) != kOk ||
      IO_tmpname_beside(gsv, target, &copy_name) != kOk ||
      copy.open(copy_name.c_str(), OpenMode::kCreate | OpenMode::kExclusive, ChannelClass::kShared) != kOk) {
    return false;
  }
  // Both channels must be closed, and the copy flushed, before the rename; otherwise the target's
  // name could come to stand for data that is not yet on the disk.
  if (CopyBytes(gsv, copy.get(), original.get()) && original.close() == kOk && copy.close(QCT_CTL_FLUSH) == kOk) {
    ScopedDetach old_target(gsv, target);
    if (platform::RenameFile(copy_name.c_str(), target)) {
      // Committed only after the rename has succeeded; on a failed rename `old_target` goes out of
      // scope uncommitted.
      old_target.commit();
      return true;
    }
  }
  copy.close();
  platform::RemoveFile(copy_name.c_str());
  return false;
}

}  // namespace

StatusCode QCT_read_int32(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t* out) {
  return QCT_read_int32s(gsv, handle, offset, {out, 1});
}

StatusCode QCT_write_int32(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t value) {
  return QCT_write_int32s(gsv, handle, offset, {&value, 1});
}

StatusCode QCT_read_int32s(GlobalState* gsv, ChannelHandle handle, std::int32_t offset,
                           std::span<std::int32_t> values) {
  return ReadIntegers(gsv, handle, offset, values) == std::ssize(values) ? kOk : kFailed;
}

StatusCode QCT_write_int32s(GlobalState* gsv, ChannelHandle handle, std::int32_t offset,
                            std::span<const std::int32_t> values) {
  return WriteIntegers(gsv, handle, offset, values) == std::ssize(values) ? kOk : kFailed;
}

int QCT_read_int16s(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::span<std::int16_t> values) {
  return ReadIntegers(gsv, handle, offset, values);
}

int QCT_write_int16s(GlobalState* gsv, ChannelHandle handle, std::int32_t offset,
                     std::span<const std::int16_t> values) {
  return WriteIntegers(gsv, handle, offset, values);
}

StatusCode QCT_touch(GlobalState* gsv, ChannelClass channel_class, const char* path) {
  ScopedChannel file(gsv);
  std::array<std::uint8_t, 1> first_byte{};
  // The chain stops at the first failure, so the write happens only with a byte that was really
  // read. Without that order, the zero in `first_byte` could replace the file's content.
  if (file.open(path, OpenMode::kUpdate, channel_class) == kOk && file.read_exactly(first_byte, 0) &&
      file.write_exactly(first_byte, 0) && file.close(QCT_CTL_FLUSH) == kOk) {
    return kOk;
  }
  return ReportError(gsv, msg::kFileTouchFailed, path);
}

StatusCode QCT_copy_file(GlobalState* gsv, const char* target, const char* source) {
  return CopyAndReplace(gsv, target, source) ? kOk : ReportError(gsv, msg::kFileCopyFailed, source, target);
}

}  // namespace zum
