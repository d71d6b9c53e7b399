/*
 * Writes a new pair of tables, merged from several partitions or copied from one without its
 * deleted documents, and then puts them where the target belongs. PmrgRun() checks the arguments,
 * lets CheckSqueeze() find out whether a squeeze would leave anything, and runs one
 * PartitionMerge. The word table is filled before the document table, with stamps that come from
 * one reading of the clock. A target named like a source is written under a temporary name and
 * swapped in by renaming. Topic indexes, packing and the partition descriptor follow in that
 * order, and all of them work on the target's final name.
 */
#include "engine/merging/partition_merge.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/base/bytes.h"
#include "core/base/scope_guard.h"
#include "core/dates/clock.h"
#include "core/ranges/bit_vector.h"
#include "core/runtime/message.h"
#include "engine/descriptor/descriptor_writer.h"
#include "engine/merging/document_merge.h"
#include "engine/merging/index_pack.h"
#include "engine/partition/partition.h"
#include "engine/word_merge/maintenance.h"
#include "engine/word_merge/word_merge.h"
#include "messages/merge_progress.h"
#include "messages/merging.h"
#include "storage/database/database.h"
#include "storage/database/packing.h"
#include "storage/files/directory.h"
#include "storage/files/file_system.h"
#include "storage/paths/path.h"
#include "storage/paths/temp_names.h"
#include "text/documents/document_table.h"

namespace zum {
namespace {

// There is one such name to a directory, so the next merge in place there discards what the last
// one left under it.
constexpr char kReplacedName[] = "_pmerge_";
constexpr std::array kTableExtensions = {kDddExtension, kDidExtension};

// Passed to the progress notice in rising order. Nothing is notified after 90, though renaming,
// topic indexes, packing and the descriptor are still to come.
constexpr int kPercentBegun = 5;
constexpr int kPercentWordsMerged = 50;
constexpr int kPercentDocumentsMerged = 90;

/// May answer `kPmrgNothingLeft`.
StatusCode CheckSqueeze(GlobalState* gsv, const PmrgArgs& args) {
  PathBuffer path;
  ScopedQdb ddd(gsv);
  std::uint16_t count = 0;
  ZUM_TRY(PartitionFile(gsv, args.sources.front(), kDddExtension, &path));
  ZUM_TRY(ddd.open(path.c_str(), kOpenSource));
  ZUM_TRY(DlstDocCount(gsv, ddd.get(), &count));
  // BIT_count() below looks at `count` bits, so a bitmap that cannot hold them has to be refused
  // first.
  if (args.deleted.empty() || args.deleted.size() < BitArrayBytes(count)) {
    return ReportError(gsv, msg::kSqueezeNoDeletions, args.sources.front());
  }
  // With 12 documents, 12 set bits answer kPmrgNothingLeft and 11 answer kOk. A partition of no
  // documents compares 0 with 0, and so has nothing left either.
  return BIT_count(args.deleted.data(), count) == count ? kPmrgNothingLeft : kOk;
}

StatusCode RenameTable(GlobalState* gsv, std::string_view from, std::string_view to, const char* extension) {
  PathBuffer path;
  PathBuffer name;
  QdbHandle* table = nullptr;
  ZUM_TRY(PartitionFile(gsv, from, extension, &path));
  // Only the base name of `to` is used: renaming "x/p1" to "y/p2" asks for p2 with the extension,
  // and y plays no part.
  ZUM_TRY(PartitionFile(gsv, IO_basename(to), extension, &name));
  ZUM_TRY(QDB_open(gsv, &table, path.c_str()));
  return QDB_rename(gsv, table, name.c_str());
}

/// Renames both tables of a closed partition within its directory, or neither.
StatusCode PmrgRename(GlobalState* gsv, std::string_view from, std::string_view to) {
  ZUM_TRY(RenameTable(gsv, from, to, kDddExtension));
  if (RenameTable(gsv, from, to, kDidExtension) == kOk) return kOk;
  // The first table gets its old name back, so that the pair stays together. The result of this is
  // ignored because the answer is a failure in any case.
  static_cast<void>(RenameTable(gsv, to, from, kDddExtension));
  return kFailed;
}

// Answers nothing, as it clears up after failures or makes room: when the path of one table cannot
// be made, the other is still tried.
void DiscardPartition(GlobalState* gsv, std::string_view partition) {
  for (const char* extension : kTableExtensions) {
    if (PathBuffer path; PartitionFile(gsv, partition, extension, &path) == kOk) DiscardTable(gsv, path.c_str());
  }
}

// Serves one call of PmrgRun(), whose arguments it holds by reference. Whether the merge is in
// place and which stamp it uses are settled in the constructor, so every step sees the same
// answer.
class PartitionMerge {
 public:
  // in_place_ is worked out from sources_ and target_, so both must stay declared before it. Only
  // base names are compared: a source "a/p1" and a target "b/p1" count as in place. A squeeze
  // takes the first source alone, which PmrgRun() has made sure exists.
  PartitionMerge(GlobalState* gsv, const PmrgArgs& args)
      : gsv_(gsv),
        args_(args),
        sources_(args.squeeze ? args.sources.first(1) : args.sources),
        target_(PathWithoutExtension(args.target_path)),
        in_place_(std::any_of(sources_.begin(), sources_.end(),
                              [&](const char* source) { return IO_basename(source) == IO_basename(target_); })),
        ddd_stamp_(DT_now(gsv)) {}

  StatusCode run() {
    ZUM_TRY(choose_name());
    // Once they have replaced a source, the new tables no longer have this name.
    ScopeGuard discard([&] { DiscardPartition(gsv_, name_); });
    ZUM_TRY(write_tables());
    // The later steps use target_, so the swap has to come before them.
    if (in_place_) ZUM_TRY(replace_target());
    if (args_.topic_set != nullptr) ZUM_TRY(merge_topic_indexes());
    if (args_.pack_tables) ZUM_TRY(pack_tables());
    if (args_.descriptor != nullptr) ZUM_TRY(update_descriptor());
    // Until here, every early return discards the tables under name_. When the merge is not in
    // place that is the target's own name, so even a failed descriptor update deletes the new
    // partition.
    discard.dismiss();
    MSG_report(gsv_, MessageLevel::kStatus, msg::kMergeFinished, target_);
    return kOk;
  }

 private:
  // One more than the document table's stamp, so the two differ: 1000 there gives 1001 here. The
  // word index and the topic index both get this value.
  std::uint32_t did_stamp() const { return ddd_stamp_ + 1; }

  void notify(int percent) const {
    if (args_.progress != nullptr) args_.progress(gsv_, args_.collection, percent);
  }

  StatusCode choose_name() {
    if (in_place_) {
      MSG_report(gsv_, MessageLevel::kInfo, msg::kMergingInPlace, IO_basename(target_), kReplacedName);
      // The sources must stay readable under their own names until they have been copied, so the
      // new tables cannot have the target's name yet.
      return IO_tmpname_beside(gsv_, target_, &name_);
    }
    MSG_report(gsv_, MessageLevel::kStatus, msg::kMergingInto, target_);
    return PathAssign(gsv_, target_, &name_);
  }

  StatusCode create_table(const char* extension, ScopedQdb* table) const {
    PathBuffer path;
    PathBuffer descriptor;
    ZUM_TRY(PartitionFile(gsv_, name_, extension, &path));
    // The style has a file for each extension, so the two tables are laid out by different
    // descriptors.
    ZUM_TRY(PartitionFile(gsv_, args_.style_base, extension, &descriptor));
    QdbOpenFlags flags = QdbOpenFlag::kSequential;
    flags.set(QdbOpenFlag::kLarge, args_.pack_tables);
    // The pack copies separate files into one that it syncs, and those it leaves beside are synced after it. In place,
    // though, the tables take the target's name before they are packed, and the partition list names them from then on.
    flags.set(QdbOpenFlag::kScratch, args_.pack_tables && !in_place_);
    return table->create(path.c_str(), descriptor.c_str(), flags);
  }

  StatusCode write_tables() {
    ScopedQdb ddd(gsv_);
    ScopedQdb did(gsv_);
    // Never dismissed, so it runs after a success too, when both tables have been closed by the
    // last lines of this method. A document table that is already closed when closing the word
    // table fails is left to the guard in run().
    const ScopeGuard delete_unfinished([&] {
      QDB_delete(gsv_, ddd.release());
      QDB_delete(gsv_, did.release());
    });
    ZUM_TRY(create_table(kDddExtension, &ddd));
    ZUM_TRY(create_table(kDidExtension, &did));
    notify(kPercentBegun);
    // Only the words need two ways. merge_documents() serves both cases, and is given the deletion
    // bits for a squeeze.
    ZUM_TRY(args_.squeeze ? squeeze_words(did.get()) : merge_words(did.get()));
    ZUM_TRY(LetTasksRun(gsv_));
    notify(kPercentWordsMerged);
    ZUM_TRY(merge_documents(ddd.get()));
    ZUM_TRY(LetTasksRun(gsv_));
    notify(kPercentDocumentsMerged);
    ZUM_TRY(ddd.close());
    return did.close();
  }

  // The options of the merge are not passed on: a squeeze goes by the defaults of PpckArgs, while
  // merge_words() hands over args_.options and args_.options_off.
  StatusCode squeeze_words(QdbHandle* did) const {
    return PpckRun(gsv_, {.source = sources_.front(),
                          .target = did,
                          .did_stamp = did_stamp(),
                          .ddd_stamp = ddd_stamp_,
                          .deleted = args_.deleted});
  }

  StatusCode merge_words(QdbHandle* did) const {
    MSG_report(gsv_, MessageLevel::kStatus, msg::kMergingWordIndexes);
    return MrgRun(gsv_, {.target = did,
                         .sources = sources_,
                         .source_extension = kDidExtension,
                         .temporary_directory = args_.temporary_directory,
                         .verbose = args_.verbose,
                         .list_size_limit = args_.list_size_limit,
                         .ddd_stamp = ddd_stamp_,
                         .did_stamp = did_stamp(),
                         .options = args_.options,
                         .options_off = args_.options_off});
  }

  // The skip bits of a squeeze are the ones squeeze_words() uses, so both tables lose the same
  // documents. Without a squeeze the span is empty and args_.deleted is not looked at.
  StatusCode merge_documents(QdbHandle* ddd) const {
    MSG_report(gsv_, MessageLevel::kStatus, msg::kMergingDocumentTables);
    return DmrgRun(gsv_, {.target = ddd,
                          .sources = sources_,
                          .verbose = args_.verbose,
                          .source_extension = kDddExtension,
                          .ddd_stamp = ddd_stamp_,
                          .mark_sources = args_.mark_sources,
                          .security_copy = args_.security_copy,
                          .maintain_indexes = args_.maintain_indexes,
                          .skip = args_.squeeze ? args_.deleted : std::span<const std::uint8_t>()});
  }

  StatusCode replace_target() const {
    PathBuffer replaced;
    ZUM_TRY(PathConcat(gsv_, {PathDirectoryPart(target_), kReplacedName}, &replaced));
    // Makes the name free for the renaming that follows.
    DiscardPartition(gsv_, replaced);
    ZUM_TRY(PmrgRename(gsv_, target_, replaced));
    // The old tables have already moved aside here. If the new ones cannot take their place, the
    // old ones are named back, and run() discards the new ones under name_.
    if (PmrgRename(gsv_, name_, target_) != kOk) {
      static_cast<void>(PmrgRename(gsv_, replaced, target_));
      return kFailed;
    }
    // The source's marker would now offer the result to the housekeeping.
    PathBuffer marker;
    ZUM_TRY(PartitionFile(gsv_, target_, kMergeMarkerExtension, &marker));
    // Without mark_sources this merge has made no marker, so there is none to remove.
    return args_.mark_sources ? IO_unlink(gsv_, marker.c_str()) : kOk;
  }

  // By now target_ names the finished tables, in place or not.
  StatusCode merge_topic_indexes() const {
    MSG_report(gsv_, MessageLevel::kStatus, msg::kMergingTopicIndexes);
    // In place, the new index would overwrite one that it is made from.
    ZUM_TRY(TmrgRun(gsv_, {.topic_set = args_.topic_set,
                           .target_path = target_.c_str(),
                           .style_base = args_.style_base,
                           .sources = sources_,
                           .did_stamp = did_stamp(),
                           .collection = args_.collection,
                           .rebuild = args_.rebuild,
                           .packed = args_.squeeze || in_place_}));
    return LetTasksRun(gsv_);
  }

  StatusCode pack_tables() const {
    MSG_report(gsv_, MessageLevel::kStatus, msg::kPackingMergedTables);
    for (const char* extension : kTableExtensions) {
      PathBuffer path;
      // Uses target_ and not name_, which no longer names the tables after a merge in place.
      ZUM_TRY(PartitionFile(gsv_, target_, extension, &path));
      ZUM_TRY(QDB_pack(gsv_, path.c_str()));
      ZUM_TRY(LetTasksRun(gsv_));
    }
    return IO_sync_left_beside(gsv_, target_, kTableExtensions);
  }

  // Runs last, so a failure in any earlier step leaves the descriptor as it was. In place, the
  // target is both added and among the sources to remove, and one request carries both.
  StatusCode update_descriptor() const {
    MSG_report(gsv_, MessageLevel::kStatus, msg::kMergeUpdatingList);
    return PrtiRun(gsv_, {.descriptor = args_.descriptor,
                          .add = target_.c_str(),
                          .remove_list = sources_,
                          .verbose = args_.verbose,
                          .numbering_base = args_.numbering_base});
  }

  GlobalState* gsv_;
  const PmrgArgs& args_;
  const std::span<const char* const> sources_;
  const std::string target_;
  const bool in_place_;
  const std::uint32_t ddd_stamp_;
  PathBuffer name_;  // Under which the tables are written.
};

}  // namespace

StatusCode PmrgRun(GlobalState* gsv, const PmrgArgs& args) {
  if (args.sources.empty()) return ReportError(gsv, msg::kPartitionMergeNoSources);
  if (args.target_path == nullptr) return ReportError(gsv, msg::kPartitionMergeNoTarget);
  if (args.style_base == nullptr) return ReportError(gsv, msg::kPartitionMergeNoStyle);
  if (*args.target_path == '\0') return kOk;
  // kPmrgNothingLeft is not kOk, so it goes back to the caller from here, before any table is
  // made.
  if (args.squeeze) ZUM_TRY(CheckSqueeze(gsv, args));
  // Every other status becomes kFailed, so no inner answer can be taken for kPmrgNothingLeft.
  return PartitionMerge(gsv, args).run() == kOk ? kOk : kFailed;
}

}  // namespace zum
