/*
 * Runs a collection's maintenance at once, in the caller's thread of control. AdmnOptimize
 * switches the service mode, refreshes the partitions, lets RunMaintenance do the work and, if
 * asked, hands over to MakeReadOnly at the end. The settings for the run are written into the live
 * collection, so scope guards put the former ones back on each way out. The `optimizing` flag
 * keeps a second run from starting in between.
 */
#include "collection/administration/optimizing.h"

#include <utility>

#include "collection/administration/read_only.h"
#include "collection/handles/root.h"
#include "collection/partitions/descriptor.h"
#include "collection/service/service.h"
#include "collection/service/service_mode.h"
#include "collection/work/executors.h"
#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "engine/partition/pruning.h"
#include "messages/collection_files.h"
#include "messages/collections.h"
#include "storage/channels/channel_utilities.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "zum/administration.h"

namespace zum {
namespace {

constexpr ServiceMode kOptimizingService =
    Service::kOptimize | Service::kAssists | Service::kHousekeeping | Service::kDelete | Service::kRepair;

// Changes the live policy, which RunMaintenance has saved beforehand. What no option asks for
// keeps the value of the collection's own policy, apart from the work interval.
void Tune(PolicyMode* mode, std::uint16_t options) {
  constexpr std::uint16_t kFullGoalDocuments = 64000;
  constexpr std::uint32_t kShortIntervalSeconds = 30;
  mode->work_interval = 1;
  if ((options & ZUM_OPTIMIZE_MERGE) != 0) {
    mode->merge_parts = mode->merge_fully = mode->defragment_parts = true;
    mode->merge_maxdocs = kMaxPartitionDocuments;
    mode->goaldocs = kFullGoalDocuments;
    // Two partitions are already enough for a merge.
    mode->merge_minparts = 2;
  }
  if ((options & ZUM_OPTIMIZE_SQUEEZE) != 0) mode->compress_deleted_docs = true;
  if ((options & ZUM_OPTIMIZE_DEFRAGMENT) != 0) mode->defragment_parts = true;
  if ((options & ZUM_OPTIMIZE_WORD_LIST) != 0) mode->spanning_index = true;
  if ((options & ZUM_OPTIMIZE_CLEAN) != 0) {
    mode->housekeeping_age = 1;
    mode->housekeeping_interval = mode->maintenance_interval = kShortIntervalSeconds;
  }
}

/// Other processes learn of a squeeze by the descriptor's revision, for which old styles have no field.
StatusCode UpgradeDescriptorStyle(GlobalState* gsv, CollectionHandle* collection) {
  ScopedQdb descriptor(gsv);
  ZUM_TRY(descriptor.open(collection->paths.current_descriptor.c_str()));
  // A descriptor that has the field needs no new style.
  if (QDBN_find_field(gsv, descriptor.get(), kPddRevisionField) >= 0) return kOk;
  MSG_report(gsv, MessageLevel::kWarning, msg::kDescriptorStyleOld);
  MSG_report(gsv, MessageLevel::kWarning, msg::kDescriptorStyleUpgraded);

  const char* installation = collection->root->installation != nullptr ? collection->root->installation : "";
  PathBuffer shipped;
  PathBuffer upgraded;
  QdbHandle* style = nullptr;
  // The steps stop at the first failure. The collection's own style handle is replaced only once
  // the copied style has been opened, so until then the old one stays in use.
  if (PathConcat(gsv, {installation, "/style/style.pdd"}, &shipped) != kOk ||
      IdxStylePath(gsv, collection, "pd1", &upgraded) != kOk ||
      QCT_copy_file(gsv, upgraded.c_str(), shipped.c_str()) != kOk ||
      QDB_open_descriptor(gsv, &style, upgraded.c_str()) != kOk) {
    return ReportFailure(gsv, msg::kStylePddUnread, collection->path);
  }
  QDB_close(gsv, std::exchange(collection->style_pdd, style));
  return kOk;
}

StatusCode RunMaintenance(GlobalState* gsv, CollectionHandle* collection, std::uint16_t options) {
  // A squeeze needs the revision field even in a collection of the current version, so both cases
  // go through the upgrade.
  if (collection->state == CollectionState::kOldVersion || (options & ZUM_OPTIMIZE_SQUEEZE) != 0) {
    if (UpgradeDescriptorStyle(gsv, collection) != kOk) return kFailed;
    collection->state = CollectionState::kDirectory;
  }
  PolicyMode* mode = collection->mode;
  // Copies the whole policy and the work_now flag before Tune changes anything. The copy is a
  // value, as the pointer leads to the very record that is about to be altered.
  const ScopeGuard restore([&, values = *mode, work_now = std::exchange(collection->work_now, true)] {
    *mode = values;
    collection->work_now = work_now;
  });
  Tune(mode, options);
  // A batch that fails is queued again for the background work, but the caller asked for it now.
  const std::uint32_t failed = collection->failed_batches.count;
  const StatusCode ran = MultRunNow(gsv, collection);
  if (const auto& batches = collection->failed_batches; batches.count != failed) {
    return ReportFailure(gsv, msg::kOptimizingFailed, std::string(batches.work), batches.number, collection->given_path,
                         batches.count - failed);
  }
  if (ran != kOk || (options & ZUM_OPTIMIZE_CLEAN) == 0) return kOk;

  const DATE work_time = std::exchange(collection->work_time, kEndOfTime);
  const ScopeGuard restore_time([&] { collection->work_time = work_time; });
  // The result is dropped, so a clean-up that fails does not fail an optimizing that has done its
  // work.
  static_cast<void>(Housekeeping(gsv, collection));
  return kOk;
}

}  // namespace

StatusCode AdmnOptimize(GlobalState* gsv, CollectionHandle* collection, std::uint16_t options) {
  // A second run would take the first one's settings for those to restore.
  if (collection->optimizing) return ReportFailure(gsv, msg::kOptimizingAlready, collection->given_path);
  collection->optimizing = true;
  // Remembers the service mode before it is switched below. A collection that is going away by the
  // end does not get its service started again.
  const ScopeGuard restore([&, service = collection->service_mode] {
    collection->optimizing = false;
    if (!collection->going) static_cast<void>(IdxSetService(gsv, collection, service));
  });
  // Cleaning and making read-only do not switch the service mode by themselves. Cleaning together
  // with merging does, because a bit outside the two is then set.
  if ((options & ~(ZUM_OPTIMIZE_CLEAN | ZUM_OPTIMIZE_READ_ONLY)) != 0) {
    ZUM_TRY(IdxSetService(gsv, collection, kOptimizingService));
  }
  // If the refresh fails, the run goes on with the partitions already known.
  static_cast<void>(PddRefresh(gsv, collection));
  // A collection without partitions has nothing to maintain, but can still be made read-only.
  if (!collection->partitions.empty()) ZUM_TRY(RunMaintenance(gsv, collection, options));
  return (options & ZUM_OPTIMIZE_READ_ONLY) != 0 ? MakeReadOnly(gsv, collection) : kOk;
}

}  // namespace zum
