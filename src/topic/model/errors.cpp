/*
 * Names a node or link for messages and decides whether it may be changed. An error raised while a
 * name is being read would ask for that name again, so `TopName` sets a flag in the topic state
 * for that time, and `TopError` sees it through `TopFetchingName` and stays silent.
 */
#include "topic/model/errors.h"

#include "topic/model/attributes.h"
#include "topic/model/topic_set.h"
#include "topic/model/topic_state.h"

namespace zum {

const char* TopName(GlobalState* gsv, TopicId id, bool use_name) {
  TopicState* state = CurrentTopicState(gsv);
  if (state == nullptr) return "???";
  if (use_name && !IsTopicLink(id) && TopicRow(id) != 0 && !state->fetching_name) {
    state->fetching_name = true;
    const char* name = TopAttrStr(gsv, id, TopicAttr::kName);
    state->fetching_name = false;
    if (name != nullptr) return name;
  }
  // The two buffers take turns, so a third text overwrites the first. A name that was found does
  // not use them.
  auto& buffer = state->name_buffers[state->next_name_buffer];
  state->next_name_buffer ^= 1;
  STR_snprintf(gsv, buffer.data(), buffer.size(), IsTopicLink(id) ? "[Link:  0x%lX]" : "[Topic: 0x%lX]", id);
  return buffer.data();
}

bool TopFetchingName(const GlobalState* gsv) {
  const TopicState* state = CurrentTopicState(gsv);
  return state != nullptr && state->fetching_name;
}

bool TopIsProtected(GlobalState* gsv, TopicId id, bool report) {
  TopicSet* set = TopSetOf(gsv, id);
  if (set == nullptr || !set->flags.has(TopicSetFlag::kProtected) || set->driver.IsProtected == nullptr) return false;
  bool answer = false;
  // A call that fails counts as protection, whatever `answer` holds. Only a successful "no" lets
  // the change go on.
  if (set->driver.IsProtected(gsv, set, id, TopicAttr::kNameIndex, &answer) == kOk && !answer) return false;
  if (report) TopReadOnlyError(gsv, id);
  return true;
}

StatusCode TopWritableSet(GlobalState* gsv, TopicId id, TopicSet** set, bool use_name) {
  *set = TopSetOf(gsv, id);
  if (*set == nullptr) return kFailed;
  return (*set)->writable() ? kOk : TopError(gsv, id, msg::kTopicSetNotWritable, use_name);
}

}  // namespace zum
