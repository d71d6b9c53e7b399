/*
 * Copies the lists of a word index to an empty target under new document numbers, leaving out the
 * documents whose bit is set. PpckRun() checks that both ends are given and runs one IndexPack on
 * them. Its open() fills new_numbers_ from the deletion bits, and both passes of copy_lists(),
 * first words and then zones, renumber through that map. The index is built and stamped once the
 * columns are in place, and the target is flushed only after all of this has succeeded.
 */
#include "engine/merging/index_pack.h"

#include <algorithm>
#include <array>

#include "core/base/bytes.h"
#include "core/ranges/bit_vector.h"
#include "core/runtime/message.h"
#include "engine/partition/index_header.h"
#include "engine/partition/partition.h"
#include "engine/postings/access.h"
#include "engine/postings/cursor.h"
#include "engine/postings/writing.h"
#include "engine/word_merge/clusters.h"
#include "engine/word_merge/maintenance.h"
#include "engine/words/samples.h"
#include "messages/merging.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/database/maintenance.h"

namespace zum {
namespace {

// copy_lists() calls LetTasksRun() before rows 0, 32, 64 and so on, and a failure of that call
// ends the copy.
constexpr RecNo kRowsBetweenYields = 32;

// Serves a single run. The arguments are held by reference and must outlive it, while parts_ is a
// copy of its own that copy_clusters() may narrow.
class IndexPack {
 public:
  IndexPack(GlobalState* gsv, const PpckArgs& args)
      : gsv_(gsv),
        args_(args),
        parts_(args.options.without(args.options_off)),
        source_(gsv),
        new_numbers_(gsv, gsv->root_heap) {}

  StatusCode run() {
    ZUM_TRY(open());
    if (parts_.has(IndexPart::kWordCounts)) ZUM_TRY(copy_word_counts());
    ZUM_TRY(copy_lists(kFwWordField, false));
    ZUM_TRY(copy_clusters());
    if (has(from_, kFwZoneField) && has(from_, kFwZoneDataField)) ZUM_TRY(copy_lists(kFwZoneField, true));
    // Must stay behind copy_clusters(), which clears the stem bit of parts_ when the source has no
    // such column.
    ZUM_TRY(FwIndexBuild(gsv_, to_.did, parts_.has(IndexPart::kStemClusters)));
    ZUM_TRY(FwDddStampSet(gsv_, to_.did, args_.ddd_stamp));
    ZUM_TRY(FwDidStampSet(gsv_, to_.did, args_.did_stamp));
    // The stored count leaves out the deleted documents: 10 documents with 3 bits set give 7. It
    // fits 16 bits, since documents_ itself does.
    const std::uint32_t kept = documents_ - BIT_count(args_.deleted.data(), documents_);
    return FwDocCountSet(gsv_, to_.did, static_cast<std::uint16_t>(kept));
  }

 private:
  bool has(const FwAccess& index, const char* column) const { return QDBN_find_field(gsv_, index.did, column) >= 0; }

  StatusCode open() {
    PathBuffer path;
    ZUM_TRY(PartitionFile(gsv_, args_.source, kDidExtension, &path));
    ZUM_TRY(source_.open(path.c_str(), kOpenSource));
    ZUM_TRY(FwDocCountGet(gsv_, source_.get(), &documents_));
    ZUM_TRY(FwOpen(gsv_, &to_, args_.target, nullptr, FwUse::kWrite));
    ZUM_TRY(FwOpen(gsv_, &from_, source_.get(), nullptr, FwUse::kWrite));
    if (from_.codec != to_.codec) return ReportFailure(gsv_, msg::kWordMergeSourceUnusable, path);
    // BIT_count() and the map go by documents_, so a bitmap with fewer bits than that is refused
    // here. An empty one is refused whatever the count.
    if (args_.deleted.empty() || args_.deleted.size() < BitArrayBytes(documents_)) {
      return ReportFailure(gsv_, msg::kSqueezeNoDeletions, args_.source);
    }
    return FwDeltaMap(gsv_, &new_numbers_, args_.deleted.data(), documents_);
  }

  /// Copies the first `limit` rows of a column that both indexes have.
  StatusCode copy_column(const char* name, std::int32_t limit, const std::uint8_t* skip) {
    const FieldId from = QDBN_field_id(gsv_, from_.did, name);
    const FieldId to = QDBN_field_id(gsv_, to_.did, name);
    if (from < 0 || to < 0) return kFailed;
    // A column that ends before `limit` is copied to its own end: with a limit of 500 and 480
    // rows, 480 are copied.
    return QDBF_copy(gsv_, to_.did, to, 0, from_.did, from, 0, std::min(limit, QDBF_count(gsv_, from_.did, from)),
                     skip);
  }

  StatusCode copy_word_counts() {
    // The rows of this column stand for documents, so the deletion bits can serve as the skip. A
    // source without the column is no failure.
    return has(from_, kFwDocumentLengthField) ? copy_column(kFwDocumentLengthField, documents_, args_.deleted.data())
                                              : kOk;
  }

  StatusCode copy_clusters() {
    const std::int32_t words = QDBN_count(gsv_, from_.did, kFwWordField);
    for (const ClusterKind& kind : kClusterKinds) {
      // A kind that the source lacks is dropped instead of failing the copy, even if the options
      // ask for it.
      if (FwClusterColumn(gsv_, from_.did, words, kind.column) < 0) parts_.clear(kind.part);
      if (parts_.has(kind.part)) ZUM_TRY(copy_column(kind.column, words, nullptr));
    }
    // The columns are copied as they stand, so a damaged one is told here, before it can send the copy's look-ups
    // astray.
    return ClustersCheck(gsv_, from_.did);
  }

  /// The clusters name words by their rows, so only zones may go.
  StatusCode copy_lists(const char* name_column, bool zones) {
    const FieldId from_names = QDBN_field_id(gsv_, from_.did, name_column);
    const FieldId to_names = QDBN_field_id(gsv_, to_.did, name_column);
    if (from_names < 0 || to_names < 0) return kFailed;
    FwCursor cursor;
    cursor.zone = zones;
    std::array<char, kFwWordBytes> name;
    const std::int32_t rows = QDBF_count(gsv_, from_.did, from_names);
    // Counts the target's rows. If the remap answers 4, 0 and 2 for three rows, words are written
    // to rows 0, 1 and 2, but zones to rows 0 and 1 only.
    RecNo written = 0;
    for (from_.row = 0; from_.row < rows; ++from_.row) {
      if (from_.row % kRowsBetweenYields == 0) ZUM_TRY(LetTasksRun(gsv_));
      ZUM_TRY(QDBF_get_text(gsv_, from_.did, from_names, from_.row, name.data(), kFwWordBytes));
      // The cursor carries the renumbered list from here to FwCursorWrite(). Zero means that
      // nothing is left in it, and only a negative answer is a failure.
      const std::int32_t kept = (zones ? FwZoneRemap : FwWordRemap)(gsv_, from_, &cursor, new_numbers_.span());
      if (kept < 0) return kFailed;
      if (kept > 0 || !zones) ZUM_TRY(FwCursorWrite(gsv_, to_, cursor, written++, to_names, name.data()));
    }
    return kOk;
  }

  GlobalState* gsv_;
  const PpckArgs& args_;
  IndexParts parts_;
  ScopedQdb source_;
  FwAccess from_;
  FwAccess to_;
  // Of the source, with the deleted ones included.
  std::uint16_t documents_ = 0;
  HeapVector<FwDocument> new_numbers_;
};

}  // namespace

StatusCode PpckRun(GlobalState* gsv, const PpckArgs& args) {
  if (args.target == nullptr) return ReportFailure(gsv, msg::kWordMergeNoTarget);
  if (args.source == nullptr) return ReportFailure(gsv, msg::kWordMergeNoSources);
  // The temporary ends with the condition, so the source's handle is gone before the target is
  // flushed.
  if (IndexPack(gsv, args).run() == kOk) return QDB_flush(gsv, args.target) == kOk ? kOk : kFailed;
  // The target still belongs to the caller after a failure, and PartitionMerge::write_tables()
  // deletes it then.
  QDB_release_os_handles(gsv, args.target);
  return kFailed;
}

}  // namespace zum
