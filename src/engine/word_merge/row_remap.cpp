/*
 * Keeps a table of target rows in a temporary file that is first written, then read. Entries
 * gather in one window per slice, which goes to the file when it is full or a row does not follow
 * on. The first read writes out what is left, drops the windows and sets up the page cache; an
 * entry written after that could stay in its window unseen.
 */
#include "engine/word_merge/row_remap.h"

#include <algorithm>
#include <limits>

#include "core/base/bytes.h"
#include "core/runtime/message.h"
#include "messages/merging.h"
#include "storage/channels/channel.h"
#include "storage/paths/temp_names.h"

namespace zum {
namespace {

constexpr std::int32_t kEntryBytes = 4;
constexpr std::size_t kWindowEntries = 1024;

}  // namespace

StatusCode RowRemap::open(const char* directory) {
  const char* where = directory != nullptr ? directory : "";
  // Nothing reserves the name, and others may write to the directory. The windows and pages do what a cache would, and
  // the block cache is left to the tables.
  if (IO_tmpname_in(gsv_, where, &path_) != kOk ||
      QCT_open_file(gsv_, QCT_KIND_TEMP, Caching::kUncached, path_.c_str(), OpenMode::kCreate | OpenMode::kExclusive,
                    {}, {}, file_.out()) != kOk) {
    return ReportFailure(gsv_, msg::kRemapFileUnusable, path_.empty() ? where : path_.c_str());
  }
  return kOk;
}

std::int64_t RowRemap::offset_of(std::uint32_t slice, RecNo row) {
  // Worked out in 64 bits, so that a sum beyond the channel's 32-bit offsets is caught rather than
  // wrapped. Slice 1000 and row 5 give offset 4020.
  const std::int64_t offset = (std::int64_t{slice} + row) * kEntryBytes;
  return row >= 0 && offset <= std::numeric_limits<std::int32_t>::max() - kEntryBytes ? offset : kFailed;
}

StatusCode RowRemap::report_failure() const { return ReportFailure(gsv_, msg::kRemapTransferFailed, path_.c_str()); }

StatusCode RowRemap::MrgRemapWrite(std::uint32_t slice, RecNo row, RecNo target_row) {
  Window& window = windows_[slice];
  const bool follows = row == window.first + static_cast<RecNo>(window.entries.size());
  if (!follows || window.entries.size() == kWindowEntries) {
    ZUM_TRY(write_out(slice, &window));
    window.first = row;
  }
  window.entries.push_back(static_cast<std::uint32_t>(target_row));
  return kOk;
}

StatusCode RowRemap::MrgRemapRead(std::uint32_t slice, RecNo row, RecNo* out) {
  if (writing_) {
    for (auto& [start, window] : windows_)
      ZUM_TRY(write_out(start, &window));
    windows_.clear();
    pages_.resize(kCachedPages);
    writing_ = false;
  }
  const std::int64_t offset = offset_of(slice, row);
  if (offset < 0) return report_failure();
  // A page can be in one slot only, by remainder: entry 1250000 is at offset 5000000, in page
  // 4882, slot 786, at byte 832. Pages hold a whole number of entries, so none crosses into the
  // next.
  const std::int64_t number = offset / kPageBytes;
  Page& page = pages_[number % kCachedPages];
  if (page.number != number) ZUM_TRY(read_in(number, &page));
  const std::int32_t at = static_cast<std::int32_t>(offset % kPageBytes);
  // An entry past the end of the file fails, instead of giving bytes that an earlier page left in
  // the slot.
  if (at + kEntryBytes > page.length) return report_failure();
  *out = static_cast<RecNo>(LoadU32(&page.bytes[at]));
  return kOk;
}

StatusCode RowRemap::write_out(std::uint32_t slice, Window* window) {
  if (window->entries.empty()) return kOk;
  bytes_.resize(window->entries.size() * kEntryBytes);
  for (std::size_t i = 0; i < window->entries.size(); ++i)
    StoreU32(&bytes_[i * kEntryBytes], window->entries[i]);
  const std::int64_t offset = offset_of(slice, window->first);
  window->entries.clear();
  if (offset < 0 || offset + std::ssize(bytes_) > std::numeric_limits<std::int32_t>::max() ||
      !file_.write_exactly(bytes_, static_cast<std::int32_t>(offset))) {
    return report_failure();
  }
  return kOk;
}

StatusCode RowRemap::read_in(std::int64_t number, Page* page) {
  // The page counts as empty while it is overwritten, so a failed read does not leave it under its
  // old number.
  page->number = -1;
  const std::int64_t offset = number * kPageBytes;
  const std::int32_t length =
      static_cast<std::int32_t>(std::min<std::int64_t>(kPageBytes, std::numeric_limits<std::int32_t>::max() - offset));
  // The last page of the file may be short.
  page->length = QCT_read(gsv_, file_.get(), static_cast<std::int32_t>(offset), length, page->bytes.data());
  if (page->length < 0) return report_failure();
  page->number = number;
  return kOk;
}

}  // namespace zum
