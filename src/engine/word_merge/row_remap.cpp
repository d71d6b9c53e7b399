#include "engine/word_merge/row_remap.h"

#include <array>
#include <limits>

#include "core/base/bytes.h"
#include "core/runtime/message.h"
#include "messages/merging.h"
#include "storage/channels/channel.h"
#include "storage/paths/temp_names.h"

namespace zum {
namespace {

constexpr std::int32_t kEntryBytes = 4;

}  // namespace

StatusCode RowRemap::open(const char* directory) {
  const char* where = directory != nullptr ? directory : "";
  // Nothing reserves the name, and others may write to the directory. The entries are read in no order that a cache
  // could use, and the block cache is left to the tables.
  if (IO_tmpname_in(gsv_, where, &path_) != kOk ||
      QCT_open_file(gsv_, QCT_KIND_TEMP, Caching::kUncached, path_.c_str(), OpenMode::kCreate | OpenMode::kExclusive,
                    {}, {}, file_.out()) != kOk) {
    return ReportFailure(gsv_, msg::kRemapFileUnusable, path_.empty() ? where : path_.c_str());
  }
  return kOk;
}

std::int64_t RowRemap::offset_of(std::uint32_t slice, RecNo row) const {
  const std::int64_t offset = (std::int64_t{slice} + row) * kEntryBytes;
  return row >= 0 && offset <= std::numeric_limits<std::int32_t>::max() - kEntryBytes ? offset : kFailed;
}

StatusCode RowRemap::MrgRemapWrite(std::uint32_t slice, RecNo row, RecNo target_row) {
  std::array<std::uint8_t, kEntryBytes> entry;
  StoreU32(entry.data(), static_cast<std::uint32_t>(target_row));
  const std::int64_t offset = offset_of(slice, row);
  if (offset < 0 || !file_.write_exactly(entry, static_cast<std::int32_t>(offset))) {
    return ReportFailure(gsv_, msg::kRemapTransferFailed, path_.c_str());
  }
  return kOk;
}

StatusCode RowRemap::MrgRemapRead(std::uint32_t slice, RecNo row, RecNo* out) {
  std::array<std::uint8_t, kEntryBytes> entry;
  const std::int64_t offset = offset_of(slice, row);
  if (offset < 0 || !file_.read_exactly(entry, static_cast<std::int32_t>(offset))) {
    return ReportFailure(gsv_, msg::kRemapTransferFailed, path_.c_str());
  }
  *out = static_cast<RecNo>(LoadU32(entry.data()));
  return kOk;
}

}  // namespace zum
