/*
 * Turns one outline record into a node of the topic set, or into a new definition of the node that
 * already has its name. otlCreate has MakeNode read the definition, look the name up and then
 * redefine or create, after which flags, numbers and notes are stored. OutlineResolve does the
 * lookup for references and falls back on otlCreate when the name is not there. The status
 * `kLeafExisted` travels up through these steps to say that a leaf was found rather than made, and
 * otlCreate then stores notes alone. Negative statuses are failures.
 */
#include "topic/outline/creation.h"

#include <algorithm>

#include "core/runtime/scan.h"
#include "messages/queries.h"
#include "topic/model/attributes.h"
#include "topic/model/change_tracking.h"
#include "topic/model/editing.h"
#include "topic/model/holders.h"
#include "topic/model/shared_leaves.h"
#include "topic/model/tree.h"
#include "topic/outline/syntax.h"

namespace zum {
namespace {

// A node apart from its name, notes and children.
struct Definition {
  TopicOp op;
  // The word for word operators, the joined name and value for field tests, the zone list for In;
  // empty for other operators.
  std::string text;
  std::int32_t argument = 0;
};

StatusCode Refuse(GlobalState* gsv, const OutlineRecord& record, MessageCode reason) {
  return otlReport(gsv, OutlineProblem::kError, record, reason);
}

// The field branch replaces the whole definition: the operator found in the definition text takes
// the place of the record's, and the argument falls back to 0.
StatusCode ReadDefinition(GlobalState* gsv, const OutlineRecord& record, Definition* definition) {
  *definition = {record.op, TpopIsWord(record.op) ? record.word : "", record.argument};
  if (record.op.code == Operator::kTopic) return Refuse(gsv, record, msg::kOutlineTopicOperator);
  if (record.op.code == Operator::kField || TpopIsFieldOp(record.op)) {
    const char* text = record.option(gsv, outline_key::kDefinition);
    if (text == nullptr) return Refuse(gsv, record, msg::kOutlineNoDefinition);
    const auto test = OutlineSplitDefinition(gsv, text);
    if (!test) return Refuse(gsv, record, msg::kOutlineBadDefinition);
    *definition = {test->op, TopFieldText(test->name, test->value)};
  } else if (record.op.code == Operator::kIn) {
    const char* text = record.option(gsv, outline_key::kZones);
    if (text == nullptr) return Refuse(gsv, record, msg::kOutlineNoZones);
    const ZoneNames zones = TopZoneListParse(gsv, text);
    // One empty zone name spoils the list. Accepted names are turned back into text by
    // TopZoneListStr, and otlRedefine compares that form with the stored text.
    if (std::count(zones.begin(), zones.end(), "") > 0) return Refuse(gsv, record, msg::kOutlineBadZones);
    definition->text = TopZoneListStr(zones);
  }
  return kOk;
}

// A name that is absent from the set is no error: the result is `kOk` with `*id` at `kNoTopic`, so
// callers must test the id as well. An empty name skips the lookup and ends the same way.
StatusCode FindNamed(GlobalState* gsv, TopicSet* set, const std::string& name, TopicId* id) {
  *id = kNoTopic;
  if (name.empty()) return kOk;
  const StatusCode status = TopLookup(gsv, set, TopicLookup::kIdOfName, name.c_str(), id);
  if (status != kOk) *id = kNoTopic;
  return status < 0 ? status : kOk;
}

// May give `kLeafExisted`.
StatusCode NewNode(GlobalState* gsv, TopicSet* set, const char* name, const Definition& definition, TopicId* id) {
  if (TpopIsWord(definition.op)) {
    return TvalFindWord(gsv, set, id, name, definition.text.c_str(), definition.op, definition.argument);
  }
  if (TpopIsFieldOp(definition.op)) {
    FieldTest test;
    // Takes apart the text that ReadDefinition joined with TopFieldText.
    TopFieldSplit(definition.text, &test);
    return TvalFindField(gsv, set, id, name, test.name, definition.op, test.value);
  }
  if (definition.op.code != Operator::kIn) return TopNew(gsv, set, id, name, definition.op);
  return TopInNew(gsv, set, id, name, definition.op, TopZoneListParse(gsv, definition.text));
}

StatusCode RemoveChildren(GlobalState* gsv, TopicId id) {
  // Works on a list gathered beforehand, since unlinking changes the chain that is being followed.
  std::vector<TopicId> links;
  ZUM_TRY(TopLinks(gsv, id, Chain::kChildren, &links));
  for (const TopicId link : links) {
    // The child has to be read from the link before the link is removed. Children whose operators
    // carry text are unlinked but not passed to TopDeleteUnused.
    const TopicId child = TopAttr(gsv, link, TopicAttr::kChild);
    ZUM_TRY(TopUnlink(gsv, link));
    if (!TpopHasText(TopOpOf(gsv, child))) ZUM_TRY(TopDeleteUnused(gsv, child));
  }
  return kOk;
}

// Gives `kLeafExisted` for a leaf that is as the definition has it.
StatusCode otlRedefine(GlobalState* gsv, TopicId id, const Definition& definition) {
  std::string text;
  ZUM_TRY(TopGetString(gsv, id, TopicAttr::kText, &text));
  // All of operator, text and argument must agree for the leaf to be left alone. Nodes without
  // text go on even when the operator is the same, because their old children have to make way for
  // those of the new definition.
  if (TpopHasText(definition.op) && TopOpOf(gsv, id) == definition.op && text == definition.text &&
      TopArgOf(gsv, id) == definition.argument) {
    return kLeafExisted;
  }
  // The old children go before the operator changes. The text comes last, and is written only if
  // it differs from the one read at the top.
  ZUM_TRY(RemoveChildren(gsv, id));
  ZUM_TRY(TopChange(gsv, id, definition.op, definition.argument, true));
  if (text == definition.text) return kOk;
  if (TpopIsWord(definition.op)) return TopSetText(gsv, id, definition.text.c_str());
  // This branch writes the attribute directly, so it notes the modification itself first.
  ZUM_TRY(TopNoteChange(gsv, nullptr, id, TopicChange::kModified));
  return TopSetString(gsv, id, TopicAttr::kText, definition.text);
}

std::vector<std::string> PhraseWords(std::string_view text) {
  std::vector<std::string> words;
  for (std::size_t start = 0; (start = text.find_first_not_of(kPhraseSeparators, start)) != std::string_view::npos;) {
    // Without a further separator the length is computed from npos, and substr cuts it at the end
    // of the text. With a blank as separator, "new  york" gives "new" and "york", never an empty
    // word.
    words.emplace_back(text.substr(start, text.find_first_of(kPhraseSeparators, start) - start));
    start += words.back().size();
  }
  return words;
}

// Gives `kLeafExisted` for a single word that was there already.
StatusCode otlPhraseLeaves(GlobalState* gsv, TopicSet* set, OutlineRecord* record) {
  const std::vector<std::string> words = PhraseWords(record->word);
  if (words.empty() || words.size() > kMaxPhraseWords) return kFailed;
  // A single word needs no Phrase above it: the leaf itself becomes the record's node.
  if (words.size() == 1)
    return TvalFindWord(gsv, set, &record->node, nullptr, words[0].c_str(), record->phrase_leaf, 0);

  ZUM_TRY(TopNew(gsv, set, &record->node, nullptr, record->op));
  for (const std::string& word : words) {
    TopicId leaf = kNoTopic;
    // Only negative statuses count as failure, so a word that already has a leaf is linked like a
    // new one.
    if (TvalFindWord(gsv, set, &leaf, nullptr, word.c_str(), record->phrase_leaf, 0) < 0) return kFailed;
    ZUM_TRY(TopLink(gsv, nullptr, record->node, leaf));
  }
  return kOk;
}

// May give `kLeafExisted`.
StatusCode MakeNode(GlobalState* gsv, TopicSet* set, OutlineRecord* record) {
  // Reports negative statuses and passes the others on unchanged, which lets `kLeafExisted` reach
  // otlCreate.
  const auto or_refuse = [&](StatusCode status, MessageCode reason) {
    return status < 0 ? Refuse(gsv, *record, reason) : status;
  };
  // Phrase records take their words from `record->word`; ReadDefinition and the name lookup are
  // not used for them.
  if (record->phrase_leaf != Operator::kNone)
    return or_refuse(otlPhraseLeaves(gsv, set, record), msg::kOutlineNotCreated);

  Definition definition;
  ZUM_TRY(ReadDefinition(gsv, *record, &definition));
  ZUM_TRY(or_refuse(FindNamed(gsv, set, record->name, &record->node), msg::kOutlineNotCreated));
  // A known name means redefinition, so the node keeps its id and whatever links lead to it.
  if (record->node != kNoTopic) return or_refuse(otlRedefine(gsv, record->node, definition), msg::kOutlineNotRedefined);

  ZUM_TRY(or_refuse(NewNode(gsv, set, record->name.c_str(), definition, &record->node), msg::kOutlineNotCreated));
  return or_refuse(TopChange(gsv, record->node, std::nullopt, definition.argument, false), msg::kOutlineArgumentNotSet);
}

StatusCode otlIds(GlobalState* gsv, OutlineTarget* target, const OutlineRecord& record) {
  if (const CdbEntry* indexed = CDB_find(gsv, record.entry, outline_key::kIndexed)) {
    NodeFlags flags;
    ZUM_TRY(TopGetFlags(gsv, record.node, &flags));
    // Both flags are written together so that they stay opposites. Without the option neither is
    // touched.
    flags.set(NodeFlag::kAlwaysNumbered, indexed->boolean());
    flags.set(NodeFlag::kNeverNumbered, !indexed->boolean());
    ZUM_TRY(TopSetInt(gsv, record.node, TopicAttr::kFlags, flags.bits()));
  }

  const char* ids = record.option(gsv, outline_key::kIds);
  if (!target->use_ids || ids == nullptr) return kOk;
  // Numbers that the text does not supply stay 0, and a 0 is not stored: "7 0 9" sets the iid and
  // the second stamp only.
  std::uint16_t iid = 0;
  std::uint16_t stamp = 0;
  std::uint16_t stamp2 = 0;
  STR_sscanf(gsv, ids, "%hd %hd %hd", &iid, &stamp, &stamp2);
  for (const auto& [attribute, value] :
       {std::pair{TopicAttr::kIid, iid}, {TopicAttr::kStamp, stamp}, {TopicAttr::kStamp2, stamp2}}) {
    if (value != 0) ZUM_TRY(TopSetInt(gsv, record.node, attribute, value));
  }
  // The placeholder for unnumbered nodes must not raise the maximum.
  if (iid != kUnnumberedIid) target->largest_iid = std::max(target->largest_iid, iid);
  return kOk;
}

StatusCode StoreNotes(GlobalState* gsv, const OutlineRecord& record) {
  for (const OutlineNote& note : kOutlineNotes) {
    const char* text = record.option(gsv, note.key);
    // An absent option leaves the node's note as it is.
    if (text != nullptr && TopSetString(gsv, record.node, note.attribute, text) != kOk) {
      return Refuse(gsv, record, msg::kOutlineNotStored);
    }
  }
  return kOk;
}

StatusCode StoreAttributes(GlobalState* gsv, OutlineTarget* target, const OutlineRecord& record) {
  if (otlIds(gsv, target, record) != kOk) return Refuse(gsv, record, msg::kOutlineNotStored);
  return StoreNotes(gsv, record);
}

}  // namespace

StatusCode otlCreate(GlobalState* gsv, OutlineTarget* target, OutlineRecord* record) {
  const StatusCode status = MakeNode(gsv, target->set, record);
  if (status < 0) {
    // MakeNode may have set the node before a later step failed, so it is cleared for the caller.
    record->node = kNoTopic;
    return status;
  }
  // Leaves found in the set keep their flags and numbers, and are not asked for ids even when
  // `use_ids` is set.
  if (status == kLeafExisted) return StoreNotes(gsv, *record);
  if (target->use_ids && record->option(gsv, outline_key::kIds) == nullptr) {
    return Refuse(gsv, *record, msg::kOutlineNoIds);
  }
  return StoreAttributes(gsv, target, *record);
}

// A found node gets the attributes of the reference but keeps its definition. For a missing one
// the given operator replaces the record's before creation, and the outcome is a warning unless
// that is a word operator.
StatusCode OutlineResolve(GlobalState* gsv, OutlineTarget* target, OutlineRecord* record, TopicOp op) {
  if (FindNamed(gsv, target->set, record->name, &record->node) != kOk) {
    return Refuse(gsv, *record, msg::kOutlineNotLinked);
  }
  if (record->node != kNoTopic) return StoreAttributes(gsv, target, *record);

  record->op = op;
  ZUM_TRY(otlCreate(gsv, target, record));
  return TpopIsWord(op) ? kOk : otlReport(gsv, OutlineProblem::kWarning, *record, msg::kOutlineUndefinedTopic);
}

}  // namespace zum
