/*
 * Opens, shares and closes collections and keeps the lists of the root and the session in step.
 * CollOpen converts the texts for CollOpenImported, which has IdxCollectionOpen find or make the
 * handle and then applies the settings. Fill loads a new handle through MapOpen or
 * IdxLoadCollection; a map calls CollOpenImported again for its members, so opening is recursive.
 * IdxCollectionClose defers to the end of a running callback what CloseNow otherwise does at once.
 */
#include "collection/opening/opening.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "collection/assists/assist.h"
#include "collection/handles/root.h"
#include "collection/handles/session.h"
#include "collection/opening/loading.h"
#include "collection/opening/lookup.h"
#include "collection/opening/map_file.h"
#include "collection/opening/requests.h"
#include "collection/partitions/partition_list.h"
#include "collection/partitions/release.h"
#include "collection/policy/modes.h"
#include "collection/record/members.h"
#include "collection/record/opening_services.h"
#include "collection/service/service_mode.h"
#include "collection/setup/lifetime.h"
#include "collection/status/collection_files.h"
#include "collection/status/notices.h"
#include "core/base/scope_guard.h"
#include "core/language/character_map.h"
#include "core/runtime/message.h"
#include "core/tasks/gate.h"
#include "messages/collection_files.h"
#include "messages/collection_work.h"
#include "messages/collections.h"
#include "storage/channels/channel_layer.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

const char* NullIfEmpty(const char* text) { return text != nullptr && *text != '\0' ? text : nullptr; }

/// Closes a collection that no caller further up is working on.
StatusCode CloseNow(GlobalState* gsv, CollectionHandle* collection) {
  // A deferred close may still be pending, and it must not run on a handle that is released here.
  CancelDeferredFree(collection);
  // From here on CollFindByPath passes the handle over, although it stays in the root's list for a
  // while.
  collection->going = true;
  // There is no mode yet when IdxCollectionNew fails early and closes its half-made handle.
  if (collection->mode != nullptr) static_cast<void>(IdxSetService(gsv, collection, Service::kNone));
  QidxForgetCollection(gsv, collection, SessionDefaults::kForget);
  QastForgetCollection(gsv, collection);
  PddClose(gsv, collection);

  // Closing one member may close others, each of which then leaves this list.
  while (!collection->members.empty()) {
    // The member leaves the list before it is closed. This collection is still in the root's list,
    // so the nested close strikes any second entry of the same member too. Members are closed even
    // if they were open before the map was.
    CollectionHandle* member = collection->members.back();
    collection->members.pop_back();
    IdxCollectionClose(gsv, member);
  }
  ObjVectorRemove(&collection->session->collections, collection);
  ObjVectorRemove(&collection->root->collections, collection);
  for (CollectionHandle* other : collection->root->collections) {
    auto& members = other->members;
    // Drops each occurrence from the other virtual collections: {a, x, b, x} without x becomes {a,
    // b}.
    members.truncate(
        static_cast<std::size_t>(std::remove(members.begin(), members.end(), collection) - members.begin()));
  }
  return IdxCollectionRelease(gsv, collection);
}

/// The open collection of that path, or null. Another thread may be opening it, which is worth a wait.
StatusCode AwaitOpen(GlobalState* gsv, const RootObject* root, const PathBuffer& path, CollectionHandle** out) {
  // 1000 pauses of 10000 microseconds make a wait of about ten seconds before the failure is
  // reported.
  constexpr int kTries = 1000;
  constexpr std::int32_t kPauseMicroseconds = 10000;
  // Without other threads nobody could finish the opening during a wait, so the first look
  // decides. The handle is looked up afresh in each round, as it may have gone during the pause.
  for (int tries = gsv->multithread ? kTries : 0;; --tries) {
    *out = IdxFindOpen(root, path);
    if (*out == nullptr || !(*out)->opening) return kOk;
    if (tries == 0) return ReportFailure(gsv, msg::kCollectionBeingOpened, path);
    const Callout let_others_in(gsv);
    IO_sleep_plain(kPauseMicroseconds);
  }
}

StatusCode Fill(GlobalState* gsv, CollectionHandle* collection, const ZumCollectionOpenArgs& args) {
  ZUM_TRY(PathAssign(gsv, args.path, &collection->given_path));
  // The name is first the stem of the path; MapOpen replaces it with the one in the map.
  collection->name = HEAP_strdup(gsv, gsv->root_heap, IO_stem(collection->path));
  if (collection->name == nullptr) return ReportFailure(gsv, msg::kCollectionOutOfMemory);
  collection->user_data = args.user_data;
  // The callbacks are set before loading because MapLoader copies them to the members.
  collection->notify = args.notify;
  collection->notify_data = args.notify_data;
  collection->lock_method = args.lock_method;
  collection->lock_data = args.lock_data;
  collection->qualifier = args.qualifier;
  collection->qualifier_data = args.qualifier_data;

  // The former setting is put back on failure too. A member opened from within a map saves and
  // restores the value set here, so the outer opening is not disturbed.
  const bool kept_open = IO_keep_open(gsv, true);
  const ScopeGuard restore([&] { IO_keep_open(gsv, kept_open); });
  if (MapIsVirtualPath(gsv, collection->path)) return MapOpen(gsv, collection);
  return IdxLoadCollection(gsv, collection,
                           {.mode = NullIfEmpty(args.mode),
                            .create = args.create == ZUM_YES,
                            .style_directory = NullIfEmpty(args.style_directory)});
}

StatusCode IdxCollectionOpen(GlobalState* gsv, SessionHandle* session, const ZumCollectionOpenArgs& args,
                             CollectionHandle** out) {
  PathBuffer path;
  CollectionHandle* collection = nullptr;
  if (IdxNormalisePath(gsv, args.path, &path) != kOk) return kFailed;
  ZUM_TRY(AwaitOpen(gsv, session->root, path, &collection));
  // The handle is shared as it is; the mode and the style directory of this call have no effect on
  // it.
  if (collection != nullptr) {
    // A close that is still waiting for a callback to return is called off.
    CancelDeferredFree(collection);
    collection->going = false;
    *out = collection;
    return ZUM_ALREADY_OPEN;
  }

  ZUM_TRY(IdxCollectionNew(gsv, session, &collection));
  // CloseNow rather than IdxCollectionClose, since the caller has not been given this handle and
  // there is no reason to defer.
  ScopeGuard undo([&] { CloseNow(gsv, collection); });
  collection->path = path;
  // With the path and this flag set, other threads wait in AwaitOpen, and nested maps notice a
  // circle.
  collection->opening = true;
  const StatusCode status = Fill(gsv, collection, args);
  if (status < kOk) return kFailed;
  collection->opening = false;
  undo.dismiss();
  *out = collection;
  return status;
}

// Runs for a handle that was open already too, so a later open changes the settings for its other
// users.
StatusCode ApplySettings(GlobalState* gsv, CollectionHandle* collection, const ZumCollectionOpenArgs& args) {
  ServiceMode service = ServiceMode::from_bits(args.service_mode);
  // On the stub gateway the index service is dropped without a report, and the other requested
  // services stay.
  if (collection->on_stub_gateway) service.clear(Service::kIndex);
  ZumCollectionSetInfoArgs settings{};
  settings.service_mode = service.bits();
  settings.state = args.state;
  // A mask of 0 stands for the default, so it cannot be used to ask for no notices.
  settings.notice_mask = args.notice_mask != 0 ? args.notice_mask : std::uint16_t{ZUM_NOTICE_DEFAULT};
  settings.about_count = args.about_count;
  settings.about_fields = args.about_fields;
  return CollSetInfo(gsv, collection, settings);
}

constexpr OpeningServices kOpeningServices = {.open = CollOpenImported, .close = IdxCollectionClose};

}  // namespace

StatusCode IdxCollectionNew(GlobalState* gsv, SessionHandle* session, CollectionHandle** out) {
  auto* collection = ObjNew<CollectionHandle, IdxCollectionClose>(gsv, session);
  if (collection == nullptr) return kFailed;
  // IdxCollectionClose would refuse the handle here, because it is not in the root's list until
  // the end.
  ScopeGuard undo([&] { CloseNow(gsv, collection); });
  session->root->opening = &kOpeningServices;
  collection->schema = {gsv, gsv->root_heap};
  collection->assists.about_fields = {gsv, gsv->root_heap};
  collection->partitions = {gsv, gsv->root_heap};
  collection->members = {gsv, gsv->root_heap};
  collection->work_partitions = {gsv, gsv->root_heap};
  UtlTempNamesBegin(gsv, collection);
  ZUM_TRY(MdeInit(gsv, collection));
  ZUM_TRY(IdxModeSelect(gsv, collection, kDefaultMode));
  // The handle is listed only once it has a mode, so code that walks the list does not meet it
  // without one.
  ZUM_TRY(ObjVectorAppend(gsv, &session->root->collections, collection));
  ZUM_TRY(ObjVectorAppend(gsv, &session->collections, collection));
  undo.dismiss();
  *out = collection;
  return kOk;
}

StatusCode CollOpen(GlobalState* gsv, SessionHandle* session, const ZumCollectionOpenArgs& args,
                    CollectionHandle** out) {
  *out = nullptr;
  // These own the converted texts, which `imported` only points to, so they have to last until the
  // call returns.
  const ScopedImport path(gsv, session->character_map, args.path);
  const ScopedImport style(gsv, session->character_map, args.style_directory);
  const ScopedImport mode(gsv, session->character_map, args.mode);
  if (path.failed() || style.failed() || mode.failed()) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  ZumCollectionOpenArgs imported = args;
  imported.path = path.get();
  imported.style_directory = style.get();
  imported.mode = mode.get();
  return CollOpenImported(gsv, session, imported, out);
}

StatusCode CollOpenImported(GlobalState* gsv, SessionHandle* session, const ZumCollectionOpenArgs& args,
                            CollectionHandle** out) {
  *out = nullptr;
  if (NullIfEmpty(args.path) == nullptr) return ZUM_ERROR_MISSING_ARGUMENT;
  // The limit is on the text as given, before it is normalised, and does not apply to the path of
  // a map.
  if (!MapIsVirtualPath(gsv, args.path) && std::strlen(args.path) > ZUM_MAX_COLLECTION_PATH) {
    ReportError(gsv, msg::kCollectionPathTooLong, int{ZUM_MAX_COLLECTION_PATH});
    return ZUM_ERROR_PATH_TOO_LONG;
  }
  CollectionHandle* collection = nullptr;
  const StatusCode opened = IdxCollectionOpen(gsv, session, args, &collection);
  if (opened < kOk) return kFailed;

  // A handle that was open already has users, whom this call's failure does not concern.
  ScopeGuard undo([&] {
    if (opened != ZUM_ALREADY_OPEN) IdxCollectionClose(gsv, collection);
  });
  ZUM_TRY(ApplySettings(gsv, collection, args));
  // One that is unavailable now is searched once it has been repaired; until then searches tell that it is missing.
  if ((opened == kOk || opened == ZUM_OPENED_UNAVAILABLE) && args.add_default != ZUM_NO) {
    ZUM_TRY(ObjVectorAppend(gsv, &session->default_collections, collection));
  }
  undo.dismiss();
  *out = collection;
  // Sent at the very end, when the handle has been handed out and the call can no longer fail.
  if (collection->status != CollectionStatus::kUp) QidxStatusNotify(gsv, collection);
  return opened;
}

// A handle that is not in the root's list gets ZUM_ERROR_NOT_LISTED and is left alone. Within a
// callback, callers further up may still use the handle, so the close waits, and opening the same
// path in the meantime calls it off.
StatusCode IdxCollectionClose(GlobalState* gsv, CollectionHandle* collection) {
  if (!collection->root->collections.contains(collection)) return ZUM_ERROR_NOT_LISTED;
  return InCallback(gsv) ? SysDeferFree(collection) : CloseNow(gsv, collection);
}

}  // namespace zum
