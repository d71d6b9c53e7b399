/*
 * Gives the channel drivers common error reports, seek and extend arithmetic in 64 bits that turns
 * a result outside 0 to INT32_MAX into kNoSuchOffset, and a way to write zeros over a range.
 */
#include "storage/channels/driver.h"

#include <algorithm>
#include <array>

namespace zum {
namespace {

std::int32_t AsOffset(std::int64_t value) {
  return value >= 0 && value <= kMaxFileSize ? static_cast<std::int32_t>(value) : kNoSuchOffset;
}

}  // namespace

StatusCode ReportBadHandle(GlobalState* gsv, ChannelHandle handle) {
  MSG_internal(gsv, kInternalError, "channel 0x%lX is not open", handle);
  return kFailed;
}

StatusCode ReportBadOffset(GlobalState* gsv, ChannelHandle handle, std::int32_t offset) {
  return ReportFailure(gsv, msg::kChannelSeekFailed, DriverOf(handle).name, HandleNumber(handle), offset, 'S');
}

std::int32_t SeekTarget(std::int32_t position, std::int64_t size, std::int32_t offset, SeekOrigin origin) {
  switch (origin) {
    case SeekOrigin::kStart:
      return AsOffset(offset);
    case SeekOrigin::kCurrent:
      // Position 2147483647 plus 1 would overflow 32 bits; widened, it gives 2147483648, which
      // AsOffset refuses.
      return AsOffset(std::int64_t{position} + offset);
    case SeekOrigin::kFileEnd:
      return AsOffset(size + offset);
  }
  return kNoSuchOffset;
}

std::int32_t ExtendTarget(std::int32_t current, std::int32_t argument, ExtendFlags flags) {
  // kAtLeast is tested first, so it wins over kAbsolute, and it never shrinks the size.
  if (flags.has(Extend::kAtLeast)) return std::max(current, argument);
  return AsOffset(flags.has(Extend::kAbsolute) ? argument : std::int64_t{current} + argument);
}

StatusCode WriteZeros(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length) {
  constexpr std::int32_t kLongestPiece = 32 * kBlockBytes;
  static constexpr std::array<std::uint8_t, kLongestPiece> kZeros{};
  while (length > 0) {
    // The first piece is cut so that later ones start on a block boundary: 40000 bytes from offset
    // 100 go as 32668 and 7332.
    const std::int32_t piece = std::min(length, kLongestPiece - offset % kBlockBytes);
    if (QCT_write(gsv, handle, offset, piece, kZeros.data()) != piece) return kFailed;
    offset += piece;
    length -= piece;
  }
  return kOk;
}

}  // namespace zum
