/*
 * Reads and writes single attributes by finding the set that a topic ID belongs to and calling
 * that set's driver. Reads accept any set that is found, while writes go through `TopWritableSet`
 * first. Strings are lent by the driver and must be given back: `TopGetString` does so after
 * copying, and `TopAttrStr` delays it by means of a small ring of strings in the set. Display
 * names are loaded once into the topic state and serve lookups in both directions.
 */
#include "topic/model/attributes.h"

#include <utility>

#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap.h"
#include "core/runtime/message_text.h"
#include "core/strings/strings.h"
#include "messages/topic_attributes.h"
#include "topic/model/errors.h"
#include "topic/model/topic_set.h"
#include "topic/model/topic_state.h"

namespace zum {

struct TopicAttrNames {
  static constexpr std::size_t kNameSize = 64;
  std::array<std::array<char, kNameSize>, kTopicAttrCount> names;
};

StatusCode TopGetInt(GlobalState* gsv, TopicId id, TopicAttr attribute, std::uint32_t* value) {
  *value = 0;
  TopicSet* set = TopSetOf(gsv, id);
  return set != nullptr ? set->driver.GetInt(gsv, set, id, attribute, value) : kFailed;
}

StatusCode TopSetInt(GlobalState* gsv, TopicId id, TopicAttr attribute, std::uint32_t value) {
  TopicSet* set = nullptr;
  ZUM_TRY(TopWritableSet(gsv, id, &set));
  return set->driver.SetInt(gsv, set, id, attribute, value);
}

// A failed read and a stored 0 look the same here; `TopGetInt` tells them apart.
std::uint32_t TopAttr(GlobalState* gsv, TopicId id, TopicAttr attribute) {
  std::uint32_t value = 0;
  return TopGetInt(gsv, id, attribute, &value) == kOk ? value : 0;
}

StatusCode TopGetOp(GlobalState* gsv, TopicId id, TopicOp* op) {
  std::uint32_t bits = 0;
  // On failure `*op` keeps what the caller had in it.
  ZUM_TRY(TopGetInt(gsv, id, TopicAttr::kOp, &bits));
  *op = TopicOp::from_bits(bits);
  return kOk;
}

StatusCode TopGetFlags(GlobalState* gsv, TopicId id, NodeFlags* flags) {
  std::uint32_t bits = 0;
  ZUM_TRY(TopGetInt(gsv, id, TopicAttr::kFlags, &bits));
  *flags = NodeFlags::from_bits(static_cast<std::uint16_t>(bits));
  return kOk;
}

StatusCode TopGetData(GlobalState* gsv, TopicId id, TopicAttr attribute, const char** text, std::size_t* length) {
  *text = nullptr;
  *length = 0;
  TopicSet* set = TopSetOf(gsv, id);
  return set != nullptr ? set->driver.GetData(gsv, set, id, attribute, text, length) : kFailed;
}

StatusCode TopFreeData(GlobalState* gsv, TopicId id, TopicAttr attribute, const char* text) {
  // An empty value is lent as null, so callers can give back whatever they got without a test.
  if (text == nullptr) return kOk;
  TopicSet* set = TopSetOf(gsv, id);
  return set != nullptr ? set->driver.FreeData(gsv, set, id, attribute, text) : kFailed;
}

StatusCode TopSetData(GlobalState* gsv, TopicId id, TopicAttr attribute, const char* text, std::size_t length) {
  TopicSet* set = nullptr;
  ZUM_TRY(TopWritableSet(gsv, id, &set));
  return set->driver.SetData(gsv, set, id, attribute, text, length);
}

StatusCode TopGetString(GlobalState* gsv, TopicId id, TopicAttr attribute, std::string* text) {
  const char* data = nullptr;
  std::size_t length = 0;
  ZUM_TRY(TopGetData(gsv, id, attribute, &data, &length));
  // The guard runs on return, after the copy has been made, so the lent string is still valid
  // while it is read.
  const ScopeGuard give_back([&] { TopFreeData(gsv, id, attribute, data); });
  *text = data != nullptr ? data : "";
  return kOk;
}

StatusCode TopSetString(GlobalState* gsv, TopicId id, TopicAttr attribute, const std::string& text) {
  // The stored length includes the NUL, so "plum" is written with length 5. An empty text is
  // written with 0, which clears the value instead of storing a lone NUL.
  return TopSetData(gsv, id, attribute, text.c_str(), text.empty() ? 0 : text.size() + 1);
}

// Lends a string without asking the caller to free it. The slot after the last one used holds the
// oldest string; that one goes back to the driver and the new one takes its place. With four slots
// and `cache_position` 3, the next slot is (3 + 1) % 4 = 0.
const char* TopAttrStr(GlobalState* gsv, TopicId id, TopicAttr attribute) {
  TopicSet* set = TopSetOf(gsv, id);
  if (set == nullptr) return nullptr;
  const std::size_t position = (set->cache_position + 1) % set->cache.size();
  // The slot is emptied before anything can fail, so it never keeps a pointer to freed text. If
  // the fetch below fails, `cache_position` stays put and the empty slot is tried again next time.
  if (const CachedTopicString oldest = std::exchange(set->cache[position], {}); oldest.text != nullptr) {
    set->driver.FreeData(gsv, set, oldest.id, oldest.attribute, oldest.text);
  }

  const char* text = nullptr;
  std::size_t length = 0;
  if (set->driver.GetData(gsv, set, id, attribute, &text, &length) != kOk || text == nullptr) return nullptr;
  set->cache[position] = {id, attribute, text};
  set->cache_position = position;
  return text;
}

// Compares addresses, not contents, and clears every match, as one string may sit in several
// slots. Without this, `TopAttrStr` would later give the driver a string that it has already
// freed.
void TopForgetString(TopicSet* set, const char* text) {
  for (CachedTopicString& cached : set->cache) {
    if (cached.text == text) cached = {};
  }
}

StatusCode TopAttrLoadNames(GlobalState* gsv) {
  TopicState* state = CurrentTopicState(gsv);
  if (state == nullptr) return kFailed;
  if (state->attribute_names != nullptr) return kOk;
  auto* loaded = HeapNew<TopicAttrNames>(gsv, gsv->root_heap);
  if (loaded == nullptr) return kFailed;

  // The names' codes run in the order of the attributes.
  MessageCode code = msg::kTopicAttrNone;
  // Adding or moving an attribute requires the same change in the message codes, or all names
  // after it shift.
  for (auto& name : loaded->names)
    STR_copy(gsv, name.data(), MSG_text(gsv, code++), name.size());
  // The table is published only when it is complete, and its pointer then marks the loading as
  // done.
  state->attribute_names = loaded;
  return kOk;
}

const char* TopAttrName(GlobalState* gsv, TopicAttr attribute) {
  if (TopAttrLoadNames(gsv) != kOk) return "???";
  const auto number = static_cast<std::size_t>(attribute);
  // A number outside the table gets the name of entry 0.
  return CurrentTopicState(gsv)->attribute_names->names[number < kTopicAttrCount ? number : 0].data();
}

TopicAttr TopAttrByName(GlobalState* gsv, const char* name) {
  if (name == nullptr || TopAttrLoadNames(gsv) != kOk) return TopicAttr::kNone;
  // Entry 0 is left out, since its name would give `kNone` anyway.
  for (std::size_t number = 1; number < kTopicAttrCount; ++number) {
    const auto attribute = static_cast<TopicAttr>(number);
    if (Stricmp(gsv, TopAttrName(gsv, attribute), name) == 0) return attribute;
  }
  return TopicAttr::kNone;
}

}  // namespace zum
