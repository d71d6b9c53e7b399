/*
 * Merges several word indexes or word lists into one target table. `WordMerge` opens the target
 * and adds the sources one by one, giving each the document numbers and remap rows that follow
 * those of the sources before it. `NameWalk` then runs through the sorted words of all sources at
 * once, and each distinct word gets the next target row, where its joined values are written.
 * Clusters, samples, word counts and zones follow in separate steps, each as far as `parts_` still
 * has it.
 */
#include "engine/word_merge/word_merge.h"

#include <algorithm>
#include <array>
#include <deque>
#include <vector>

#include "core/base/bytes.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "engine/partition/index_header.h"
#include "engine/postings/access.h"
#include "engine/postings/cursor.h"
#include "engine/postings/writing.h"
#include "engine/word_merge/cluster_merge.h"
#include "engine/word_merge/clusters.h"
#include "engine/word_merge/list_join.h"
#include "engine/word_merge/maintenance.h"
#include "engine/word_merge/row_remap.h"
#include "engine/words/samples.h"
#include "messages/merge_progress.h"
#include "messages/merging.h"
#include "messages/word_index.h"
#include "storage/database/database.h"
#include "storage/database/field_index.h"
#include "storage/database/fields.h"
#include "storage/database/maintenance.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

constexpr std::size_t kMaxHolders = 255;
constexpr RecNo kRowsBetweenYields = 32;
constexpr RecNo kRowsBetweenReports = 250;
constexpr RecNo kRowsBetweenLoudReports = 20 * kRowsBetweenReports;

constexpr IndexParts kPartsByDocument = IndexPart::kPostings | IndexPart::kZones | IndexPart::kWordCounts;
constexpr IndexParts kPartsWithLists = IndexPart::kPostings | IndexPart::kZones;

/// What `MrgZoneSetup` answers for a table without zones.
constexpr StatusCode kNoZones = 1;

/// A source, and where the merge stands in it.
struct MrgInput {
  explicit MrgInput(GlobalState* gsv) : table(gsv) {}

  ScopedQdb table;
  FieldId names = kNoField;  ///< Its words, and later its zones.
  std::int32_t rows = 0;
  FwAccess access;  ///< Has the current row, and the number of the source's first document.
  std::uint16_t documents = 0;
  // The text of the current row, which `NameWalk` hands out; it is overwritten when the walk moves
  // this source on.
  std::array<char, kFwWordBytes> name{};
  std::array<FieldId, kClusterKinds.size()> clusters = {kNoField, kNoField, kNoField};
  std::uint32_t remap_slice = 0;  ///< Where its rows start in the row remap.
};

// Called at each 250th row: rows 0, 5000 and 10000 are reported at the info level, those between
// at the verbose one.
MessageLevel ProgressLevel(RecNo row) {
  return row % kRowsBetweenLoudReports == 0 ? MessageLevel::kInfo : MessageLevel::kVerbose;
}

/// Runs through the sorted names of all sources, and tells for each which sources hold it.
class NameWalk {
 public:
  NameWalk(GlobalState* gsv, std::deque<MrgInput>* sources) : gsv_(gsv), sources_(*sources) {}

  StatusCode start() {
    for (std::uint32_t source = 0; source < sources_.size(); ++source)
      ZUM_TRY(read(source, 0));
    return kOk;
  }

  /// `kEnd` after the last name.
  StatusCode next() {
    // The holders of the last name move on only now, so that `name()` and each holder's
    // `access.row` stay good while the caller writes that name's values.
    for (const std::uint32_t source : holders_)
      ZUM_TRY(read(source, sources_[source].access.row + 1));
    holders_.clear();
    if (waiting_.empty()) return kEnd;
    // With ant and cat in source 0, and bee and cat in source 1, the walk gives ant held by 0, bee
    // by 1, and cat by 0 and 1. The loop reads no further names, so a source has one entry at most
    // in the heap and is not a holder twice.
    const OrderedWord least = waiting_.front();
    do {
      holders_.push_back(waiting_.front().item);
      std::pop_heap(waiting_.begin(), waiting_.end(), ComesLater{gsv_});
      waiting_.pop_back();
    } while (!waiting_.empty() && CompareWords(gsv_, waiting_.front(), least) == 0);
    return kOk;
  }

  const char* name() const { return sources_[holders_.front()].name.data(); }
  /// In the order of the sources.
  std::span<const std::uint32_t> holders() const { return holders_; }

 private:
  // The standard heap keeps its greatest element in front, so the comparison is turned round to
  // bring up the least word. Equal words come up in the order of their sources, which is also the
  // order of their documents, as a join requires.
  struct ComesLater {
    bool operator()(const OrderedWord& a, const OrderedWord& b) const {
      const int order = CompareWords(gsv, a, b);
      return order != 0 ? order > 0 : a.item > b.item;
    }
    GlobalState* gsv;
  };

  StatusCode read(std::uint32_t index, RecNo row) {
    MrgInput& source = sources_[index];
    // Set even past the last row; such a source gets no new entry in the heap and drops out of the
    // walk.
    source.access.row = row;
    if (row >= source.rows) return kOk;
    if (QDBF_get_text(gsv_, source.table.get(), source.names, row, source.name.data(), kFwWordBytes) != kOk) {
      return kFailed;
    }
    waiting_.push_back(OrderedWordOf(gsv_, source.name.data(), index));
    std::push_heap(waiting_.begin(), waiting_.end(), ComesLater{gsv_});
    return kOk;
  }

  GlobalState* gsv_;
  std::deque<MrgInput>& sources_;
  std::vector<OrderedWord> waiting_;
  std::vector<std::uint32_t> holders_;
};

class WordMerge {
 public:
  // A part named in both `options` and `options_off` is left out.
  WordMerge(GlobalState* gsv, const MrgArgs& args)
      : gsv_(gsv),
        args_(args),
        word_column_(args.word_column != nullptr ? args.word_column : kFwWordField),
        parts_(args.options.without(args.options_off)),
        opened_target_(gsv),
        target_(args.target),
        remap_(gsv) {}

  // Closes or flushes the target even after a failed merge, and fails if either step did. A table
  // that the caller passed in is flushed and left open.
  StatusCode run() {
    if (open_target() != kOk) {
      const char* path = args_.target != nullptr ? QDB_path(gsv_, args_.target) : args_.target_path;
      return ReportFailure(gsv_, msg::kWordMergeTargetUnusable, path);
    }
    const StatusCode merged = merge();
    const StatusCode written = opened_target_ ? opened_target_.close() : QDB_flush(gsv_, target_);
    if (merged != kOk || written != kOk) return kFailed;
    // Sources go only after both the merge and the final write of the target have succeeded.
    // `release` hands each table over, so that its holder does not close it again.
    if (args_.delete_sources) {
      for (MrgInput& source : sources_)
        QDB_delete(gsv_, source.table.release());
    }
    return kOk;
  }

 private:
  // The order matters: the header needs the totals of all sources, the clusters need the remap
  // that the word pass fills, and the zones come last because `MrgZoneSetup` replaces the word
  // column and row count that the clusters still read.
  StatusCode merge() {
    if (args_.empty_target) ZUM_TRY(QDB_empty(gsv_, target_));
    if (parts_.has(kAllClusters)) ZUM_TRY(remap_.open(args_.temporary_directory));
    ZUM_TRY(ForEachSource(gsv_, args_.sources, args_.source_extension, [&](const char* path) { return add(path); }));
    ZUM_TRY(write_header());
    ZUM_TRY(MrgWordPass(words_field_, false));
    ZUM_TRY(write_clusters());
    if (parts_.has(IndexPart::kSamples)) {
      announce(msg::kMergeSampling);
      ZUM_TRY(FwIndexBuild(gsv_, target_, parts_.has(IndexPart::kStemClusters)));
    }
    if (parts_.has(IndexPart::kWordCounts)) ZUM_TRY(join_word_counts());
    return parts_.has(IndexPart::kZones) ? merge_zones() : kOk;
  }

  template <typename Code, typename... Args>
  void announce(Code code, const Args&... args) const {
    if (args_.verbose) MSG_report(gsv_, MessageLevel::kInfo, code, args...);
  }

  bool target_has(const char* column) const { return QDBN_find_field(gsv_, target_, column) >= 0; }

  // The word column is required; a missing column for another part just clears that part, and the
  // later steps pass it over.
  StatusCode open_target() {
    if (target_ == nullptr) {
      ZUM_TRY(opened_target_.open(args_.target_path, kOpenSource | QdbOpenFlag::kUpdate));
      target_ = opened_target_.get();
    }
    words_field_ = QDBN_field_id(gsv_, target_, word_column_);
    if (words_field_ < 0) return kFailed;
    parts_ = WithoutMissingClusters(gsv_, target_, parts_);
    span_field_ = QDBN_find_field(gsv_, target_, kFwSpanField);
    if (span_field_ < 0) parts_.clear(IndexPart::kSpans);
    if (!target_has(kFwDocumentLengthField)) parts_.clear(IndexPart::kWordCounts);
    if (!target_has(kFwZoneField)) parts_.clear(IndexPart::kZones);
    return parts_.has(kPartsWithLists) ? FwOpen(gsv_, &access_, target_, nullptr, FwUse::kWrite) : kOk;
  }

  StatusCode MrgOpenInput(const char* path, MrgInput* source) {
    ZUM_TRY(source->table.open(path, kOpenSource));
    QdbHandle* table = source->table.get();
    source->names = QDBN_field_id(gsv_, table, word_column_);
    if (source->names < 0) return kFailed;
    source->rows = QDBF_count(gsv_, table, source->names);
    for (std::size_t i = 0; i < kClusterKinds.size(); ++i) {
      if (!parts_.has(kClusterKinds[i].part)) continue;
      source->clusters[i] = FwClusterColumn(gsv_, table, source->rows, kClusterKinds[i].column);
      // One source without the column is enough to drop the part for the whole merge, since the
      // merged column would lack that source's words.
      if (source->clusters[i] < 0) parts_.clear(kClusterKinds[i].part);
    }
    if (parts_.has(kPartsWithLists)) ZUM_TRY(FwOpen(gsv_, &source->access, table, nullptr, FwUse::kWrite));
    if (parts_.has(IndexPart::kPostings) && source->access.codec != access_.codec) return kFailed;
    return parts_.has(kPartsByDocument) ? FwDocCountGet(gsv_, table, &source->documents) : kOk;
  }

  StatusCode add(const char* path) {
    MrgInput& source = sources_.emplace_back(gsv_);
    if (MrgOpenInput(path, &source) != kOk) return ReportFailure(gsv_, msg::kWordMergeSourceUnusable, path);
    if (source.rows == 0) MSG_report(gsv_, MessageLevel::kStatus, msg::kWordMergeSourceEmpty, path);
    // Both starts are running totals taken before this source is counted. After a source of 100
    // rows and 30 documents, the next has slice 100 and offset 30, so its document 4 becomes 34.
    source.remap_slice = remapped_rows_;
    remapped_rows_ += static_cast<std::uint32_t>(source.rows);
    source.access.document_offset = static_cast<FwDocument>(documents_);
    source.access.document_count = source.documents;
    documents_ += source.documents;
    // `kFwNoDocument` is no document's number, so a total equal to it still fits: the highest
    // number is one below. Checking after each source also keeps the offset cast in range, as that
    // uses a total which has passed.
    if (documents_ > kFwNoDocument) return ReportFailure(gsv_, msg::kMergeTooManyDocuments, kMaxPartitionDocuments);

    // Values of unequal width cannot be laid end to end, so one source that differs resets the
    // target's field for all words. No postings are written before the last source is added.
    if (source.access.qualify.width != access_.qualify.width) access_.qualify = {};
    if (source.access.location.width != access_.location.width) access_.location = {};
    if (parts_.has(IndexPart::kPostings)) {
      announce(msg::kMergingWordIndex, path, source.rows, source.documents);
    } else {
      announce(msg::kMergingWordList, path, source.rows);
    }
    return kOk;
  }

  StatusCode write_header() {
    if (parts_.has(IndexPart::kPostings)) ZUM_TRY(FwDocCountSet(gsv_, target_, static_cast<std::uint16_t>(documents_)));
    if (parts_.has(IndexPart::kPostings | IndexPart::kSpans)) {
      ZUM_TRY(FwDddStampSet(gsv_, target_, args_.ddd_stamp));
      ZUM_TRY(FwDidStampSet(gsv_, target_, args_.did_stamp));
    }
    if (sources_.size() < 2 || !target_has(kFwPartitionNumberField)) parts_.clear(IndexPart::kSpans);
    const std::size_t tags = parts_.has(IndexPart::kSpans) ? std::min(sources_.size(), kFwMaxSpannedPartitions) : 0;
    for (std::size_t row = 0; row < tags; ++row) {
      // The number is taken from the file's name, so a stem of 12 gives 12. Row 0 stands for
      // source 0, which `MrgWordSpan` counts as 1.
      const std::int32_t number = STR_atoi(IO_stem(QDB_path(gsv_, sources_[row].table.get())));
      ZUM_TRY(QDBN_set_int(gsv_, target_, kFwPartitionNumberField, static_cast<RecNo>(row), number));
    }
    return kOk;
  }

  /// Merges the sources' current name columns into `field`.
  StatusCode MrgWordPass(FieldId field, bool zones) {
    NameWalk walk(gsv_, &sources_);
    ZUM_TRY(walk.start());
    cursor_.zone = zones;
    // The counter is the target row: each distinct name takes the next one, and its values go to
    // that same row.
    for (RecNo row = 0;; ++row) {
      if (const StatusCode status = walk.next(); status != kOk) {
        merged_rows_ = row;
        return status == kEnd ? kOk : status;
      }
      if (args_.verbose && row % kRowsBetweenReports == 0) {
        MSG_report(gsv_, ProgressLevel(row), msg::kMergedWords, row + 1, walk.name());
      }
      if (row % kRowsBetweenYields == 0) ZUM_TRY(LetTasksRun(gsv_));
      ZUM_TRY(zones ? MrgWordPostings(walk, row) : write_word_values(walk, row));
      ZUM_TRY(QDBF_write_string(gsv_, target_, field, row, walk.name()));
    }
  }

  StatusCode write_word_values(const NameWalk& walk, RecNo row) {
    if (parts_.has(kAllClusters)) ZUM_TRY(remap(walk, row));
    if (parts_.has(IndexPart::kPostings)) ZUM_TRY(MrgWordPostings(walk, row));
    return parts_.has(IndexPart::kSpans) ? MrgWordSpan(walk, row) : kOk;
  }

  /// Tells the row remap where the word of each source that holds it went.
  StatusCode remap(const NameWalk& walk, RecNo row) {
    for (const std::uint32_t index : walk.holders()) {
      const MrgInput& source = sources_[index];
      // The walk moves a source one row at a time, so a slice's rows arrive without gaps and fill
      // its window. If bee and cat are rows 0 and 1 here and went to rows 1 and 2 of the target,
      // the slice holds 1, 2.
      ZUM_TRY(remap_.MrgRemapWrite(source.remap_slice, source.access.row, row));
    }
    return kOk;
  }

  StatusCode MrgWordPostings(const NameWalk& walk, RecNo row) {
    if (walk.holders().size() > kMaxHolders) {
      return ReportFailure(gsv_, msg::kWordMergeTooManyHolders, kMaxHolders + 1, kMaxHolders, walk.name());
    }
    joined_.clear();
    for (const std::uint32_t source : walk.holders())
      joined_.push_back({&sources_[source].access, sources_[source].documents});
    // The joined bytes must keep within both the size asked for and the room of the target's
    // column, which differs between words and zones.
    const std::size_t limit =
        std::min(ListSizeLimit(args_.list_size_limit), cursor_.zone ? access_.zone_list_room : access_.word_list_room);
    if (join_.join(gsv_, access_, cursor_.zone, joined_, limit) == ListJoin::Outcome::kJoined) {
      return join_.write(gsv_, access_, cursor_.zone, row);
    }
    // What a join of the bytes declines is made, checked and reported document by document.
    lists_.clear();
    for (const std::uint32_t source : walk.holders())
      lists_.push_back(&sources_[source].access);
    ZUM_TRY(FwWordConcat(gsv_, access_, &cursor_, lists_, ListSizeLimit(args_.list_size_limit), walk.name()));
    cursor_.row = row;
    const StatusCode written = FwCursorWrite(gsv_, access_, cursor_, row);
    // A long list is not to be held while the next is made.
    FwCursorRelease(&cursor_);
    return written;
  }

  StatusCode MrgWordSpan(const NameWalk& walk, RecNo row) {
    std::array<std::uint8_t, kFwMaxSpannedPartitions * sizeof(FwSpanEntry)> bytes;
    ByteWriter span(bytes);
    for (const std::uint32_t source : walk.holders()) {
      // Sources beyond the limit are left out, which keeps the span within its buffer. A word at
      // row 7 of source 0 and row 4 of source 2 gets an entry for partition 1 with row 7, and one
      // for partition 3 with row 4.
      if (source < kFwMaxSpannedPartitions) span.u32(FwSpanOf(source + 1, sources_[source].access.row));
    }
    return QDBF_write(gsv_, target_, span_field_, row, bytes.data(), static_cast<std::int32_t>(span.written().size()));
  }

  StatusCode write_clusters() {
    constexpr std::array kAnnouncements = {msg::kMergingCaseClusters, msg::kMergingStemClusters,
                                           msg::kMergingSoundClusters};
    if (!parts_.has(kAllClusters)) return kOk;
    // A cluster entry holds a row number together with the mark, so row numbers must stay below
    // it. With exactly `kQdbRunMark` rows the highest is one less and still fits.
    if (merged_rows_ > kQdbRunMark) return ReportFailure(gsv_, msg::kTooManyDistinctWords, kQdbRunMark);
    std::vector<ClusterSource> inputs(sources_.size());
    for (std::size_t i = 0; i < kClusterKinds.size(); ++i) {
      if (!parts_.has(kClusterKinds[i].part)) continue;
      announce(kAnnouncements[i]);
      for (std::size_t index = 0; index < sources_.size(); ++index) {
        const MrgInput& source = sources_[index];
        inputs[index] = {.table = source.table.get(),
                         .words = source.names,
                         .clusters = source.clusters[i],
                         .rows = source.rows,
                         .remap_slice = source.remap_slice};
      }
      ZUM_TRY(MrgClusterPass(gsv_,
                             {.target = target_,
                              .target_words = words_field_,
                              .kind = kClusterKinds[i],
                              .remap = &remap_,
                              .verbose = args_.verbose},
                             inputs));
    }
    return kOk;
  }

  StatusCode join_word_counts() {
    const FieldId to = QDBN_field_id(gsv_, target_, kFwDocumentLengthField);
    for (const MrgInput& source : sources_) {
      QdbHandle* table = source.table.get();
      const FieldId from = QDBN_field_id(gsv_, table, kFwDocumentLengthField);
      if (from < 0) return kFailed;
      const RecNo first = source.access.document_offset;
      const std::int32_t count = std::min<std::int32_t>(QDBF_count(gsv_, table, from), source.documents);
      ZUM_TRY(QDBF_copy(gsv_, target_, to, first, table, from, 0, count));
      // Makes up for a short column: with offset 30, 20 documents and 18 counts, rows 30 to 47 are
      // copied and the column grows to 50 rows, where the next source's counts begin.
      ZUM_TRY(QDBF_grow(gsv_, target_, to, first + source.documents));
    }
    return kOk;
  }

  StatusCode merge_zones() {
    announce(msg::kMergingZones);
    for (MrgInput& source : sources_) {
      // A source without zones takes no part.
      if (MrgZoneSetup(&source) < 0) return kFailed;
    }
    // The same pass as for words, with target rows counted from 0 again. The new walk puts each
    // source back at row 0, while the document offsets stay as they were.
    return MrgWordPass(QDBN_field_id(gsv_, target_, kFwZoneField), true);
  }

  /// Points the input at its zones, from the first on, in place of its words. `kNoZones` leaves it without rows.
  StatusCode MrgZoneSetup(MrgInput* input) const {
    input->names = QDBN_find_field(gsv_, input->table.get(), kFwZoneField);
    // With 0 rows the walk does not queue the source, so it never becomes a holder.
    input->rows = input->names >= 0 ? QDBF_count(gsv_, input->table.get(), input->names) : 0;
    if (input->rows < 0) return kFailed;
    return input->names >= 0 ? kOk : kNoZones;
  }

  GlobalState* gsv_;
  const MrgArgs& args_;
  const char* word_column_;
  IndexParts parts_;

  ScopedQdb opened_target_;
  QdbHandle* target_;
  FieldId words_field_ = kNoField;
  FieldId span_field_ = kNoField;
  FwAccess access_;
  FwCursor cursor_;
  RowRemap remap_;
  std::uint32_t remapped_rows_ = 0;
  RecNo merged_rows_ = 0;  ///< By the pass over the words.
  std::uint32_t documents_ = 0;

  // A deque leaves its elements in place as it grows at the end, so references to a source stay
  // good.
  std::deque<MrgInput> sources_;
  std::vector<const FwAccess*> lists_;
  std::vector<ListJoin::Source> joined_;
  ListJoin join_;
};

}  // namespace

StatusCode MrgRun(GlobalState* gsv, const MrgArgs& args) {
  // When both are given, the open table is used and the path is not opened.
  if (args.target_path == nullptr && args.target == nullptr) return ReportFailure(gsv, msg::kWordMergeNoTarget);
  if (args.sources.empty()) return ReportFailure(gsv, msg::kWordMergeNoSources);
  return WordMerge(gsv, args).run();
}

}  // namespace zum
