/*
 * Builds the topic index of a merged partition by joining the rows of its sources' indexes, so
 * that the topics need not be evaluated again. `TmrgRun` checks the arguments and runs a
 * `TopicIndexMerge`, which opens every source, creates the target, writes its header and then goes
 * through the rows. The order in which the sources are opened fixes where the documents of each
 * one land, so it has to be the order in which the partitions themselves were joined.
 * `kMustRebuild` travels up to `TmrgRun`, which turns to the caller's `rebuild`.
 */
#include "engine/merging/topic_index_merge.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/base/bytes.h"
#include "core/runtime/message.h"
#include "engine/merging/topic_index_build.h"
#include "engine/partition/partition.h"
#include "engine/partition/topic_index.h"
#include "engine/word_merge/maintenance.h"
#include "messages/merge_progress.h"
#include "messages/merging.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/files/file_system.h"
#include "storage/paths/path.h"
#include "topic/sets/set_files.h"
#include "topic/sets/stored_driver.h"

namespace zum {
namespace {

constexpr RecNo kRowsBetweenReports = 150;

/// The answer when the sources' indexes will not do.
constexpr StatusCode kMustRebuild = 1;

// `reader` is opened on `table`, which is declared first and so is destroyed last.
struct Source {
  explicit Source(GlobalState* gsv) : table(gsv) {}

  ScopedQdb table;
  TopicIndexReader reader;
  std::uint32_t documents = 0;
  std::int32_t major_stamp = 0;
  std::int32_t minor_stamp = 0;
  XidRow row;  ///< The one being merged.
};

StatusCode TmrgOpenSource(GlobalState* gsv, const char* path, Source* source) {
  if (!IO_path_exists(path)) return kFailed;
  ZUM_TRY(source->table.open(path, kOpenSource));
  QdbHandle* table = source->table.get();
  ZUM_TRY(QDBN_get_int(gsv, table, kTopicIndexCountField, 0, &source->documents));
  ZUM_TRY(QDBN_get_int(gsv, table, kMajorStampField, 0, &source->major_stamp));
  ZUM_TRY(QDBN_get_int(gsv, table, kMinorStampField, 0, &source->minor_stamp));
  // A source with more than 65535 documents is refused like one that cannot be opened, and
  // `open_source` turns either into `kMustRebuild`.
  return source->documents <= UINT16_MAX ? XidReaderOpen(gsv, &source->reader, table) : kFailed;
}

class TopicIndexMerge {
 public:
  // Keeps a reference to `args`, which must outlive the object.
  TopicIndexMerge(GlobalState* gsv, const TmrgArgs& args) : gsv_(gsv), args_(args) {}

  /// May answer `kMustRebuild`.
  StatusCode run() {
    ZUM_TRY(ForEachSource(gsv_, args_.sources, kDddExtension, [&](const char* path) { return open_source(path); }));
    // Reached when the names given expand to no partition, which the check for an empty list in
    // `TmrgRun` cannot see.
    if (sources_.empty()) return ReportError(gsv_, msg::kTopicMergeNoSources);
    ScopedQdb target(gsv_);
    ZUM_TRY(SidCreate(gsv_, args_.collection, args_.topic_set, args_.target_path, args_.style_base, target.out()));
    // `SidCreate` has reported the reason by now. A merge goes on without a topic index, so this
    // counts as success.
    if (!target) return kOk;
    // The target is kept only if the header and all rows were written. Otherwise it is deleted, as
    // a search could not tell a half-filled index from a whole one, and the answer is a plain
    // failure that starts no rebuild.
    if (TmrgHeader(target.get()) == kOk && merge_rows(target.get()) == kOk) return target.close();
    QDB_delete(gsv_, target.release());
    return kFailed;
  }

 private:
  StatusCode open_source(const char* partition) {
    PathBuffer path;
    ZUM_TRY(SidPath(gsv_, args_.collection, args_.topic_set, partition, &path));
    // Opened in place: a deque does not move its elements when it grows at the end, so `Source`
    // need not be movable.
    Source& source = sources_.emplace_back(gsv_);
    if (TmrgOpenSource(gsv_, path.c_str(), &source) != kOk) return kMustRebuild;
    // The first source is compared with itself and passes; each later one has to carry the same
    // stamps, which `TmrgHeader` then takes from the first.
    if (source.major_stamp != sources_.front().major_stamp || source.minor_stamp != sources_.front().minor_stamp) {
      return ReportFailure(gsv_, msg::kTopicMergeStampsDiffer, path);
    }
    documents_ += source.documents;
    // The source with the most records decides how many rows are visited.
    rows_ = std::max(rows_, source.reader.record_count);
    MSG_report(gsv_, MessageLevel::kStatus, msg::kMergingTopicIndex, path, source.documents);
    return kOk;
  }

  StatusCode TmrgHeader(QdbHandle* target) {
    const std::string name(IO_stem(args_.target_path));
    ZUM_TRY(QDBN_set_int(gsv_, target, kTopicIndexCountField, 0, static_cast<std::int32_t>(documents_)));
    ZUM_TRY(QDBN_write_string(gsv_, target, kTopicIndexNameField, 0, name.c_str()));
    ZUM_TRY(QDBN_set_int(gsv_, target, kMajorStampField, 0, sources_.front().major_stamp));
    ZUM_TRY(QDBN_set_int(gsv_, target, kMinorStampField, 0, sources_.front().minor_stamp));
    return QDBN_set_int(gsv_, target, kDidStampField, 0, static_cast<std::int32_t>(args_.did_stamp));
  }

  StatusCode merge_rows(QdbHandle* target) {
    TopicIndexReader writer;
    ZUM_TRY(XidReaderOpen(gsv_, &writer, target));
    MSG_report(gsv_, MessageLevel::kStatus, msg::kMergingTopicRows, rows_);
    for (RecNo row = 0; row < rows_; ++row) {
      if (row % kRowsBetweenReports == 0) MSG_report(gsv_, MessageLevel::kStatus, msg::kMergedTopicRows, row, rows_);
      // `common_form` compares the rows of all sources, so each must be read before it is asked.
      for (Source& source : sources_)
        ZUM_TRY(XidRowInfo(gsv_, source.reader, row, &source.row));
      if (const std::optional<XidForm> form = common_form()) ZUM_TRY(merge_row(&writer, row, *form));
    }
    return kOk;
  }

  /// Nothing unless every source has evaluated the same topic in the same way. A row that is left out costs time in a
  /// search; one that lacked a source's documents would lose them.
  std::optional<XidForm> common_form() const {
    const std::int16_t stamp = sources_.front().row.stamp;
    std::optional<XidForm> form;
    for (const Source& source : sources_) {
      if (stamp == 0 || !source.row.written || source.row.stamp != stamp) return std::nullopt;
      // An empty row goes with either form, so it does not decide which one is used. If all are
      // empty, the row is written as bits with none set.
      if (source.row.empty) continue;
      if (form.has_value() && form != source.row.form) return std::nullopt;
      form = source.row.form;
    }
    return form.value_or(XidForm::kBits);
  }

  StatusCode merge_row(TopicIndexReader* writer, RecNo row, XidForm form) {
    const bool bits = form == XidForm::kBits;
    // Bits take one bit for each document, the other form one byte. All start at zero, so the loop
    // below only has to set bits and never clears one.
    merged_.assign(bits ? BitArrayBytes(documents_) : documents_, 0);
    std::size_t offset = 0;
    for (const Source& source : sources_) {
      part_.resize(bits ? BitArrayBytes(source.documents) : source.documents);
      ZUM_TRY(XidRowRead(gsv_, source.reader, row, source.row, part_));
      // With sources of 10 and 5 documents, document 2 of the second becomes 10 + 2 = 12. Bits go
      // one at a time because an offset such as 10 is not at the start of a byte.
      for (std::size_t document = 0; document < source.documents; ++document) {
        if (!bits) merged_[offset + document] = part_[document];
        if (bits && BitTest(part_.data(), document)) BitSet(merged_.data(), offset + document);
      }
      offset += source.documents;
    }
    return XidRowWrite(gsv_, writer, row, sources_.front().row.stamp, {.form = form, .bytes = merged_});
  }

  GlobalState* gsv_;
  const TmrgArgs& args_;
  std::deque<Source> sources_;
  std::uint32_t documents_ = 0;
  std::int32_t rows_ = 0;
  std::vector<std::uint8_t> part_;
  std::vector<std::uint8_t> merged_;
};

}  // namespace

StatusCode TmrgRun(GlobalState* gsv, const TmrgArgs& args) {
  if (args.topic_set == nullptr) return ReportError(gsv, msg::kTopicMergeNoTopicSet);
  if (args.target_path == nullptr) return ReportError(gsv, msg::kTopicMergeNoTarget);
  if (args.sources.empty()) return ReportError(gsv, msg::kTopicMergeNoSources);

  // Once documents have new numbers, adding an offset no longer finds their places, so the sources
  // are not even opened.
  const StatusCode merged = args.packed ? kMustRebuild : TopicIndexMerge(gsv, args).run();
  if (merged != kMustRebuild) return merged;
  // Without a `rebuild` the target has no index, and that is a success.
  if (args.rebuild == nullptr) return kOk;
  return args.rebuild(gsv, args.collection, args.target_path) == kOk ? kOk : kTmrgRebuildFailed;
}

}  // namespace zum
