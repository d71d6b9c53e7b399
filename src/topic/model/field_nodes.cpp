/*
 * Packs a field test or a list of zones into the one text attribute of a node and takes it apart
 * again. Both kinds of node are made by `NewNodeWithText`, which creates the node, marks it as
 * unnumbered where needed and then writes the text. A change to a field test reads the old parts
 * first, since the text can only be written as a whole.
 */
#include "topic/model/field_nodes.h"

#include <algorithm>

#include "core/base/characters.h"
#include "topic/model/attributes.h"
#include "topic/model/change_tracking.h"
#include "topic/model/editing.h"

namespace zum {

namespace {

/// Such fields are computed for each search, so no topic index can hold a result for them.
bool IsTransientField(std::string_view field) { return field.starts_with('$') || field.starts_with('#'); }

// `*id` is written only at the end, so a caller never gets the id of a node that was deleted
// again. The deletion need not be recursive, as the new node has no children yet.
StatusCode NewNodeWithText(GlobalState* gsv, TopicSet* set, TopicId* id, const char* topic_name, TopicOp op,
                           const std::string& text, bool numbered) {
  TopicId node = kNoTopic;
  if (TopNew(gsv, set, &node, topic_name, op) != kOk) return kFailed;
  if ((!numbered && TopSetInt(gsv, node, TopicAttr::kIid, kUnnumberedIid) != kOk) ||
      TopSetString(gsv, node, TopicAttr::kText, text) != kOk) {
    TopDelete(gsv, node, false);
    return kFailed;
  }
  *id = node;
  return kOk;
}

}  // namespace

std::string TopFieldText(std::string_view field, std::string_view value) {
  return std::string(field).append(" ").append(value);
}

void TopFieldSplit(std::string_view text, FieldTest* test) {
  // Only the first blank separates: "title big dog" gives "title" and "big dog". Without a blank,
  // `substr(0, npos)` takes the whole text as the name and the value is empty. The operator is
  // left as it was.
  const std::size_t blank = text.find(' ');
  test->name = text.substr(0, blank);
  test->value = blank != std::string_view::npos ? text.substr(blank + 1) : "";
}

StatusCode TopFieldNew(GlobalState* gsv, TopicSet* set, TopicId* id, const char* topic_name, std::string_view field,
                       TopicOp op, std::string_view value) {
  *id = kNoTopic;
  if (!TpopIsFieldOp(op)) return kFailed;
  return NewNodeWithText(gsv, set, id, topic_name, op, TopFieldText(field, value), !IsTransientField(field));
}

StatusCode TopFieldGet(GlobalState* gsv, TopicId id, FieldTest* test) {
  ZUM_TRY(TopGetOp(gsv, id, &test->op));
  if (!TpopIsFieldOp(test->op)) return kFailed;
  std::string text;
  ZUM_TRY(TopGetString(gsv, id, TopicAttr::kText, &text));
  TopFieldSplit(text, test);
  return kOk;
}

StatusCode TopFieldSet(GlobalState* gsv, TopicId id, const char* field, std::optional<TopicOp> op, const char* value) {
  if (op && !TpopIsFieldOp(*op)) return kFailed;
  FieldTest old;
  ZUM_TRY(TopFieldGet(gsv, id, &old));
  const bool new_op = op && *op != old.op;
  // Names are compared without regard to case, so "Title" for "title" is no change and the old
  // spelling stays, even when a new value is written. Values are compared exactly.
  const bool new_field = field != nullptr && !EqualIgnoringCase(gsv, field, old.name);
  const bool new_value = value != nullptr && value != old.value;

  if (new_op) ZUM_TRY(TopChange(gsv, id, op, std::nullopt, false));
  if (!new_field && !new_value) return kOk;
  const std::string text = TopFieldText(new_field ? field : old.name, new_value ? value : old.value);
  ZUM_TRY(TopSetString(gsv, id, TopicAttr::kText, text));
  // `TopChange` has already told the tracker about a new operator, so a note is needed here only
  // when the text alone has changed.
  if (!new_op) ZUM_TRY(TopNoteChange(gsv, nullptr, id, TopicChange::kModified));
  // Last, because the tracker of an overlay clears the IID.
  return new_field && IsTransientField(field) ? TopSetInt(gsv, id, TopicAttr::kIid, kUnnumberedIid) : kOk;
}

std::string TopZoneListStr(std::span<const std::string> names) {
  if (names.empty()) return {};
  std::string text = names.front();
  for (const std::string& name : names.subspan(1))
    text += ", " + name;
  // One name stands bare, as in "a", while two become "(a, b)". `TopZoneListParse` reads both
  // forms.
  return names.size() == 1 ? text : '(' + text + ')';
}

ZoneNames TopZoneListParse(const GlobalState* gsv, std::string_view text) {
  const auto is_space = [gsv](char c) { return IsSpace(gsv, c); };
  const auto ends_name = [&](char c) { return c == ',' || c == ')' || is_space(c); };
  const auto* at = std::find_if_not(text.begin(), text.end(), is_space);
  if (at != text.end() && *at == '(') ++at;

  ZoneNames names;
  while (true) {
    at = std::find_if_not(at, text.end(), is_space);
    // The rest of a name after white space is dropped, because the search goes on to the next
    // comma: "(big zone, b)" gives "big" and "b". An empty text gives one empty name, so the empty
    // list does not come back as an empty list.
    names.emplace_back(at, std::find_if(at, text.end(), ends_name));
    at = std::find(at, text.end(), ',');
    if (at == text.end()) return names;
    ++at;
  }
}

StatusCode TopInNew(GlobalState* gsv, TopicSet* set, TopicId* id, const char* topic_name, TopicOp op,
                    std::span<const std::string> names) {
  *id = kNoTopic;
  if (op.code != Operator::kIn) return kFailed;
  // An In node is made unnumbered whatever its zones are.
  return NewNodeWithText(gsv, set, id, topic_name, op, TopZoneListStr(names), false);
}

StatusCode TopInGet(GlobalState* gsv, TopicId id, ZoneNames* names) {
  std::string text;
  ZUM_TRY(TopGetString(gsv, id, TopicAttr::kText, &text));
  *names = TopZoneListParse(gsv, text);
  return kOk;
}

StatusCode TopInSet(GlobalState* gsv, TopicId id, std::span<const std::string> names) {
  if (TopOpOf(gsv, id).code != Operator::kIn) return kFailed;
  return TopSetString(gsv, id, TopicAttr::kText, TopZoneListStr(names));
}

}  // namespace zum
