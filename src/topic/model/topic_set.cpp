/*
 * Keeps the registry that leads from an id to its open set, and passes lookups and information
 * requests on to that set's driver. The registry is the slot table of the task's topic state:
 * adding a set takes a slot off the free list and derives the set's id bases from it, and removing
 * the set gives the slot back. The lookup and information routines replace a null set by the
 * default set before they call a driver.
 */
#include "topic/model/topic_set.h"

#include <utility>

#include "core/containers/sparse_array.h"
#include "topic/model/attributes.h"
#include "topic/model/errors.h"
#include "topic/model/topic_state.h"

namespace zum {

namespace {

constexpr std::size_t kFreeListHead = 1;
// Zero is what a fresh or cleared state holds, so the list is built at the first `TopSlotAdd`. A
// list that has run out holds -1 instead, and so is not built again over slots in use.
constexpr int kFreeListUnbuilt = 0;
constexpr int kFreeListEnd = -1;

/// Stands for "no set" without being a fault.
constexpr TopicId kSetlessId = 1;

bool IsSetSlot(int slot) { return slot >= kFirstTopicSlot && slot < kTopicSlotCount; }

// Slot 1 leads to 2, 2 to 3 and so on up to 62, where the end mark replaces the 63 that the loop
// wrote.
void BuildFreeList(TopicState& state) {
  for (std::size_t slot = kFreeListHead; slot < state.slots.size(); ++slot)
    state.slots[slot].next_free = static_cast<int>(slot) + 1;
  state.slots.back().next_free = kFreeListEnd;
}

StatusCode IdOfRow(GlobalState* gsv, const TopicSet& set, std::uint32_t row, TopicId* id) {
  *id = kNoTopic;
  if (TopicRow(row) == 0) return kOk;
  const TopicId candidate = set.topic_base | TopicRow(row);
  NodeFlags flags;
  ZUM_TRY(TopGetFlags(gsv, candidate, &flags));
  if (!flags.has(NodeFlag::kFree)) *id = candidate;
  return kOk;
}

StatusCode GetInfo(GlobalState* gsv, TopicSet* set, TopicSetInfo item, TopicInfoValue* value) {
  set = TopDefaultSet(gsv, set);
  return set != nullptr ? set->driver.GetInfo(gsv, set, item, value) : kFailed;
}

// The slot mask leaves out bit 30, so a link id leads to the same set as a node id: 0x42000005 and
// 0x02000005 both give slot 2. Slots 0, 1 and 63 are refused; six bits can hold 63, but the table
// ends at 62.
TopicSet* RegisteredSet(GlobalState* gsv, TopicId id) {
  const TopicState* state = CurrentTopicState(gsv);
  const int slot = TopicSlot(id);
  return state != nullptr && IsSetSlot(slot) ? state->slots[static_cast<std::size_t>(slot)].set : nullptr;
}

}  // namespace

StatusCode TopSlotAdd(GlobalState* gsv, TopicSet* set) {
  TopicState* state = CurrentTopicState(gsv);
  if (state == nullptr) return MSG_internal(gsv, kInternalError, "a topic set is opened without a topic state");
  // A reference into the table, so that the exchange below both takes the slot and moves the list
  // on. The first set gets slot 2, with node ids from 0x02000000 and link ids from 0x42000000.
  int& head = state->slots[kFreeListHead].next_free;
  if (head == kFreeListUnbuilt) BuildFreeList(*state);
  if (head == kFreeListEnd) return ReportError(gsv, msg::kNoTopicSet, kTopicSlotCount);

  TopicSlotEntry& entry = state->slots[static_cast<std::size_t>(head)];
  entry.set = set;
  set->slot = std::exchange(head, entry.next_free);
  set->topic_base = static_cast<TopicId>(set->slot) << kTopicSlotShift;
  set->link_base = set->topic_base | kTopicLinkBit;
  return kOk;
}

StatusCode TopSlotRemove(GlobalState* gsv, TopicSet* set) {
  TopicState* state = CurrentTopicState(gsv);
  if (state == nullptr || !IsSetSlot(set->slot)) return kFailed;
  TopicSlotEntry& entry = state->slots[static_cast<std::size_t>(set->slot)];
  if (entry.set != set) return kFailed;

  // The strings go back while the set still has its slot and id bases, and the cache is emptied
  // before the first of them is freed.
  for (const CachedTopicString& cached : std::exchange(set->cache, {})) {
    if (cached.text != nullptr) set->driver.FreeData(gsv, set, cached.id, cached.attribute, cached.text);
  }
  ARRSP_free(gsv, std::exchange(set->holders, nullptr));
  // Must come before `set->slot` is zeroed, since it makes that slot the new head of the list. The
  // next set opened gets the same slot, so an id kept from the closed set would then lead to the
  // new one.
  entry = {.next_free = std::exchange(state->slots[kFreeListHead].next_free, set->slot)};
  set->slot = 0;
  set->topic_base = set->link_base = 0;
  return kOk;
}

TopicSet* TopSetOf(GlobalState* gsv, TopicId id) {
  TopicSet* set = RegisteredSet(gsv, id);
  if (set == nullptr && id != kSetlessId) MSG_internal(gsv, kInternalError, "the topic 0x%lX has no open set", id);
  return set;
}

bool TopHasOpenSet(GlobalState* gsv, TopicId id) { return RegisteredSet(gsv, id) != nullptr; }

StatusCode TopLookup(GlobalState* gsv, TopicSet* set, TopicLookup mode, TopicKey key, std::uint32_t* result) {
  // Answered before a set is looked for, so it works with none open.
  if (mode == TopicLookup::kRowOfId) {
    *result = TopicRow(key.number);
    return kOk;
  }
  set = TopDefaultSet(gsv, set);
  if (set == nullptr) return kFailed;
  if (mode == TopicLookup::kIdOfRow) return IdOfRow(gsv, *set, key.number, result);
  return set->driver.Lookup(gsv, set, mode, key, result);
}

StatusCode TopLookupText(GlobalState* gsv, TopicSet* set, const char* text, std::uint32_t* position) {
  set = TopDefaultSet(gsv, set);
  return set != nullptr ? set->driver.LookupText(gsv, set, text, position) : kFailed;
}

StatusCode TopGetInfo(GlobalState* gsv, TopicSet* set, TopicSetInfo item, std::uint32_t* value) {
  TopicInfoValue info;
  info.number = *value;
  ZUM_TRY(GetInfo(gsv, set, item, &info));
  *value = info.number;
  return kOk;
}

StatusCode TopGetInfo(GlobalState* gsv, TopicSet* set, TopicSetInfo item, std::string* path) {
  TopicInfoValue info;
  ZUM_TRY(GetInfo(gsv, set, item, &info));
  *path = std::move(info.path);
  return kOk;
}

StatusCode TopSetInfo(GlobalState* gsv, TopicSet* set, TopicSetInfo item, std::uint32_t value) {
  set = TopDefaultSet(gsv, set);
  return set != nullptr ? set->driver.SetInfo(gsv, set, item, value) : kFailed;
}

}  // namespace zum
