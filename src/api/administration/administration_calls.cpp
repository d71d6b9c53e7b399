// The exported calls that build a collection's word list, and back it up, optimise it and purge it.
#include <algorithm>

#include "api/frame/call_frame.h"
#include "collection/administration/optimizing.h"
#include "collection/handles/session.h"
#include "collection/opening/requests.h"
#include "collection/partitions/descriptor.h"
#include "collection/queue/work_files.h"
#include "collection/service/submission.h"
#include "collection/setup/lifetime.h"
#include "collection/work/backup.h"
#include "collection/work/executors.h"
#include "collection/work/purge.h"
#include "core/base/scope_guard.h"
#include "core/language/character_map.h"
#include "core/runtime/message.h"
#include "messages/collection_work.h"
#include "messages/collections.h"
#include "zum/administration.h"

namespace zum {
namespace {

/// A read-only mode turns background work off, so an optimisation in one would do nothing and answer that it was done;
/// and a purge would empty a collection that may not be changed.
StatusCode CheckWritable(GlobalState* gsv, const CollectionHandle* collection) {
  if (!collection->read_only && !collection->mode->read_only) return kOk;
  return CollRefuse(gsv, collection, msg::kModeIsReadOnly, ZUM_ERROR_READ_ONLY_MODE);
}

/// Ends a call that has tried to queue work.
StatusCode Queued(GlobalState* gsv, CollectionHandle* collection, StatusCode submitted) {
  if (submitted != kOk) return kFailed;
  WakeService(gsv, collection);
  return kOk;
}

StatusCode Assist(GlobalState* gsv, CollectionHandle* collection, const ZumAdminAssistArgs& args) {
  ZUM_TRY(CollCheckUp(gsv, collection));
  if (args.build == ZUM_NO) return kOk;
  if (args.queue == ZUM_YES) return Queued(gsv, collection, TrnSubmitDated(gsv, collection, SubmitType::kWords));
  return PddRefresh(gsv, collection) == kOk ? WordListBuild(gsv, collection) : kFailed;
}

StatusCode Backup(GlobalState* gsv, CollectionHandle* collection, CMap* map, const ZumAdminBackupArgs& args) {
  ZUM_TRY(CollCheckUp(gsv, collection));
  if (args.target == nullptr || *args.target == '\0') return ZUM_ERROR_MISSING_ARGUMENT;
  const ScopedImport target(gsv, map, args.target);
  if (target.failed()) return ZUM_ERROR_OUT_OF_MEMORY;
  const BackupRequest request = {
      .target = target.get(), .create = args.create == ZUM_YES, .replace = args.replace == ZUM_YES};
  if (args.queue == ZUM_RUN_AT_ONCE) return BkpRun(gsv, collection, request);
  return Queued(gsv, collection, BkpSubmit(gsv, collection, request));
}

/// Long enough for every other user of the collection to have looked at it many times.
std::uint32_t DefaultPurgeDelay(const PolicyMode& mode) {
  constexpr std::uint32_t kMsPerIntervalSecond = 20000;
  constexpr std::uint32_t kLongestInterval = 100000;
  return std::min(mode.work_interval, kLongestInterval) * kMsPerIntervalSecond;
}

StatusCode Purge(GlobalState* gsv, CollectionHandle* collection, const ZumAdminPurgeArgs& args) {
  ZUM_TRY(CheckWritable(gsv, collection));
  const std::uint32_t delay = args.delay_ms != 0 ? args.delay_ms : DefaultPurgeDelay(*collection->mode);
  return args.queue == ZUM_YES ? Queued(gsv, collection, PrgSubmit(gsv, collection, delay))
                               : PrgRun(gsv, collection, delay);
}

/// Whether a call can work on a virtual collection: it has no files of its own to back up or to build a word list into,
/// so those calls are refused at once, before a target is made or work is queued that could only fail; its read-only
/// mode refuses the others.
enum class OnVirtual : bool { kRefuse, kTake };

/// Runs `worker` on the request's collection, which stays in memory though another thread may close it meanwhile.
template <typename Request, typename Worker>
ZumStatus AdminCall(ZumSession session, const Request* args, ZumStatus without_collection, OnVirtual on_virtual,
                    Worker worker) {
  return ApiCall(session, args, [&](GlobalState* gsv, SessionHandle* caller) -> StatusCode {
    if (args->collection == nullptr) return without_collection;
    CollectionHandle* collection = FromApp(gsv, args->collection);
    if (collection == nullptr) return ZUM_ERROR_BAD_HANDLE;
    const bool refused = on_virtual == OnVirtual::kRefuse ? !collection->is_tree()
                                                          : collection->state == CollectionState::kPreferencesFile ||
                                                                collection->state == CollectionState::kSingleIndex;
    if (refused) return CollRefuse(gsv, collection, msg::kKindIsReadOnly, ZUM_ERROR_READ_ONLY_KIND);
    ++collection->use_count;
    const ScopeGuard release([&] { IdxCollectionRelease(gsv, collection); });
    return worker(gsv, caller, collection);
  });
}

}  // namespace
}  // namespace zum

using namespace zum;

ZumStatus ZumAdminAssist(ZumSession session, const ZumAdminAssistArgs* args) {
  return AdminCall(
      session, args, ZUM_ERROR_MISSING_ARGUMENT, OnVirtual::kRefuse,
      [&](GlobalState* gsv, SessionHandle*, CollectionHandle* collection) { return Assist(gsv, collection, *args); });
}

ZumStatus ZumAdminBackup(ZumSession session, const ZumAdminBackupArgs* args) {
  return AdminCall(session, args, ZUM_ERROR_MISSING_ARGUMENT, OnVirtual::kRefuse,
                   [&](GlobalState* gsv, SessionHandle* caller, CollectionHandle* collection) {
                     return Backup(gsv, collection, caller->character_map, *args);
                   });
}

ZumStatus ZumAdminOptimize(ZumSession session, const ZumAdminOptimizeArgs* args) {
  return AdminCall(session, args, ZUM_ERROR_BAD_HANDLE, OnVirtual::kTake,
                   [&](GlobalState* gsv, SessionHandle*, CollectionHandle* collection) -> StatusCode {
                     ZUM_TRY(CheckWritable(gsv, collection));
                     return AdmnOptimize(gsv, collection,
                                         args->options != 0 ? args->options : std::uint16_t{ZUM_OPTIMIZE_DEFRAGMENT});
                   });
}

ZumStatus ZumAdminPurge(ZumSession session, const ZumAdminPurgeArgs* args) {
  return AdminCall(
      session, args, ZUM_ERROR_BAD_HANDLE, OnVirtual::kTake,
      [&](GlobalState* gsv, SessionHandle*, CollectionHandle* collection) { return Purge(gsv, collection, *args); });
}
