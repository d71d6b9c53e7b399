/*
 * Builds one partition on disk around rows that the caller writes itself. `AddPartitionOpen`
 * creates the document table, the caller fills it through `ddd()`, and `AddPartitionFinish`
 * derives the word and topic indexes from it, closes the tables, packs them if they were made as
 * separate files, and checks the result. Each step relies on the one before, so the first failure
 * ends the sequence. What has been written then stays until `fail` removes it.
 */
#include "collection/work/new_partition.h"

#include <algorithm>
#include <array>

#include "collection/partitions/partition_list.h"
#include "collection/queue/morgue.h"
#include "collection/work/progress.h"
#include "collection/work/topic_indexes.h"
#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/dates/clock.h"
#include "core/runtime/message.h"
#include "engine/partition/document_table.h"
#include "engine/word_merge/maintenance.h"
#include "messages/collection_files.h"
#include "messages/collection_work.h"
#include "messages/collections.h"
#include "storage/database/field_index.h"
#include "storage/database/packing.h"
#include "storage/files/directory.h"
#include "text/documents/document_table.h"

namespace zum {
namespace {

/// Up to so many rows, keeping the fields' indexes current is cheaper than building them at the end.
constexpr std::size_t kFewDocuments = 8;
/// A larger partition is written as separate files, and then packed.
constexpr std::size_t kManyDocuments = 1000;
constexpr std::uint32_t kOccurrencesPerDocument = 3000;

}  // namespace

NewPartition::NewPartition(GlobalState* gsv, CollectionHandle* collection, std::uint32_t number)
    : gsv_(gsv),
      collection_(collection),
      number_(number),
      start_tick_(DT_ticks()),
      path_(PddPartitionPath(gsv, collection, number)),
      ddd_(gsv),
      did_(gsv) {}

// The expected count decides two things before any row exists: how `create_table` lays out the
// files, and whether the field indexes wait. With 8 documents they are kept current row by row,
// with 9 they are deferred until `AddPartitionFinish`.
StatusCode NewPartition::AddPartitionOpen(std::size_t expected_documents) {
  ZUM_TRY(create_table(kDddExtension, expected_documents, &ddd_));
  ZUM_TRY(DddPartDescWrite(gsv_, ddd()));
  ZUM_TRY(DddStampSet(gsv_, ddd(), DT_now(gsv_)));
  QDB_set_flag(gsv_, ddd(), QdbOpenFlag::kDeferIndexes, expected_documents > kFewDocuments);
  return kOk;
}

StatusCode NewPartition::AddPartitionFinish() {
  std::uint16_t documents = 0;
  ZUM_TRY(DlstDocCount(gsv_, ddd(), &documents));
  ZUM_TRY(index_words(documents));
  // Comes before the flag is cleared and before the close, so that indexes deferred while the rows
  // were written are made good while the table is still open.
  ZUM_TRY(QINDEX_rebuild_stale(gsv_, ddd()));
  QDB_set_flag(gsv_, ddd(), QdbOpenFlag::kDeferIndexes, false);
  ZUM_TRY(index_topics(documents));
  ZUM_TRY(ddd_.close());
  ZUM_TRY(did_.close());
  if (separate_files_) ZUM_TRY(pack());

  // Without its topic index, a partition is merely slower to search.
  const StatusCode checked = RvyPartitionCheck(gsv_, collection_, number_);
  if (checked != kOk && checked != kTopicIndexDamaged) return kFailed;
  MSG_report(gsv_, MessageLevel::kStatus, msg::kPartitionBuilt, DT_ticks() - start_tick_, documents, path_);
  return kOk;
}

StatusCode NewPartition::fail() {
  // Nobody reads a partition that no descriptor lists, and what a build left for want of room would keep the disk full.
  static_cast<void>(QDB_delete(gsv_, did_.release()));
  // `release` gives up ownership first, so the destructor has no handle left to close a second
  // time.
  static_cast<void>(QDB_delete(gsv_, ddd_.release()));
  DiscardPartitionFiles(gsv_, collection_, number_);
  return ReportFailure(gsv_, msg::kPartitionNotBuilt, 1, path_);
}

void DiscardPartitionFiles(GlobalState* gsv, const CollectionHandle* collection, std::uint32_t number) {
  static_cast<void>(IO_rm(gsv, (PddPartitionPath(gsv, collection, number) + ".*").c_str(), Remove::kQuiet));
}

StatusCode NewPartition::create_table(const char* extension, std::size_t documents, ScopedQdb* table) {
  const bool separate =
      collection_->mode->defragment_parts && (documents > kManyDocuments || gsv_->debug.has(Debug::kPackNewPartitions));
  // Once set, this stays set, since the two tables are sized by different counts: the document
  // table by the expected one, the word index by the real one. With 1200 expected and 900 written,
  // only the first is separate, yet `pack` must still run.
  separate_files_ = separate_files_ || separate;
  QdbOpenFlags flags = QdbOpenFlag::kSequential;
  // The pack copies separate files into one that it syncs, and those it leaves beside are synced after it.
  flags.set(QdbOpenFlag::kLarge | QdbOpenFlag::kScratch, separate);
  return table->create((path_ + '.' + extension).c_str(), (std::string(kStyleBase) + '.' + extension).c_str(), flags);
}

StatusCode NewPartition::index_words(std::uint16_t documents) {
  ZUM_TRY(create_table(kDidExtension, documents, &did_));
  const PolicyMode& mode = *collection_->mode;
  FwiJob& job = collection_->index_builder;
  job.collection = collection_;
  job.ddd = ddd();
  job.did = did_.get();
  job.temporary_directory = collection_->paths.temp_directory.c_str();
  // 500 documents suggest 1,500,000 occurrences a pass, which the mode's floor may raise and its
  // ceiling lower. The ceiling is applied last and so wins. Even 65,535 documents give
  // 196,605,000, which fits in 32 bits.
  job.occurrences_per_pass =
      std::min(std::max(documents * kOccurrencesPerDocument, mode.instances_floor), mode.instances_ceiling);
  job.progress = TellProgress<ProgressOperation::kAdd>;
  // The job belongs to the collection and outlives this call, while the tables are closed soon
  // after. Clearing the pointers on every way out keeps the job from holding dead handles.
  const ScopeGuard forget_tables([&] { job.ddd = job.did = nullptr; });
  return FwiBuild(gsv_, &job);
}

StatusCode NewPartition::index_topics(std::uint16_t documents) {
  Partition partition{};
  partition.collection = collection_;
  partition.ddd = ddd();
  partition.did = did_.get();
  partition.document_count = documents;
  ZUM_TRY(PrtSetPath(gsv_, &partition, path_));
  const ScopeGuard forget([&] { PrtForgetPath(gsv_, &partition); });
  const StatusCode built = BuildTopicIndex(gsv_, &partition);
  // The topic index is closed even when building it failed, as this local partition is the only
  // holder of `sid`. The other two tables are merely borrowed and stay open for
  // `AddPartitionFinish` to close.
  return QDB_close(gsv_, partition.sid) == kOk ? built : kFailed;
}

StatusCode NewPartition::pack() const {
  MSG_report(gsv_, MessageLevel::kStatus, msg::kPackingNewPartition);
  for (const char* extension : {kDddExtension, kDidExtension}) {
    ZUM_TRY(LetTasksRun(gsv_));
    ZUM_TRY(QDB_pack(gsv_, (path_ + '.' + extension).c_str()));
  }
  const std::array<const char*, 2> packed = {kDddExtension, kDidExtension};
  return IO_sync_left_beside(gsv_, path_, packed);
}

}  // namespace zum
