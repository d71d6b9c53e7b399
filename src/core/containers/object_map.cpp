/*
 * Gives each pointer a small id, which is its index in a vector of slots. Unused slots are chained
 * through `next_free` from `first_free`: OMAP_add takes the head of that chain and calls Grow when
 * it is empty, and OMAP_remove puts the slot back at the head. OMAP_next and OMAP_dump pass over
 * slots that are not live.
 */
#include "core/containers/object_map.h"

#include <algorithm>
#include <array>

#include "core/base/global_state.h"
#include "core/containers/dump_line.h"
#include "core/runtime/heap_vector.h"
#include "core/runtime/message.h"
#include "messages/containers.h"

namespace zum {
namespace {

constexpr std::size_t kGrowth = 32;
// Keeps the highest id at 65534, since 65535 as a cursor means that the walk has ended.
constexpr std::size_t kMaxSlots = 0xFFFF;
constexpr std::size_t kDumpWidth = 60;

}  // namespace

struct ObjectMap {
  struct Slot {
    void* object = nullptr;
    ObjectId next_free = kNoObject;
    // Kept apart from `object`, because a null pointer can be stored too and still holds its id.
    bool live = false;
  };

  HeapVector<Slot> slots;  // By id; slot 0 is never used.
  ObjectId first_free = kNoObject;
};

namespace {

bool IsLive(const ObjectMap* map, std::size_t id) { return id < map->slots.size() && map->slots[id].live; }

void PushFree(ObjectMap* map, std::size_t id) {
  map->slots[id] = {.next_free = map->first_free};
  map->first_free = static_cast<ObjectId>(id);
}

StatusCode Grow(ObjectMap* map) {
  // The first growth counts slot 0 as present, so it makes 33 slots and frees ids 1 to 32. Id 0
  // stays off the chain, where it marks the end.
  const std::size_t old = std::max<std::size_t>(map->slots.size(), 1);
  if (old == kMaxSlots) return kFailed;
  ZUM_TRY(map->slots.resize(std::min(old + kGrowth, kMaxSlots)));
  for (std::size_t id = map->slots.size() - 1; id >= old; --id) {
    PushFree(map, id);
  }
  return kOk;
}

}  // namespace

StatusCode OMAP_new(GlobalState* gsv, ObjectMap** out) {
  *out = HeapNew<ObjectMap>(gsv, gsv->root_heap, HeapColor::kMap);
  if (*out == nullptr) return ReportFailure(gsv, msg::kObjectMapNoRoom);
  (*out)->slots = {gsv, gsv->root_heap};
  return kOk;
}

void OMAP_free(GlobalState* gsv, ObjectMap* map) { HeapDelete(gsv, gsv->root_heap, map); }

ObjectId OMAP_add(GlobalState* gsv, ObjectMap* map, void* object) {
  if (map->first_free == kNoObject && Grow(map) != kOk) {
    ReportError(gsv, msg::kObjectMapNoRoom);
    return kNoObject;
  }
  const ObjectId id = map->first_free;
  map->first_free = map->slots[id].next_free;
  map->slots[id] = {.object = object, .live = true};
  return id;
}

void* OMAP_get(const ObjectMap* map, ObjectId id) { return IsLive(map, id) ? map->slots[id].object : nullptr; }

StatusCode OMAP_remove(ObjectMap* map, ObjectId id) {
  if (!IsLive(map, id)) return kFailed;
  PushFree(map, id);
  return kOk;
}

void* OMAP_next(const ObjectMap* map, ObjectId* cursor) {
  while (*cursor < map->slots.size()) {
    // Moves the cursor past the slot before the test, so it stands one beyond the object returned.
    // It cannot wrap, as there are at most 65535 slots.
    const ObjectMap::Slot& slot = map->slots[(*cursor)++];
    if (slot.live) return slot.object;
  }
  *cursor = kObjectWalkEnd;
  return nullptr;
}

void OMAP_dump(GlobalState* gsv, const ObjectMap* map, ObjectFormatter format) {
  DumpLine line(gsv, "", kDumpWidth);

  MSG_report(gsv, MessageLevel::kDebug, msg::kObjectDumpHeading);
  for (std::size_t id = 1; id < map->slots.size(); ++id) {
    if (!IsLive(map, id)) continue;
    std::array<char, DumpLine::kItemSize> text{};
    format(text, static_cast<ObjectId>(id), map->slots[id].object);
    line.add(text.data());
  }
  line.flush();

  MSG_report(gsv, MessageLevel::kDebug, msg::kFreeIdDumpHeading);
  // Follows the chain, so the ids appear in the order in which OMAP_add would give them out.
  for (ObjectId id = map->first_free; id != kNoObject; id = map->slots[id].next_free) {
    line.add(std::to_string(id) + " ");
  }
  line.flush();
}

}  // namespace zum
