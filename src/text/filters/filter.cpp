#include "text/filters/filter.h"

#include <algorithm>
#include <array>

#include "core/base/characters.h"
#include "core/runtime/heap.h"
#include "text/filters/builtin_filters.h"
#include "text/filters/driver_filter.h"

namespace zum {

struct FilterCache {
  struct Slot {
    DstrFilter* filter;
    const char* spec;  ///< As the caller gave it.
    bool in_use;
  };
  std::array<Slot, 8> slots;
};

namespace {

using Slot = FilterCache::Slot;

template <typename Predicate>
Slot* FindSlot(GlobalState* gsv, Predicate predicate) {
  if (gsv->filter_cache == nullptr) return nullptr;
  auto& slots = gsv->filter_cache->slots;
  const auto found = std::find_if(slots.begin(), slots.end(), predicate);
  return found != slots.end() ? &*found : nullptr;
}

void Destroy(GlobalState* gsv, DstrFilter* filter) {
  if (filter->free_private != nullptr) filter->free_private(gsv, filter);
  HEAP_free(gsv, gsv->root_heap, filter->spec);
  HeapDelete(gsv, gsv->root_heap, filter);
}

StatusCode Free(GlobalState* gsv, Dstr* stream) {
  auto* filter = static_cast<DstrFilter*>(stream);
  const StatusCode status = DstrFree(gsv, std::exchange(filter->upstream, nullptr));
  filter->value = nullptr;
  if (Slot* own = FindSlot(gsv, [&](const Slot& slot) { return slot.filter == filter; })) {
    own->in_use = false;
  } else {
    Destroy(gsv, filter);
  }
  return status;
}

void FreePlainPrivate(GlobalState* gsv, DstrFilter* filter) { HEAP_free(gsv, gsv->root_heap, filter->private_data); }

DstrFilter* TakeIdle(GlobalState* gsv, const char* spec) {
  Slot* idle = FindSlot(gsv, [&](const Slot& slot) {
    return slot.filter != nullptr && !slot.in_use && Stricmp(gsv, slot.spec, spec) == 0;
  });
  if (idle == nullptr) return nullptr;
  idle->in_use = true;
  return idle->filter;
}

StatusCode CacheIfRoom(GlobalState* gsv, DstrFilter* filter, const char* spec) {
  Slot* vacant = FindSlot(gsv, [](const Slot& slot) { return slot.filter == nullptr; });
  if (vacant == nullptr) return kOk;
  const char* copy = HEAP_strdup(gsv, gsv->root_heap, spec);
  if (copy == nullptr) return kFailed;
  *vacant = {.filter = filter, .spec = copy, .in_use = true};
  return kOk;
}

/// A half-made filter is left in `out` for the caller to free.
StatusCode TakeOrMake(GlobalState* gsv, const char* spec, Dstr** out) {
  *out = TakeIdle(gsv, spec);
  if (*out != nullptr) return kOk;

  auto* filter = HeapNew<DstrFilter>(gsv, gsv->root_heap);
  if (filter == nullptr) return kFailed;
  filter->type = DstrType::kFilter;
  filter->free = Free;
  *out = filter;

  ZUM_TRY(FltSetSpec(gsv, filter, spec));
  ZUM_TRY(FltBuiltinInit(gsv, filter));
  if (filter->next == nullptr) ZUM_TRY(FltDriverInit(gsv, filter));
  return CacheIfRoom(gsv, filter, spec);
}

}  // namespace

StatusCode DstrFilterNew(GlobalState* gsv, const char* spec, Dstr** out) {
  *out = nullptr;
  ScopedDstr filter(gsv);
  if (TakeOrMake(gsv, spec, filter.out()) != kOk || DstrOpen(gsv, filter.get()) != kOk) return kFailed;
  *out = filter.release();
  return kOk;
}

bool DstrFilterWantsFile(const Dstr* stream) {
  return stream->type == DstrType::kFilter && static_cast<const DstrFilter*>(stream)->flags.has(FilterFlag::kWantsFile);
}

StatusCode FltCacheInit(GlobalState* gsv) {
  FltCacheTerm(gsv);
  gsv->filter_cache = HeapNew<FilterCache>(gsv, gsv->root_heap);
  return gsv->filter_cache != nullptr ? kOk : kFailed;
}

StatusCode FltCacheTerm(GlobalState* gsv) {
  FilterCache* cache = std::exchange(gsv->filter_cache, nullptr);
  if (cache == nullptr) return kOk;
  for (const Slot& slot : cache->slots) {
    // A filter in use is in no slot from now on, so its free ends it.
    if (slot.filter != nullptr && !slot.in_use) Destroy(gsv, slot.filter);
    HEAP_free(gsv, gsv->root_heap, slot.spec);
  }
  HeapDelete(gsv, gsv->root_heap, cache);
  return kOk;
}

StatusCode FltSetup(GlobalState* gsv, DstrFilter* filter, DstrOpenFn open, DstrNextFn next, std::size_t private_bytes) {
  filter->open = open;
  filter->next = next;
  filter->free_private = FreePlainPrivate;
  if (private_bytes == 0) return kOk;
  filter->private_data = HEAP_alloc(gsv, gsv->root_heap, private_bytes);
  return filter->private_data != nullptr ? kOk : kFailed;
}

StatusCode FltSetSpec(GlobalState* gsv, DstrFilter* filter, std::string_view spec) {
  char* copy = HEAP_strdup(gsv, gsv->root_heap, spec);
  if (copy == nullptr) return kFailed;
  HEAP_free(gsv, gsv->root_heap, std::exchange(filter->spec, copy));
  return kOk;
}

}  // namespace zum
