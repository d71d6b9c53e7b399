// The exported calls that open, change and close collections.
#include <algorithm>
#include <string>

#include "api/frame/call_frame.h"
#include "collection/handles/session.h"
#include "collection/opening/lookup.h"
#include "collection/opening/opening.h"
#include "collection/opening/requests.h"
#include "core/language/character_map.h"
#include "core/runtime/heap_ptr.h"
#include "storage/paths/path.h"
#include "zum/collections.h"

namespace zum {
namespace {

/// Gives the path of a bulk file its normal form, which is never longer.
void NormalisePath(char* path) {
  std::string text = path;
  std::replace(text.begin(), text.end(), '\\', '/');
  const std::string normal = text.empty() ? text : PathCanonical(text);
  path[normal.copy(path, text.size())] = '\0';
}

StatusCode Submit(GlobalState* gsv, CollectionHandle* collection, ZumCollectionSubmitArgs args) {
  if (args.items == nullptr || args.count == 0 || args.count > ZUM_MAX_SUBMIT_ITEMS) {
    return CollSubmit(gsv, collection, args);  // It refuses them, and says why.
  }
  const ScopedHeap heap(gsv, "Submit");
  char** items = nullptr;
  if (!heap || CMAP_convert_array_into(gsv, collection->session->character_map, MapDirection::kImport,
                                       {args.items, args.count}, heap.get(), &items) != kOk) {
    return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  }
  if (args.kind == ZUM_SUBMIT_BULK_ADD || args.kind == ZUM_SUBMIT_BULK_DELETE) {
    for (char* item : std::span(items, args.count)) {
      if (item != nullptr) NormalisePath(item);
    }
  }
  args.items = items;
  return CollSubmit(gsv, collection, args);
}

}  // namespace
}  // namespace zum

using namespace zum;

ZumStatus ZumCollectionOpen(ZumSession session, ZumCollection* out, const ZumCollectionOpenArgs* args) {
  ClearOutput(out);
  return ApiCall(session, args, [&](GlobalState* gsv, SessionHandle* owner) {
    CollectionHandle* collection = nullptr;
    const StatusCode status = CollOpen(gsv, owner, *args, &collection);
    if (out != nullptr) *out = collection;
    return status;
  });
}

ZumStatus ZumCollectionClose(ZumCollection collection) { return ApiCall(collection, CollClose); }

ZumStatus ZumCollectionSubmit(ZumCollection collection, const ZumCollectionSubmitArgs* args) {
  return ApiCall(collection, args,
                 [&](GlobalState* gsv, CollectionHandle* record) { return Submit(gsv, record, *args); });
}

ZumStatus ZumCollectionSetInfo(ZumCollection collection, const ZumCollectionSetInfoArgs* args) {
  return ApiCall(collection, args,
                 [&](GlobalState* gsv, CollectionHandle* record) { return CollSetInfo(gsv, record, *args); });
}

ZumStatus ZumCollectionFromPath(ZumSession session, const char* path, ZumCollection* out) {
  ZUM_TRY(RequireOutput(out));
  return ApiCall(session, [&](GlobalState* gsv, SessionHandle* owner) -> StatusCode {
    if (path == nullptr) return ZUM_ERROR_MISSING_ARGUMENT;
    const ScopedImport imported(gsv, owner->character_map, path);
    if (imported.failed()) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
    CollectionHandle* collection = nullptr;
    const StatusCode status = CollFindByPath(gsv, owner->root, imported.get(), &collection);
    *out = collection;
    return status;
  });
}
