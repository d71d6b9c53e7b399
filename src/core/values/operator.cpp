/*
 * Holds the fixed facts about each query operator and answers from them how operators may be
 * modified and nested. The operator's number picks its row through TpopRow, and the routines below
 * combine that row with the modifiers carried by the TopicOp. None of them keeps any state.
 */
#include "core/values/operator.h"

#include "messages/operator_names.h"

namespace zum {
namespace {

using enum Modifier;
using enum OperatorClass;
using enum OperatorTrait;

// Short names for the rows below. Operator stays qualified in this file, because its kNot, kCase,
// kMany and kOrder would clash with the Modifier names opened above.
constexpr ScoreKind kNoScore = ScoreKind::kNone;
constexpr ScoreKind kHitBit = ScoreKind::kHitBit;
constexpr ScoreKind kScoreByte = ScoreKind::kScoreByte;

}  // namespace

// The position of a row is its operator's number, so Any stands at index 15 as kAny demands;
// moving a row would change the meaning of stored numbers. A new operator goes at the end,
// together with a higher kOperatorCount. The last three columns are traits, allowed modifiers and
// the modifier the row stands for, and are empty where left out. The extern declaration in the
// header makes this constant visible to other sources.
constexpr std::array<OperatorRow, kOperatorCount> TpopTable = {{
    {"None", 0, kPseudo, kNoScore, msg::kOperatorNameNone},
    {"_Assign", 80, kPseudo, kNoScore, msg::kOperatorNameAssign},
    {"Not", 75, kPseudo, kNoScore, msg::kOperatorNameNot, {}, {}, kNot},
    {"Case", 75, kPseudo, kNoScore, msg::kOperatorNameCase, {}, {}, kCase},
    {"Many", 75, kPseudo, kNoScore, msg::kOperatorNameMany, {}, {}, kMany},
    {"Accrue", 70, kCombining, kScoreByte, msg::kOperatorNameAccrue},
    {"Or", 70, kCombining, kScoreByte, msg::kOperatorNameOr},
    {"_Average", 70, kCombining, kScoreByte, msg::kOperatorNameAverage, kInternal},
    {"And", 70, kCombining, kScoreByte, msg::kOperatorNameAnd},
    {"_System", 60, kPseudo, kNoScore, msg::kOperatorNameSystem, kText | kInternal},
    {"_Sql", 60, kPseudo, kNoScore, msg::kOperatorNameSql, kText | kInternal},
    {"All", 50, kProximity, kHitBit, msg::kOperatorNameAll, {}, kMany | kOrder},
    {"Paragraph", 45, kProximity, kHitBit, msg::kOperatorNameParagraph, {}, kMany | kOrder},
    {"Sentence", 40, kProximity, kHitBit, msg::kOperatorNameSentence, {}, kMany | kOrder},
    {"Phrase", 30, kProximity, kHitBit, msg::kOperatorNamePhrase, {}, kMany | kOrder},
    {"Any", 25, kProximity, kHitBit, msg::kOperatorNameAny, {}, kMany},
    {"Topic", 20, kPseudo, kNoScore, msg::kOperatorNameTopic},
    {"Field", 20, kPseudo, kNoScore, msg::kOperatorNameField},
    {"Word", 10, kWord, kHitBit, msg::kOperatorNameWord, kText, kCase | kMany},
    {"Stem", 10, kWord, kHitBit, msg::kOperatorNameStem, kText, kMany},
    {"Soundex", 10, kWord, kHitBit, msg::kOperatorNameSoundex, kText, kMany},
    {"Thesaurus", 10, kWord, kHitBit, msg::kOperatorNameThesaurus, kText | kAssisted, kMany},
    {"Wildcard", 10, kWord, kHitBit, msg::kOperatorNameWildcard, kText, kCase | kMany},
    {"=", 55, kField, kHitBit, msg::kOperatorNameEqual, kText, kNot | kCase},
    {">", 55, kField, kHitBit, msg::kOperatorNameGreater, kText, kNot | kCase},
    {"<", 55, kField, kHitBit, msg::kOperatorNameLess, kText, kNot | kCase},
    {">=", 55, kField, kHitBit, msg::kOperatorNameGreaterOrEqual, kText, kNot | kCase},
    {"<=", 55, kField, kHitBit, msg::kOperatorNameLessOrEqual, kText, kNot | kCase},
    {"Substring", 55, kField, kHitBit, msg::kOperatorNameSubstring, kText, kNot | kCase},
    {"Starts", 55, kField, kHitBit, msg::kOperatorNameStarts, kText, kNot | kCase},
    {"Ends", 55, kField, kHitBit, msg::kOperatorNameEnds, kText, kNot | kCase},
    {"Matches", 55, kField, kHitBit, msg::kOperatorNameMatches, kText, kNot | kCase},
    {"_Sec", 55, kField, kHitBit, msg::kOperatorNameSecurity, kText, kNot | kCase},
    {"Through", 55, kField, kHitBit, msg::kOperatorNameThrough, kText, kNot | kCase},
    {"Contains", 55, kField, kHitBit, msg::kOperatorNameContains, kText, kNot | kCase},
    {"Typo", 10, kWord, kHitBit, msg::kOperatorNameTypo, kText | kAssisted, kMany},
    {"Suggest", 10, kWord, kHitBit, msg::kOperatorNameSuggest, kText | kAssisted, kMany},
    {"_Leaf", 10, kPseudo, kNoScore, msg::kOperatorNameDefaultLeaf},
    {"_Comb", 70, kPseudo, kNoScore, msg::kOperatorNameDefaultCombiner},
    {"_Phrs", 30, kPseudo, kNoScore, msg::kOperatorNameDefaultPhrase},
    {"Near", 35, kProximity, kScoreByte, msg::kOperatorNameNear, {}, kOrder},
    {"Recent", 55, kPseudo, kScoreByte, msg::kOperatorNameRecent, kText | kInternal},
    {"_ZoneType", 48, kPseudo, kHitBit, msg::kOperatorNameZoneType, {}, kMany | kOrder},
    {"In", 48, kProximity, kHitBit, msg::kOperatorNameIn, {}, kMany},
    {"Order", 75, kPseudo, kNoScore, msg::kOperatorNameOrder, {}, {}, kOrder},
    {"Sum", 70, kCombining, kScoreByte, msg::kOperatorNameSum},
    {"Product", 70, kCombining, kScoreByte, msg::kOperatorNameProduct},
    {"Complement", 70, kCombining, kScoreByte, msg::kOperatorNameComplement, kUnary},
    {"YesNo", 70, kCombining, kScoreByte, msg::kOperatorNameYesNo, kUnary},
}};

// Pseudo rows have numbers in the table too, but these are not given out: Topic has 20 there and 0
// here.
int TpopPrecedence(TopicOp op) { return TpopClass(op) == kPseudo ? 0 : TpopRow(op).precedence; }

ScoreKind TpopScoreKind(TopicOp op) {
  const ScoreKind kind = TpopRow(op).score_kind;
  // Word gives one bit and Word with Many eight. Operators that already give a score, or none, are
  // unaffected.
  return kind == kHitBit && op.has(kMany) ? kScoreByte : kind;
}

// Setting Case on Word, number 0x12, gives the stored form 0x212; on Stem, which does not allow
// Case, it gives None.
TopicOp TpopSetModifier(TopicOp op, Operator modifier, ModifierChange change) {
  const Modifiers bit = TpopModifierBit(modifier);
  // Comes before the change is looked at, so even clearing a modifier that is not allowed gives
  // None. With kKeep the call is purely a test.
  if (!TpopRow(op).allowed_modifiers.has(bit)) return Operator::kNone;
  if (change != ModifierChange::kKeep) op.modifiers.set(bit, change == ModifierChange::kSet);
  return op;
}

TopicOp TpopKeepModifiers(TopicOp op, Modifiers modifiers) {
  // Modifiers that are not allowed are dropped silently: Stem offered Case and Many takes Many
  // alone. Those already in op stay.
  op.modifiers.set(modifiers & TpopRow(op).allowed_modifiers);
  return op;
}

bool TpopMayContain(TopicOp parent, TopicOp child) {
  // Operators with a text are leaves. This refuses the word and field operators as parents.
  if (TpopClass(parent) == kPseudo || TpopHasText(parent)) return false;
  // Must precede the class test, since None is itself a pseudo operator and would be refused
  // there.
  if (child == Operator::kNone) return true;
  if (TpopClass(child) == kPseudo) return false;
  // Precedence does not matter here, so Or may hold And, a field comparison or another Or.
  if (TpopIsCombining(parent)) return true;

  // Any binds tightly enough to stand in a phrase, yet may hold whatever All may.
  const int limit = TpopPrecedence(parent.code == Operator::kAny ? Operator::kAll : parent.code);
  // Near cannot hold another Near, as 35 is not below 35, but it can hold a Phrase at 30. Other
  // proximity operators may hold their equals, such as a Phrase in a Phrase. Combining operators,
  // at 70, exceed every limit here.
  return parent.code == Operator::kNear ? TpopPrecedence(child) < limit : TpopPrecedence(child) <= limit;
}

}  // namespace zum
