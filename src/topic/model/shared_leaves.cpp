/*
 * Looks in a set for a word or field leaf that can be used again; two of its four entry points
 * also make the leaf when the search finds none. Both kinds of leaf are described by one record
 * and go through the same search of the text index, a field test under the text that
 * `TopFieldText` builds from its field and value. The search writes `kNoTopic` when nothing fits,
 * and the creating routines rely on that to tell a leaf found from one still to be made.
 */
#include "topic/model/shared_leaves.h"

#include <optional>
#include <string>

#include "core/base/characters.h"
#include "topic/model/attributes.h"
#include "topic/model/editing.h"
#include "topic/model/field_nodes.h"
#include "topic/model/topic_state.h"

namespace zum {

namespace {

struct WantedLeaf {
  LeafName name;
  std::string text;
  TopicOp op;
  std::optional<std::int32_t> argument;  ///< None for a field test.
};

StatusCode TvalNameMatches(GlobalState* gsv, TopicId id, LeafName wanted, bool* matches) {
  std::string name;
  if (!wanted.any) ZUM_TRY(TopGetString(gsv, id, TopicAttr::kName, &name));
  *matches = wanted.any || EqualIgnoringCase(gsv, name, wanted.text);
  return kOk;
}

/// Sets `*found` when the node at this position of the text index is the leaf. `kEnd` when its text is another even
/// without regard to case.
StatusCode TestPosition(GlobalState* gsv, const TopicSet& set, std::uint32_t position, const WantedLeaf& wanted,
                        TopicId* found) {
  TopicId id = kNoTopic;
  std::string text;
  ZUM_TRY(TopGetInt(gsv, set.topic_base | position, TopicAttr::kTextIndex, &id));
  ZUM_TRY(TopGetString(gsv, id, TopicAttr::kText, &text));
  if (text != wanted.text) return Stricmp(gsv, text.c_str(), wanted.text.c_str()) == 0 ? kOk : kEnd;

  TopicOp op;
  std::uint32_t argument = 0;
  ZUM_TRY(TopGetOp(gsv, id, &op));
  ZUM_TRY(TopGetInt(gsv, id, TopicAttr::kOpArg, &argument));
  // An entry with the right text but another operator, argument or name does not end the scan,
  // since several leaves may share one text.
  if (op != wanted.op || (wanted.argument && *wanted.argument != static_cast<std::int32_t>(argument))) return kOk;
  bool named_so = false;
  ZUM_TRY(TvalNameMatches(gsv, id, wanted.name, &named_so));
  if (named_so) *found = id;
  return kOk;
}

/// The index ignores case, so the candidates stand together around the position that a lookup gives.
StatusCode SearchTextIndex(GlobalState* gsv, TopicSet* set, const WantedLeaf& wanted, TopicId* found) {
  *found = kNoTopic;
  set = TopDefaultSet(gsv, set);
  if (set == nullptr) return kFailed;
  // A leaf without text is never matched, so `TvalFindWord` with a null or empty text goes on
  // towards making a new one at each call.
  if (wanted.text.empty()) return kOk;
  std::uint32_t start = 0;
  std::uint32_t count = 0;
  const StatusCode looked_up = TopLookupText(gsv, set, wanted.text.c_str(), &start);
  if (looked_up == kTopicNotFound) return kOk;
  if (looked_up != kOk || TopGetInfo(gsv, set, TopicSetInfo::kTextCount, &count) != kOk) return kFailed;

  // `position` is signed so that the downward scan can step to -1 and stop there. With the entries
  // Cat, cat, CAT, dog and a lookup that gives 1, a search for CAT tests 1 and 0, then 2. If that
  // leaf does not fit either, dog ends the scan with `kEnd`, which counts as success.
  const auto scan = [&](std::int64_t position, int step) {
    StatusCode status = kOk;
    for (; status == kOk && *found == kNoTopic && position >= 0 && position < count; position += step)
      status = TestPosition(gsv, *set, static_cast<std::uint32_t>(position), wanted, found);
    return status == kOk || status == kEnd;
  };
  return scan(start, -1) && scan(start + 1, 1) ? kOk : kFailed;
}

// The text of `kAnyLeafName` is empty, so it passes without a check too.
StatusCode CheckNewName(GlobalState* gsv, TopicSet* set, LeafName name) {
  return *name.text != '\0' ? TopCheckNameFree(gsv, set, name.text) : kOk;
}

StatusCode FillWord(GlobalState* gsv, TopicId id, LeafName name, const char* text, std::int32_t argument) {
  ZUM_TRY(TopRename(gsv, id, name.text));
  if (text != nullptr) ZUM_TRY(TopSetText(gsv, id, text));
  return TopChange(gsv, id, std::nullopt, argument, false);
}

}  // namespace

StatusCode TvalFindWordAt(GlobalState* gsv, TopicSet* set, TopicId* id, LeafName name, const char* text, TopicOp op,
                          std::int32_t argument) {
  return SearchTextIndex(gsv, set, {name, text != nullptr ? text : "", op, argument}, id);
}

StatusCode TvalFindFieldAt(GlobalState* gsv, TopicSet* set, TopicId* id, LeafName name, std::string_view field,
                           TopicOp op, std::string_view value) {
  // No argument is given, so a leaf with the right text, operator and name fits whatever its
  // `kOpArg` holds.
  return SearchTextIndex(gsv, set, {name, TopFieldText(field, value), op, std::nullopt}, id);
}

StatusCode TvalFindWord(GlobalState* gsv, TopicSet* set, TopicId* id, LeafName name, const char* text, TopicOp op,
                        std::int32_t argument) {
  ZUM_TRY(TvalFindWordAt(gsv, set, id, name, text, op, argument));
  if (*id != kNoTopic) return kLeafExisted;
  // Checked before `TopNew`, so that a name refused here leaves no new node behind.
  ZUM_TRY(CheckNewName(gsv, set, name));

  TopicId leaf = kNoTopic;
  if (TopNew(gsv, set, &leaf, nullptr, op) != kOk) return kFailed;
  // Until the leaf is complete only the local variable names it: on failure it is deleted, and
  // `*id` is still `kNoTopic` from the search.
  if (FillWord(gsv, leaf, name, text, argument) != kOk) {
    TopDelete(gsv, leaf, false);
    return kFailed;
  }
  *id = leaf;
  return kOk;
}

StatusCode TvalFindField(GlobalState* gsv, TopicSet* set, TopicId* id, LeafName name, std::string_view field,
                         TopicOp op, std::string_view value) {
  ZUM_TRY(TvalFindFieldAt(gsv, set, id, name, field, op, value));
  if (*id != kNoTopic) return kLeafExisted;
  ZUM_TRY(CheckNewName(gsv, set, name));
  return TopFieldNew(gsv, set, id, name.text, field, op, value);
}

}  // namespace zum
