/*
 * Makes, empties and frees the record of a task's open sets, and chooses among those sets for
 * callers that name none or ask for one by role. The choosing routines and the change check also
 * work without a state, which they treat as one with nothing open or changed.
 */
#include "topic/model/topic_state.h"

#include "core/runtime/heap.h"
#include "topic/model/errors.h"
#include "topic/model/node_values.h"

namespace zum {

StatusCode TopStateInit(GlobalState* gsv) {
  TopicState*& state = gsv->locals->topic_state;
  if (state == nullptr) state = HeapNew<TopicState>(gsv, gsv->root_heap);
  if (state == nullptr) return ReportFailure(gsv, msg::kTopicOutOfMemory, TopName(gsv, kNoTopic, false));
  // A state whose mark array could not be made stays in place, so a later call tries only the
  // marks again.
  return state->marks != nullptr || TopMarksNew(gsv) == kOk ? kOk : kFailed;
}

void TopStateClear(GlobalState* gsv) {
  TopicState* state = CurrentTopicState(gsv);
  if (state == nullptr) return;
  TopTempFree(gsv, state->marks);
  HEAP_free(gsv, gsv->root_heap, state->attribute_names);
  HEAP_free(gsv, gsv->root_heap, state->system_path);
  HEAP_free(gsv, gsv->root_heap, state->user_path);
  *state = {};
}

void TopStateFree(GlobalState* gsv) {
  TopStateClear(gsv);
  HeapDelete(gsv, gsv->root_heap, CurrentTopicState(gsv));
  gsv->locals->topic_state = nullptr;
}

TopicSet* TopDefaultSet(GlobalState* gsv, TopicSet* set) {
  if (set != nullptr) return set;
  if (const TopicState* state = CurrentTopicState(gsv)) {
    // The user overlay wins even over a stored set that was opened after it.
    for (TopicSet* open : {state->user_overlay, state->default_set, state->user_set, state->system_set}) {
      if (open != nullptr) return open;
    }
  }
  ReportError(gsv, msg::kNoTopicSet, kTopicSlotCount);
  return nullptr;
}

TopicSet* TopSetOfKind(GlobalState* gsv, TopicSetRole role, bool report) {
  static constexpr TopicState kNothingOpen;
  const TopicState& state = CurrentTopicState(gsv) != nullptr ? *CurrentTopicState(gsv) : kNothingOpen;
  switch (role) {
    case TopicSetRole::kSystem:
      return state.system_set;
    case TopicSetRole::kUser:
      return state.user_set;
    case TopicSetRole::kUserOverlay:
      return state.user_overlay;
    case TopicSetRole::kSystemOverlay:
      if (state.system_overlay == nullptr && report) ReportError(gsv, msg::kNoSystemOverlay);
      return state.system_overlay;
  }
  // Reached only by a number that is none of the roles, such as 48; this is reported whatever
  // `report` says.
  ReportError(gsv, msg::kNoTopicSet, kTopicSlotCount);
  return nullptr;
}

bool TopChangeCounterCheck(const GlobalState* gsv, std::uint32_t* seen) {
  const TopicState* state = CurrentTopicState(gsv);
  // Compares for difference, not order, so a counter set back to 0 by `TopStateClear` is noticed
  // too. With 4 in `*seen` and a counter of 6 the answer is true once, and false from then on
  // until the counter moves again.
  if (state == nullptr || state->change_counter == *seen) return false;
  *seen = state->change_counter;
  return true;
}

}  // namespace zum
