/*
 * Carries out what an application asks of an open collection. CollSubmit checks the whole request
 * before it changes anything, then queues the items through WorkSubmit and, when asked to, runs
 * them in the same call. CollSetInfo applies one record setting by setting, so a failure midway
 * leaves the earlier settings in force, and then calls itself for the members. AbtSetInfo writes
 * about fields to a request file, which is installed directly or queued through the same
 * WorkSubmit. Refusals carry the exported ZUM_ERROR statuses, while work that fails later on
 * mostly gives kFailed.
 */
#include "collection/opening/requests.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "collection/assists/about_file.h"
#include "collection/assists/assist_record.h"
#include "collection/handles/session.h"
#include "collection/policy/modes.h"
#include "collection/queue/collection_lock.h"
#include "collection/service/service.h"
#include "collection/service/service_mode.h"
#include "collection/service/submission.h"
#include "collection/status/collection_files.h"
#include "core/base/scope_guard.h"
#include "core/language/character_map.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "messages/collection_work.h"
#include "messages/collections.h"

namespace zum {

StatusCode CollRefuse(GlobalState* gsv, const CollectionHandle* collection, Message<'s'> reason, ZumStatus status) {
  ReportError(gsv, reason, collection->given_path);
  return status;
}

StatusCode CollCheckUp(GlobalState* gsv, const CollectionHandle* collection) {
  if (collection->status == CollectionStatus::kUp) return kOk;
  return CollRefuse(gsv, collection, msg::kCollectionUnavailable, ZUM_ERROR_COLLECTION_UNAVAILABLE);
}

namespace {

StatusCode CheckKind(GlobalState* gsv, const CollectionHandle* collection) {
  if (collection->is_tree() || collection->is_virtual()) return kOk;
  return CollRefuse(gsv, collection, msg::kKindIsReadOnly, ZUM_ERROR_READ_ONLY_KIND);
}

StatusCode CheckMode(GlobalState* gsv, const CollectionHandle* collection) {
  return collection->mode->read_only ? CollRefuse(gsv, collection, msg::kModeIsReadOnly, ZUM_ERROR_READ_ONLY_MODE)
                                     : kOk;
}

/// The converted texts go into `heap`. An empty one counts as none.
StatusCode AbtFieldsFromApp(GlobalState* gsv, CMap* map, std::span<const ZumAboutField* const> given, Heap* heap,
                            std::vector<AboutField>* out) {
  // True when there is nothing to convert, which leaves `*converted` untouched, or when the
  // conversion gave a text. False therefore means that the heap had no room.
  const auto import = [&](const char* text, const char** converted) {
    return text == nullptr || *text == '\0' ||
           (*converted = CMAP_import(gsv, heap, HeapColor::kHandle, map, text)) != nullptr;
  };
  for (const ZumAboutField* field : given) {
    // One nameless or null entry refuses the whole request. The entries copied before it are
    // dropped together with the caller's vector.
    if (field == nullptr || field->name == nullptr || *field->name == '\0') return ZUM_ERROR_MISSING_ARGUMENT;
    AboutField& copy = out->emplace_back();
    // The name is taken as it was given; only the two texts below go through the character map.
    copy.name = field->name;
    if (!import(field->external_name, &copy.external_name) || !import(field->value, &copy.value)) {
      return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
    }
  }
  return kOk;
}

StatusCode SetAbout(GlobalState* gsv, CollectionHandle* collection, const ZumCollectionSetInfoArgs& args) {
  ZUM_TRY(CheckMode(gsv, collection));
  // A negative count has to be caught before the cast to std::size_t below, which would turn it
  // into a huge length.
  if (args.about_count < 0 || args.about_fields == nullptr) return ZUM_ERROR_BAD_ARGUMENT;
  // The converted texts live in this heap, so it must outlast the call of AbtSetInfo.
  const ScopedHeap heap(gsv, "About");
  if (!heap) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  std::vector<AboutField> fields;
  ZUM_TRY(AbtFieldsFromApp(gsv, collection->session->character_map,
                           {args.about_fields, static_cast<std::size_t>(args.about_count)}, heap.get(), &fields));
  return AbtSetInfo(gsv, collection, fields);
}

StatusCode SetMode(GlobalState* gsv, CollectionHandle* collection, const char* name) {
  const ScopedImport imported(gsv, collection->session->character_map, name);
  return imported.failed() ? FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY) : IdxModeSelect(gsv, collection, imported.get());
}

StatusCode SetState(GlobalState* gsv, CollectionHandle* collection, std::uint32_t state) {
  // Nothing is marked for the virtual collection itself: CollSetInfo passes the same record on to
  // the members, and those are marked.
  if (collection->is_virtual()) return kOk;
  switch (state) {
    case ZUM_STATE_UP:
      return QidxMarkUp(gsv, collection);
    case ZUM_STATE_DOWN:
      return QidxMarkDown(gsv, collection, CollectionStatus::kDown);
    case ZUM_STATE_REPAIR:
      return QidxMarkDown(gsv, collection, CollectionStatus::kRepair);
    // CollSetInfo calls here even when the record asks for no state, so any other value changes
    // nothing and is a success.
    default:
      return kOk;
  }
}

// An empty answer is how CheckSubmission recognises an unknown kind.
std::optional<SubmitType> TypeOfKind(std::uint32_t kind) {
  switch (kind) {
    case ZUM_SUBMIT_ADD:
      return SubmitType::kAdd;
    case ZUM_SUBMIT_UPDATE:
      return SubmitType::kUpdate;
    case ZUM_SUBMIT_DELETE:
      return SubmitType::kDelete;
    case ZUM_SUBMIT_BULK_ADD:
      return SubmitType::kBulkAdd;
    case ZUM_SUBMIT_BULK_DELETE:
      return SubmitType::kBulkDelete;
    default:
      return std::nullopt;
  }
}

StatusCode CheckSubmission(GlobalState* gsv, const CollectionHandle* collection, const ZumCollectionSubmitArgs& args) {
  // The first check that fails decides the answer: a collection that is both down and read-only by
  // its mode is reported as unavailable.
  ZUM_TRY(CheckKind(gsv, collection));
  ZUM_TRY(CollCheckUp(gsv, collection));
  ZUM_TRY(CheckMode(gsv, collection));
  if (args.queue == ZUM_RUN_AT_ONCE && !collection->service_mode.has(Service::kIndex | Service::kDelete)) {
    return ZUM_ERROR_BAD_ARGUMENT;
  }
  // A null array with a large count passes here and is reported below as missing items, not as too
  // many.
  if (args.count > ZUM_MAX_SUBMIT_ITEMS && args.items != nullptr) {
    ReportError(gsv, msg::kSubmitTooLarge);
    return ZUM_ERROR_BAD_ARGUMENT;
  }
  // The count is bounded by now, so the array can be searched. A null entry has to be refused
  // here, because CollSubmit builds a std::string from each item.
  if (args.items == nullptr || args.count == 0 || std::count(args.items, args.items + args.count, nullptr) > 0) {
    ReportError(gsv, msg::kSubmitWithoutItems);
    return ZUM_ERROR_MISSING_ARGUMENT;
  }
  // CollSubmit narrows both numbers to std::int32_t: 2147483647 still passes, 2147483648 is
  // refused.
  const bool in_range = args.bulk_offset <= INT32_MAX && args.bulk_limit <= INT32_MAX;
  return TypeOfKind(args.kind) && in_range ? kOk : StatusCode{ZUM_ERROR_BAD_ARGUMENT};
}

}  // namespace

StatusCode CollSetInfo(GlobalState* gsv, CollectionHandle* collection, const ZumCollectionSetInfoArgs& args) {
  const bool sets_state = args.state >= ZUM_STATE_UP && args.state <= ZUM_STATE_REPAIR;
  // User data, a notice mask or a service mode may be set on any kind; a mode, a state or about
  // fields need a tree or a virtual collection.
  if (args.mode != nullptr || sets_state || args.about_count != 0) ZUM_TRY(CheckKind(gsv, collection));
  // This comes before SetMode, so about fields are judged by the mode in force before this record.
  if (args.about_count != 0) ZUM_TRY(SetAbout(gsv, collection, args));
  // Null and zero mean that the setting is not asked for, and keep the old value.
  if (args.user_data != nullptr) collection->user_data = args.user_data;
  if (args.notice_mask != 0) collection->notify_mask = args.notice_mask;
  if (args.mode != nullptr) ZUM_TRY(SetMode(gsv, collection, args.mode));
  // In a read-only mode the services are set even when the record names none. This has to follow
  // SetMode, so that a mode selected just now counts.
  if (args.service_mode != 0 || collection->mode->read_only) {
    ZUM_TRY(IdxSetService(gsv, collection, ServiceMode::from_bits(args.service_mode)));
  }
  // The result is held back until the end, so a failed mark does not keep the members from getting
  // the record. A member that fails does end the loop.
  const StatusCode marked = SetState(gsv, collection, args.state);
  for (std::size_t i = 0; i < collection->members.size(); ++i) {
    if (CollSetInfo(gsv, collection->members[i], args) != kOk) return kFailed;
  }
  return marked == kOk ? kOk : kFailed;
}

StatusCode CollSubmit(GlobalState* gsv, CollectionHandle* collection, const ZumCollectionSubmitArgs& args) {
  ZUM_TRY(CheckSubmission(gsv, collection, args));
  const bool at_once = args.queue == ZUM_RUN_AT_ONCE;
  // Puts `work_now` back on every way out, a failed submission included.
  const ScopeGuard restore([collection, was = collection->work_now] { collection->work_now = was; });
  if (at_once) {
    collection->work_now = true;
    collection->last_idle = 0;
  }
  const std::vector<std::string> items(args.items, args.items + args.count);
  const BulkRange bulk = {.start = static_cast<std::int32_t>(args.bulk_offset),
                          .limit = static_cast<std::int32_t>(args.bulk_limit),
                          .delete_file = args.delete_bulk_files == ZUM_YES};
  // CheckSubmission has refused kinds without a type, so the fallback is not reached.
  if (WorkSubmit(gsv, collection, TypeOfKind(args.kind).value_or(SubmitType::kAdd), items, bulk) != kOk) return kFailed;
  if (!at_once) return kOk;
  // Read before the run and compared after it: with 3 before and 4 after, the answer is kFailed
  // although MultRunNow succeeded.
  const std::uint32_t left_out = collection->index_builder.documents_left_out;
  ZUM_TRY(MultRunNow(gsv, collection, items));
  // The work went on without a document whose value its field cannot hold, as the message about it has told.
  return collection->index_builder.documents_left_out == left_out ? kOk : kFailed;
}

StatusCode AbtSetInfo(GlobalState* gsv, CollectionHandle* collection, std::span<const AboutField> fields) {
  PathBuffer request;
  ZUM_TRY(UtlTempNameReserve(gsv, collection, &request, collection->paths.temp_directory, kAboutExtension));
  StatusCode status = AbtFieldsMerge(gsv, collection, request.c_str(), fields, AboutAuthor::kApplication);
  if (status == kOk) {
    // What is queued is the path of the request file, not its contents, so the file has to stay
    // after a success. Only a failure removes it, and the result of that removal does not matter
    // as the answer is kFailed anyway.
    const std::string item(request.view());
    status = collection->created_from_style ? AbtInstall(gsv, collection, request.c_str())
                                            : WorkSubmit(gsv, collection, SubmitType::kAbout, {&item, 1});
  }
  if (status == kOk) return kOk;
  static_cast<void>(IO_unlink(gsv, request.c_str()));
  return kFailed;
}

}  // namespace zum
