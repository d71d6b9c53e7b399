/*
 * Appends the rows of several document tables to one target, column by column. A run picks the
 * target's columns to copy, sets the target's description and stamp, then takes each source in
 * turn: it is verified, its document ids are collected, and its columns are copied to the rows
 * from `documents_` on. Where the target keeps ids, they are written last, when all sources have
 * been seen. The skip bitmap is applied to every source from that source's own row 0. A security
 * copy also empties the variable texts of deleted documents and moves dispatch contents into an
 * archive.
 */
#include "engine/merging/document_merge.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/base/bytes.h"
#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/ranges/bit_vector.h"
#include "core/runtime/message.h"
#include "engine/merging/archive.h"
#include "engine/partition/document_table.h"
#include "engine/partition/partition.h"
#include "engine/word_merge/maintenance.h"
#include "messages/merge_progress.h"
#include "messages/merging.h"
#include "storage/channels/scoped_channel.h"
#include "storage/database/database.h"
#include "storage/database/field_index.h"
#include "storage/database/fields.h"
#include "storage/database/maintenance.h"
#include "storage/database/special_drivers.h"
#include "text/documents/document_table.h"

namespace zum {
namespace {

constexpr std::array kAttributeColumns = {"_AT_TYPE_MAJ", "_AT_TYPE_MIN", "_AT_DOCID",
                                          "_AT_INDEX",    "_AT_BLOB",     "_AT_STREAM"};
constexpr char kDocumentDateField[] = "DOC_DT";
constexpr std::int32_t kDateTextSize = 32;

constexpr QdbType kVariableText = QdbStorageKind::kVariable;
constexpr QdbType kDispatchText = QdbStorageKind::kDispatch;

using Bitmap = std::vector<std::uint8_t>;

/// `bits`, cut or filled up with zeros to `count` bits.
Bitmap BitmapOf(std::span<const std::uint8_t> bits, std::size_t count) {
  Bitmap copy(bits.begin(), bits.end());
  copy.resize(BitArrayBytes(count));
  return copy;
}

/// An archived field is copied itself, and sets the columns that locate its values.
StatusCode MarkArchivedFields(GlobalState* gsv, QdbHandle* table, std::span<std::uint8_t> left_out) {
  for (FieldId field = 0; field < std::ssize(left_out); ++field) {
    if (QDBF_type(gsv, table, field) != kDispatchText) continue;
    FieldId size = kNoField;
    FieldId offset = kNoField;
    FieldId file_name = kNoField;
    ZUM_TRY(QDRV_dsp_fields(gsv, table, field, &size, &offset, &file_name));
    // The field may have been marked by `QDB_mark_derived`, so this has to run after it to take
    // the field back in. Its size, offset and file name go out instead, because `ArchiveColumn`
    // writes them for each row.
    left_out[field] = 0;
    for (const FieldId side : {size, offset, file_name}) {
      if (side != kNoField) left_out[side] = 1;
    }
  }
  return kOk;
}

/// The fields of the target that hold a value of their own for each document.
StatusCode DmrgColumnMap(GlobalState* gsv, QdbHandle* target, const DmrgArgs& args, std::vector<FieldId>* out) {
  std::vector<std::uint8_t> left_out(QDB_field_count(gsv, target));
  QDB_mark_derived(gsv, target, left_out);
  if (args.security_copy) ZUM_TRY(MarkArchivedFields(gsv, target, left_out));
  for (const char* name : kAttributeColumns) {
    const FieldId field = QDBN_find_field(gsv, target, name);
    if (args.skip_attributes && field >= 0) left_out[field] = 1;
  }
  for (FieldId field = 0; field < std::ssize(left_out); ++field) {
    // A field that holds at most one record belongs to the table as a whole, and has no row per
    // document to append.
    if (left_out[field] == 0 && QDBF_max_records(gsv, target, field) != 1) out->push_back(field);
  }
  return out->empty() ? ReportFailure(gsv, msg::kTableMergeNoColumns) : kOk;
}

StatusCode CopyEachRow(const ColumnCopy& copy, FunctionRef<StatusCode(RecNo from, RecNo to)> copy_row) {
  RecNo to = copy.target_start;
  for (RecNo from = 0; from < copy.source_rows; ++from) {
    // `to` moves only for a row that is copied, which leaves no gaps: with row 1 of three skipped
    // and a start of 5, rows 0 and 2 go to 5 and 6.
    if (copy.skip == nullptr || !BitTest(copy.skip, from)) ZUM_TRY(copy_row(from, to++));
  }
  return kOk;
}

// Goes through the text form, in a buffer of `kDateTextSize` bytes, rather than copying the stored
// value. `copy_column` picks this when attributes are skipped outside a security copy.
StatusCode CopyDatesAsText(GlobalState* gsv, const ColumnCopy& copy) {
  return CopyEachRow(copy, [&](RecNo from, RecNo to) {
    std::array<char, kDateTextSize> text;
    ZUM_TRY(QDBF_get_text(gsv, copy.source, copy.source_field, from, text.data(), kDateTextSize));
    return QDBF_set_text(gsv, copy.target, copy.target_field, to, text.data()) >= 0 ? kOk : kFailed;
  });
}

// `copy.deleted` must not be null here; `copy_column` sets it for each copy. A deleted document
// still gets its row, with an empty text, so that this column stays in step with the others.
StatusCode CopyTextsOfLiveDocuments(GlobalState* gsv, const ColumnCopy& copy) {
  return CopyEachRow(copy, [&](RecNo from, RecNo to) {
    if (BitTest(copy.deleted, from)) return QDBF_write_string(gsv, copy.target, copy.target_field, to, "");
    return QDBF_copy(gsv, copy.target, copy.target_field, to, copy.source, copy.source_field, from, from + 1);
  });
}

// One run over one target. `documents_` is the target row at which the next source starts, and
// `args` is kept by reference, so it has to outlive the object.
class DocumentMerge {
 public:
  DocumentMerge(GlobalState* gsv, const DmrgArgs& args, QdbHandle* target)
      : gsv_(gsv), args_(args), target_(target), has_ids_(QDBN_find_field(gsv, target, kDocIdRunsField) >= 0) {}

  StatusCode run() {
    ZUM_TRY(DmrgColumnMap(gsv_, target_, args_, &columns_));
    ZUM_TRY(DddPartDescWrite(gsv_, target_));
    ZUM_TRY(DddStampSet(gsv_, target_, args_.ddd_stamp));
    ZUM_TRY(args_.maintain_indexes ? append_sources() : append_sources_and_index());
    return has_ids_ ? DocIdRunsWrite(gsv_, target_, kDocIdRunsField, 0, ids_) : kOk;
  }

 private:
  StatusCode append_sources_and_index() {
    QDB_set_flag(gsv_, target_, QdbOpenFlag::kDeferIndexes, true);
    const ScopeGuard end_deferral([&] { QDB_set_flag(gsv_, target_, QdbOpenFlag::kDeferIndexes, false); });
    ZUM_TRY(append_sources());
    // The rebuild runs while the flag is still set: the guard clears it only after the return
    // value is known, and on the failing ways out too.
    return QINDEX_rebuild_stale(gsv_, target_);
  }

  StatusCode append_sources() {
    for (QdbHandle* source : args_.source_tables)
      ZUM_TRY(append(source));
    // Open tables take precedence: paths are read only when none are given. Each path's table is
    // open just while it is appended.
    if (!args_.source_tables.empty()) return kOk;
    return ForEachSource(gsv_, args_.sources, args_.source_extension, [&](const char* path) {
      ScopedQdb source(gsv_);
      if (source.open(path, kOpenSource) != kOk) return ReportFailure(gsv_, msg::kTableMergeSourceUnusable, path);
      return append(source.get());
    });
  }

  StatusCode append(QdbHandle* source) {
    const char* path = QDB_path(gsv_, source);
    // Whoever installs the result makes the marker again, and minds a failure then.
    if (args_.mark_sources) static_cast<void>(DmrgMarkerCreate(gsv_, path));
    if (args_.verbose) MSG_report(gsv_, MessageLevel::kStatus, msg::kMergingDocumentTable, path);
    // The merged table would hand the damage on where no check could tell it any more.
    ZUM_TRY(DddVerify(gsv_, source));
    // Ids come before rows, so a source whose ids are missing or too many fails without adding a
    // row.
    if (has_ids_) ZUM_TRY(append_ids(source));
    return DmrgCopySource(source);
  }

  // Rows past the end of the bitmap are kept: with 2 bytes, rows 0 to 15 are looked up and row 16
  // is not skipped.
  bool is_skipped(std::size_t row) const { return row / 8 < args_.skip.size() && BitTest(args_.skip.data(), row); }

  /// The documents that are left out take their ids with them, so that the others keep theirs.
  StatusCode append_ids(QdbHandle* source) {
    const std::int32_t size = QDBN_size(gsv_, source, kDocIdRunsField, 0);
    if (size < 0) return kFailed;
    if (size == 0) return ReportFailure(gsv_, msg::kTableMergeNoIds, QDB_path(gsv_, source));
    DocIdRuns runs;
    ZUM_TRY(DocIdRunsRead(gsv_, source, kDocIdRunsField, 0, &runs));
    std::size_t row = 0;
    for (const DocIdRun& run : runs) {
      // This check keeps `row` at 65535 or less, so the subtraction cannot wrap. At row 65000
      // there is room for 535 more, and a run of 600 is refused before its loop starts.
      if (run.count > UINT16_MAX - row) return ReportFailure(gsv_, msg::kTableMergeNoIds, QDB_path(gsv_, source));
      for (std::uint32_t i = 0; i < run.count; ++i) {
        if (!is_skipped(row++)) append_id(run.first + i);
      }
    }
    return kOk;
  }

  void append_id(std::uint32_t id) {
    // Ids 5, 6 and 8 become a run of two from 5 and a run of one from 8. A run may also go on from
    // one source into the next.
    if (ids_.empty() || ids_.back().first + ids_.back().count != id) ids_.push_back({.first = id});
    ++ids_.back().count;
  }

  StatusCode DmrgCopySource(QdbHandle* source) {
    std::uint16_t count = 0;
    ZUM_TRY(DlstDocCount(gsv_, source, &count));
    HeapPtr<std::uint8_t> deleted_bits;
    if (args_.security_copy && count > 0) ZUM_TRY(DddDeletedBitmap(gsv_, source, count, &deleted_bits));
    const std::span<const std::uint8_t> deleted(deleted_bits.get(), deleted_bits ? BitArrayBytes(count) : 0);

    for (const FieldId column : columns_) {
      ZUM_TRY(copy_column(source, column, deleted));
      ZUM_TRY(LetTasksRun(gsv_));
    }
    // Advanced after the last column, since each column of this source has to start at the same
    // target row.
    documents_ += kept_of(count);
    return kOk;
  }

  std::int32_t kept_of(std::int32_t rows) const {
    return rows - static_cast<std::int32_t>(BIT_count(BitmapOf(args_.skip, rows).data(), rows));
  }

  StatusCode copy_column(QdbHandle* source, FieldId column, std::span<const std::uint8_t> deleted_documents) {
    const char* name = QDBF_name(gsv_, target_, column);
    // Fields are matched by name, so their numbers may differ between the two tables.
    const FieldId from = QDBN_find_field(gsv_, source, name);
    if (from < 0) return ReportFailure(gsv_, msg::kTableMergeColumnMissing, name, QDB_path(gsv_, source));
    const std::int32_t rows = QDBF_count(gsv_, source, from);
    // An empty column is no failure. Its missing values are filled with blanks if a later source
    // has values to put behind them.
    if (rows <= 0) return rows == 0 ? kOk : kFailed;
    if (documents_ + kept_of(rows) > std::int32_t{kMaxPartitionDocuments}) {
      return ReportFailure(gsv_, msg::kMergeTooManyDocuments, kMaxPartitionDocuments);
    }

    const Bitmap skip = BitmapOf(args_.skip, rows);
    const Bitmap deleted = BitmapOf(deleted_documents, rows);
    const ColumnCopy copy = {.target = target_,
                             .target_field = column,
                             .target_start = documents_,
                             .source = source,
                             .source_field = from,
                             .source_rows = rows,
                             .skip = args_.skip.empty() ? nullptr : skip.data(),
                             .deleted = deleted.data()};
    const QdbType type = QDBF_type(gsv_, source, from);
    if (args_.security_copy && type == kDispatchText) return ArchiveColumn(gsv_, copy);

    // An earlier source may have had fewer values than documents.
    ZUM_TRY(QDBF_grow_blank(gsv_, target_, column, documents_));
    if (args_.security_copy && type == kVariableText) return CopyTextsOfLiveDocuments(gsv_, copy);
    if (!args_.security_copy && args_.skip_attributes && Stricmp(gsv_, name, kDocumentDateField) == 0) {
      return CopyDatesAsText(gsv_, copy);
    }
    return QDBF_copy(gsv_, target_, column, documents_, source, from, 0, rows, copy.skip);
  }

  GlobalState* gsv_;
  const DmrgArgs& args_;
  QdbHandle* target_;
  bool has_ids_;
  std::vector<FieldId> columns_;
  std::int32_t documents_ = 0;
  DocIdRuns ids_;
};

}  // namespace

StatusCode DmrgRun(GlobalState* gsv, const DmrgArgs& args) {
  if (args.target_path == nullptr && args.target == nullptr) return ReportFailure(gsv, msg::kTableMergeNoTarget);
  if (args.sources.empty() && args.source_tables.empty()) return ReportFailure(gsv, msg::kTableMergeNoSources);
  if (args.target != nullptr) {
    const StatusCode merged = DocumentMerge(gsv, args, args.target).run();
    // The flush is made even after a failed merge, and the table is neither closed nor deleted, as
    // it is the caller's.
    return QDB_flush(gsv, args.target) == kOk && merged == kOk ? kOk : kFailed;
  }

  ScopedQdb target(gsv);
  if (target.open(args.target_path, kOpenSource | QdbOpenFlag::kUpdate) != kOk) {
    return ReportFailure(gsv, msg::kTableMergeTargetUnusable, args.target_path);
  }
  if (DocumentMerge(gsv, args, target.get()).run() == kOk) return target.close() == kOk ? kOk : kFailed;
  // A table opened here is deleted when its merge fails; `release` gives it up first, so that
  // `target` no longer owns it.
  QDB_delete(gsv, target.release());
  return kFailed;
}

// Creates the file and closes it flushed without writing to it. A failure at any step is returned,
// and no message is reported here.
StatusCode DmrgMarkerCreate(GlobalState* gsv, const char* path) {
  PathBuffer marker;
  ScopedChannel file(gsv);
  const bool made = PartitionFile(gsv, path, kMergeMarkerExtension, &marker) == kOk &&
                    file.open(marker.c_str(), OpenMode::kCreate) == kOk && file.close(QCT_CTL_FLUSH) == kOk;
  return made ? kOk : kFailed;
}

}  // namespace zum
