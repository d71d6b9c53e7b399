/*
 * Builds notice records and hands them to the collection's callback. The specific senders start
 * from a zeroed record, fill in the fields of their kind and pass it to `SendCollectionNotice`,
 * which completes it and makes the call. A kind outside the collection's mask ends in `kOk`
 * without a call, so that answer does not prove that anyone was told.
 */
#include "collection/status/notices.h"

#include <algorithm>

#include "collection/handles/session.h"
#include "collection/record/collection.h"
#include "core/base/scope_guard.h"
#include "core/language/character_map.h"
#include "core/tasks/gate.h"

namespace zum {
namespace {

constexpr int kPermillePerPercent = 10;

std::uint32_t PublicState(CollectionStatus status) {
  switch (status) {
    case CollectionStatus::kUp:
      return ZUM_STATE_UP;
    case CollectionStatus::kDown:
      return ZUM_STATE_DOWN;
    case CollectionStatus::kRepair:
      return ZUM_STATE_REPAIR;
  }
  return 0;
}

}  // namespace

StatusCode SendCollectionNotice(GlobalState* gsv, CollectionHandle* collection, ZumCollectionStatusArgs notice) {
  if (!collection->wants(notice.kind)) return kOk;
  notice.size = sizeof(notice);
  notice.version = ZUM_RECORD_VERSION;
  notice.session = collection->session;
  notice.collection = collection;
  return XcbCall(gsv, collection->notify, collection->notify_data, &notice);
}

StatusCode QidxStatusNotify(GlobalState* gsv, CollectionHandle* collection) {
  ZumCollectionStatusArgs notice{};
  notice.kind = ZUM_NOTICE_STATE;
  notice.state = PublicState(collection->status);
  return SendCollectionNotice(gsv, collection, notice);
}

StatusCode AdmnNotifyProgress(GlobalState* gsv, CollectionHandle* collection, ProgressOperation operation,
                              ProgressPhase phase, int percent) {
  ZumCollectionStatusArgs notice{};
  notice.kind = ZUM_NOTICE_PROGRESS;
  notice.operation = ToNumber(operation);
  notice.phase = ToNumber(phase);
  // The record counts in thousandths: 20 percent goes out as 200.
  notice.permille = static_cast<std::uint16_t>(percent * kPermillePerPercent);
  return SendCollectionNotice(gsv, collection, notice) == kFailed ? kFailed : kOk;
}

StatusCode AdmnNotifyStrings(GlobalState* gsv, CollectionHandle* collection, std::span<const char* const> texts) {
  // `SendCollectionNotice` makes the same test, but by then the texts would have been converted
  // for nothing.
  if (!collection->wants(ZUM_NOTICE_NAMES)) return kOk;
  char** exported = nullptr;
  Heap* heap = nullptr;
  const bool converted = CMAP_convert_array(gsv, collection->session->character_map, MapDirection::kExport, texts,
                                            &exported, &heap) == kOk;
  // Runs on return, after the callback has finished with the converted texts.
  const ScopeGuard destroy_heap([&] {
    if (converted && heap != nullptr) HEAP_destroy(gsv, heap);
  });

  ZumCollectionStatusArgs notice{};
  notice.kind = ZUM_NOTICE_NAMES;
  // The count has 16 bits: of 70000 texts the callback is told of the first 65535, where a bare
  // cast would give 4464.
  notice.name_count = static_cast<std::uint16_t>(std::min<std::size_t>(texts.size(), UINT16_MAX));
  // After a failed conversion the texts go out as they are, rather than not at all.
  notice.names = converted ? exported : texts.data();
  return SendCollectionNotice(gsv, collection, notice);
}

}  // namespace zum
