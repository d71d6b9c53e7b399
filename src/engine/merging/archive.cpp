/*
 * Copies the contents behind a dispatch column into one archive file beside the target table, and
 * makes the target's rows point into it. Source rows are taken in order: each live one is located,
 * its bytes are appended at the archive's end, and then its file name, offset and size are
 * written. `length_` is the running end of the archive, where the next piece goes. The archive is
 * flushed and closed after the last row.
 */
#include "engine/merging/archive.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/bytes.h"
#include "core/runtime/message.h"
#include "engine/word_merge/maintenance.h"
#include "messages/merging.h"
#include "storage/channels/scoped_channel.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/database/handle.h"
#include "storage/database/special_drivers.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

constexpr char kArchiveExtension[] = "arc";
constexpr std::int32_t kPieceBytes = 16384;

class Archiver {
 public:
  Archiver(GlobalState* gsv, const ColumnCopy& copy) : gsv_(gsv), copy_(copy), archive_(gsv), content_(gsv) {}

  StatusCode run() {
    ZUM_TRY(open_archive());
    RecNo target_row = copy_.target_start;
    for (RecNo row = 0; row < copy_.source_rows; ++row) {
      // A skipped row takes no target row, so those after it move up: with `target_start` 10 and
      // row 1 of 0 to 3 skipped, rows 0, 2 and 3 go to 10, 11 and 12. A deleted row keeps its
      // place and points at nothing.
      if (copy_.skip != nullptr && BitTest(copy_.skip, row)) continue;
      const bool deleted = copy_.deleted != nullptr && BitTest(copy_.deleted, row);
      ZUM_TRY(deleted ? point(target_row, "", 0, 0) : archive(row, target_row));
      ++target_row;
    }
    return archive_.close(QCT_CTL_FLUSH);
  }

 private:
  StatusCode open_archive() {
    ZUM_TRY(QDRV_dsp_fields(gsv_, copy_.target, copy_.target_field, &size_field_, &offset_field_, &name_field_));
    PathBuffer path;
    ZUM_TRY(PartitionFile(gsv_, QDB_path(gsv_, copy_.target), kArchiveExtension, &path));
    ZUM_TRY(archive_.open(path.c_str(), OpenMode::kUpdate));
    name_ = IO_basename(path);
    // What the file holds already stays in place, and the first new document starts behind it.
    length_ = QCT_size(gsv_, archive_.get());
    return length_ >= 0 ? kOk : kFailed;
  }

  StatusCode archive(RecNo row, RecNo target_row) {
    const QdbFieldEntry* entry = QDB_field_entry(gsv_, copy_.source, copy_.source_field);
    QdbDispatchPlace place;
    if (entry == nullptr || QDRV_dsp_locate(gsv_, copy_.source, *entry, row, &place) != kOk) return kFailed;
    ZUM_TRY(open_content(place.path));
    // A negative length stands for the rest of the file.
    if (place.length < 0) place.length = QCT_size(gsv_, content_.get()) - place.position;
    if (place.length < 0) return ReportFailure(gsv_, msg::kArchiveFileUnreadable, place.path);
    const std::int32_t start = length_;
    // A document of 40000 bytes goes in pieces of 16384, 16384 and 7232. An empty one appends
    // nothing, but still gets a pointer with size 0.
    for (std::int32_t done = 0; done < place.length; done += kPieceBytes)
      ZUM_TRY(append(place.position + done, std::min(kPieceBytes, place.length - done)));
    return point(target_row, name_.c_str(), start, place.length);
  }

  StatusCode open_content(const PathBuffer& path) {
    if (path.empty()) return ReportFailure(gsv_, msg::kArchiveNoFileName);
    // Before the first file is opened `content_path_` is empty, which cannot match here because
    // empty paths are refused above.
    if (path.view() == content_path_.view()) return kOk;
    if (content_.open(path.c_str(), OpenMode::kRead) != kOk) {
      return ReportFailure(gsv_, msg::kArchiveFileUnreadable, path);
    }
    content_path_ = path;
    return kOk;
  }

  StatusCode append(std::int32_t position, std::int32_t size) {
    piece_.resize(size);
    if (!content_.read_exactly(piece_, position)) return ReportFailure(gsv_, msg::kArchiveReadFailed, size);
    const std::int32_t written = QCT_write(gsv_, archive_.get(), length_, size, piece_.data());
    // A negative answer is reported as 0 bytes written.
    if (written != size) return ReportFailure(gsv_, msg::kArchiveWriteFailed, std::max(written, 0));
    length_ += size;
    return kOk;
  }

  StatusCode point(RecNo row, const char* file, std::int32_t offset, std::int32_t size) {
    ZUM_TRY(QDBF_write_string(gsv_, copy_.target, name_field_, row, file));
    ZUM_TRY(QDBF_set_int(gsv_, copy_.target, offset_field_, row, offset));
    return QDBF_set_int(gsv_, copy_.target, size_field_, row, size);
  }

  GlobalState* gsv_;
  const ColumnCopy& copy_;
  FieldId size_field_ = kNoField;
  FieldId offset_field_ = kNoField;
  FieldId name_field_ = kNoField;
  ScopedChannel archive_;
  std::string name_;
  std::int32_t length_ = 0;
  ScopedChannel content_;  // Consecutive documents often lie in one file.
  PathBuffer content_path_;
  std::vector<std::uint8_t> piece_;
};

}  // namespace

StatusCode ArchiveColumn(GlobalState* gsv, const ColumnCopy& copy) {
  return Archiver(gsv, copy).run() == kOk ? kOk : ReportFailure(gsv, msg::kArchiveFailed);
}

}  // namespace zum
