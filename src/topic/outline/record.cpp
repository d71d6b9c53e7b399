/*
 * Turns one entry of the configuration file into an outline record, and holds the schema against
 * which such a file is checked. The values of a line are consumed from both ends: negation and
 * weight from the front, the operator from the back, and what is left may be at most one name or
 * quoted text. Options under the line then add to this or replace parts of it, and whether the
 * entry has nested topics settles what a missing operator means. Problems go through one reporting
 * function whose result callers can return directly, as it fails for errors and not for warnings.
 */
#include "topic/outline/record.h"

#include <algorithm>
#include <span>

#include "core/runtime/message.h"
#include "core/runtime/message_sink.h"
#include "core/runtime/message_text.h"
#include "core/values/operator_names.h"
#include "messages/queries.h"
#include "topic/model/words.h"
#include "topic/outline/syntax.h"

namespace zum {

// Declared ahead because topic rows may hold topic rows: kTopicRow needs the address of this
// array, and the array contains kTopicRow. The size must equal the number of entries in the
// definition below, so a new option means changing it here too.
extern const CdbKeyword kOutlineTopicKeys[12];

namespace {

constexpr std::int32_t kMaxRecordValues = 6;

constexpr CdbKeyword kTopicRow = CdbKey("", OutlineKey::kTopic, kCdbString)
                                     .at_least(0)
                                     .at_most(kMaxRecordValues)
                                     .repeatable()
                                     .holding(kOutlineTopicKeys);

// The options share one key number, so they are told apart by their text, as OutlineRecord::option
// does.
constexpr CdbKeyword Option(const char* key, CdbValueType type = kCdbString) {
  return CdbKey(key, OutlineKey::kOption, type).unique();
}

constexpr CdbKeyword kFileKeys[] = {
    CdbKey(outline_key::kMajorStamp, OutlineKey::kMajorStamp, kCdbInt).unique(),
    CdbKey(outline_key::kMinorStamp, OutlineKey::kMinorStamp, kCdbInt).unique(),
    CdbKey(outline_key::kOperatorName, OutlineKey::kOperatorName, kCdbString).repeatable(),
    kTopicRow,
};

using Values = std::span<const CdbArg>;

// A quoted value is text even if it reads like a mark. Once the record is negated no further mark
// is taken, so in "~ ~ x" the second one stays among the values.
void TakeNegation(GlobalState* gsv, Values* values, LinkWeight* weight) {
  if (weight->negate || values->empty() || values->front().quote != '\0') return;
  weight->negate = otlIsNotMark(gsv, values->front().text);
  if (weight->negate) *values = values->subspan(1);
}

// The mark may stand on either side of the weight: "~ 0.50 x" and "0.50 ~ x" give the same. A
// value that is no weight is left in place for the name or operator.
void TakeLinkWeight(GlobalState* gsv, Values* values, LinkWeight* weight) {
  TakeNegation(gsv, values, weight);
  if (values->empty() || values->front().quote != '\0') return;
  const int percent = otlWeight(gsv, values->front().text);
  if (percent == kMalformedWeight) return;
  weight->weight = static_cast<std::uint8_t>(percent);
  *values = values->subspan(1);
  TakeNegation(gsv, values, weight);
}

// Takes the operator off the end of the values. False when they are not at most a text and an operator.
bool TakeOperator(GlobalState* gsv, Values* values, OutlineRecord* record) {
  // A lone unquoted value is tried as an operator first, which is why a name that reads like one
  // needs backquotes.
  if (!values->empty() && values->back().quote == '\0') {
    record->op = OutlineOperator(gsv, values->back().text, &record->argument);
  }
  if (record->op != Operator::kNone) *values = values->first(values->size() - 1);
  return values->size() <= 1;
}

// The quotes name an operator, which the record's own may only modify.
StatusCode TakeQuotedText(GlobalState* gsv, const CdbArg& value, OutlineRecord* record) {
  // The file reader has either taken the quotes off and noted them in value.quote, or left them in
  // the text.
  TopicOp quoted = value.quote != '\0' ? TopQuoteOp({&value.quote, 1}) : TopQuoteOp(value.text);
  const std::string text = value.quote != '\0' ? value.text : TopQuote(value.text, Operator::kNone);
  // With a blank inside, the text is a phrase: the operator that the quotes name moves to
  // phrase_leaf, and Phrase takes its place. So 'big cat' is a phrase whose words get the operator
  // of the single quote.
  if (std::any_of(text.begin(), text.end(), TopIsBlank)) record->phrase_leaf = std::exchange(quoted, Operator::kPhrase);

  // If a wordtext option supplies the word, the quoted text serves as the name. Otherwise it is
  // the word, and replaces what otlValues may have put there.
  const bool has_own_word = TpopIsWord(quoted) && record->option(gsv, outline_key::kWordText) != nullptr;
  (has_own_word ? record->name : record->word) = text;
  if (record->op == Operator::kNone) {
    record->op = quoted;
    return kOk;
  }
  const bool is_modifier = !TpopModifierBit(record->op).empty();
  const TopicOp modified = is_modifier ? TpopSetModifier(quoted, record->op.code, ModifierChange::kSet) : TopicOp();
  // An operator of the record's own that is no modifier, or does not suit the quoted one, ends
  // here.
  if (modified == Operator::kNone) return otlReport(gsv, OutlineProblem::kError, *record, msg::kOutlineOperatorMisfit);
  record->op = modified;
  return kOk;
}

// Called for a record without nested topics. A named reference passes silently, while an unnamed
// And gets both warnings.
void WarnOfMissingChildren(GlobalState* gsv, const OutlineRecord& record) {
  if (record.phrase_leaf != Operator::kNone || record.op == Operator::kField || TpopHasText(record.op)) return;
  if (record.op != Operator::kNone) otlReport(gsv, OutlineProblem::kWarning, record, msg::kOutlineOperatorMisfit);
  if (record.name.empty()) otlReport(gsv, OutlineProblem::kWarning, record, msg::kOutlineNoName);
}

// For these reasons an error is followed by the message stack; a warning is not.
bool ShowsStack(MessageCode reason) {
  constexpr MessageCode kReasons[] = {
      msg::kOutlineNotCreated,   msg::kOutlineNotLinked,      msg::kOutlineNotStored, msg::kOutlineArgumentNotSet,
      msg::kOutlineNotRedefined, msg::kOutlineOperatorMisfit, msg::kOutlineNoIds};
  return std::find(std::begin(kReasons), std::end(kReasons), reason) != std::end(kReasons);
}

}  // namespace

const CdbKeyword kOutlineTopicKeys[] = {
    kTopicRow,
    Option(outline_key::kDefinition),
    Option(outline_key::kIds),
    Option(outline_key::kIndexed, kCdbBoolean),
    Option("replaces"),
    Option("deleted", kCdbBoolean),
    Option(outline_key::kAnnotation),
    Option(outline_key::kAuthor),
    Option(outline_key::kDate),
    Option(outline_key::kWordText),
    Option(outline_key::kZones),
    Option(outline_key::kArgument),
};

CdbSchema OutlineSchema() { return kFileKeys; }

const char* OutlineRecord::option(GlobalState* gsv, const char* key) const {
  return CDB_arg_text(CDB_find(gsv, entry, key), 1);
}

StatusCode otlValues(GlobalState* gsv, const CdbEntry& entry, OutlineRecord* record) {
  record->entry = &entry;
  // A view that shrinks as values are taken; the entry itself stays unchanged.
  Values values(entry.values, static_cast<std::size_t>(entry.value_count));
  TakeLinkWeight(gsv, &values, &record->weight);
  if (!TakeOperator(gsv, &values, record))
    return otlReport(gsv, OutlineProblem::kError, *record, msg::kOutlineBadValues);

  if (const char* word = record->option(gsv, outline_key::kWordText)) record->word = word;
  // Wins over an argument that came with the operator, so it has to follow TakeOperator.
  if (const char* argument = record->option(gsv, outline_key::kArgument)) record->argument = TopArgParse(argument);
  if (!values.empty() && (values[0].quote != '\0' || TopIsQuoteChar(*values[0].text))) {
    ZUM_TRY(TakeQuotedText(gsv, values[0], record));
  } else if (!values.empty()) {
    record->name = OutlineNameOf(values[0].text);
  }

  // Decided last, because a quoted text may still have supplied the operator.
  if (entry.first(OutlineKey::kTopic) == nullptr) {
    WarnOfMissingChildren(gsv, *record);
  } else if (record->op == Operator::kNone) {
    record->op = Operator::kAccrue;
  }
  return kOk;
}

StatusCode otlReport(GlobalState* gsv, OutlineProblem kind, const OutlineRecord& record, MessageCode reason) {
  const bool is_error = kind == OutlineProblem::kError;
  MessageText found;
  const std::string text = MSG_lookup(gsv, reason, MessageTitles::kGroup, &found) == kOk ? MSG_text(gsv, reason) : "?";
  // With neither name nor operator, the line number alone must identify the record.
  if (record.name.empty() && record.op == Operator::kNone) {
    MSG_report(gsv, MessageLevel::kStatus, is_error ? msg::kOutlineLineError : msg::kOutlineLineWarning,
               record.entry->line, text);
  } else {
    MSG_report(gsv, MessageLevel::kStatus, is_error ? msg::kOutlineTopicError : msg::kOutlineTopicWarning,
               record.entry->line, record.name.empty() ? TpopToStr(gsv, record.op) : record.name.c_str(), text);
  }
  if (is_error && ShowsStack(reason)) MSG_show_stack(gsv);
  return is_error ? kFailed : kOk;
}

}  // namespace zum
