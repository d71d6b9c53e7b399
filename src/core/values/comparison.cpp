/*
 * Applies field operators to texts, numbers and dates, and cuts a written condition into its
 * parts. Each comparison first forms a Verdict, mostly through JudgeText or JudgeOrder, and Decide
 * then applies Not in one place. Dates become spans of a day and go through TPOP_compare_range.
 * TPOP_split yields the field name, operator and value text.
 */
#include "core/values/comparison.h"

#include <algorithm>
#include <compare>
#include <string>

#include "core/base/characters.h"
#include "core/numbers/qfloat.h"
#include "core/strings/strings.h"
#include "core/values/operator_names.h"
#include "core/values/wildcard.h"

namespace zum {
namespace {

/// The answer of an operator before Not; none when it does not serve the type.
using Verdict = std::optional<bool>;

// The inequality acts as an exclusive or: with Not, true becomes false and false true. An empty
// verdict stays false even with Not.
bool Decide(TopicOp op, Verdict verdict) { return verdict.has_value() && *verdict != op.has(Modifier::kNot); }

// For ordered values Contains means equality. Text handles its own Contains before it gets here.
Verdict JudgeOrder(Operator code, std::strong_ordering order) {
  switch (code) {
    case Operator::kEqual:
    case Operator::kContains:
      return std::is_eq(order);
    case Operator::kGreater:
      return std::is_gt(order);
    case Operator::kLess:
      return std::is_lt(order);
    case Operator::kGreaterOrEqual:
      return std::is_gteq(order);
    case Operator::kLessOrEqual:
      return std::is_lteq(order);
    default:
      return std::nullopt;
  }
}

/// Over the shorter length; where that is equal, the shorter text comes first.
std::strong_ordering Collate(GlobalState* gsv, std::string_view a, std::string_view b, LetterCase letter_case) {
  const auto compare = letter_case == LetterCase::kExact ? Strncmp : Strnicmp;
  // Views need not end in a NUL, so the length is bounded. For ab and abc the first two characters
  // tie, then 2 against 3 puts ab first.
  const int order = compare(gsv, a.data(), b.data(), std::min(a.size(), b.size()));
  return order != 0 ? order <=> 0 : a.size() <=> b.size();
}

Verdict JudgeText(GlobalState* gsv, TopicOp op, std::string_view value, std::string_view operand) {
  const bool exact = op.has(Modifier::kCase);
  const LetterCase letter_case = exact ? LetterCase::kExact : LetterCase::kFold;
  // Equality does not go through Collate, so two texts that collate as equal may still differ
  // under the Equal operator.
  const auto is_operand = [&](std::string_view text) {
    return exact ? text == operand : EqualIgnoringCase(gsv, text, operand);
  };
  switch (op.code) {
    case Operator::kEqual:
      return is_operand(value);
    case Operator::kStarts:
      // substr() stops at the end of a shorter value, so new is tested whole against newer.
      return is_operand(value.substr(0, operand.size()));
    case Operator::kEnds:
      // The length test must come first, or the subtraction would wrap and substr() would throw.
      // For report.txt and .txt the tail starts at 10 - 4 = 6.
      return value.size() >= operand.size() && is_operand(value.substr(value.size() - operand.size()));
    case Operator::kSubstring:
      return exact ? STR_contains(gsv, operand, value) : STR_contains_fold(gsv, operand, value);
    case Operator::kMatches:
      return WILD_match(gsv, operand, value, letter_case);
    case Operator::kContains:
      return STR_match_words(gsv, operand, value, letter_case);
    default:
      return JudgeOrder(op.code, Collate(gsv, value, operand, letter_case));
  }
}

bool CompareDays(TopicOp op, std::uint32_t value, std::uint32_t operand, bool at_midnight, std::uint32_t day) {
  return TPOP_compare_range(op, value, operand, at_midnight ? std::optional(operand + day) : std::nullopt);
}

char* SkipSpace(const GlobalState* gsv, char* text) {
  while (IsSpace(gsv, *text))
    ++text;
  return text;
}

/// Takes the next run of characters other than white space off `text`.
std::string_view TakeWord(const GlobalState* gsv, char*& text) {
  // Moves the caller's pointer too, which ends up just behind the word. The view points into the
  // caller's text.
  const char* begin = text = SkipSpace(gsv, text);
  while (*text != '\0' && !IsSpace(gsv, *text))
    ++text;
  return {begin, text};
}

/// Removes the white space around `text`, and then the quotes around one or more characters.
char* Unquote(const GlobalState* gsv, char* text) {
  text = SkipSpace(gsv, text);
  std::size_t length = std::string_view(text).size();
  while (length > 0 && IsSpace(gsv, text[length - 1]))
    text[--length] = '\0';
  const bool opens_quote = text[0] == '"' || text[0] == '\'' || text[0] == '`';
  // Both ends must carry the same mark. A pair of quotes with nothing between them is shorter than
  // 3 and stays as it is.
  if (length < 3 || !opens_quote || text[length - 1] != text[0]) return text;
  text[length - 1] = '\0';
  return text + 1;
}

}  // namespace

bool TPOP_compare_text(GlobalState* gsv, TopicOp op, std::string_view value, std::string_view operand) {
  // A view without data is the empty text here, though not for the routines below.
  return Decide(op, JudgeText(gsv, op, value.empty() ? "" : value, operand.empty() ? "" : operand));
}

bool TPOP_compare_signed(TopicOp op, std::int32_t value, std::int32_t operand) {
  return Decide(op, JudgeOrder(op.code, value <=> operand));
}

bool TPOP_compare_unsigned(TopicOp op, std::uint32_t value, std::uint32_t operand) {
  // The arguments change places: the operand is the clearance and the value the protection.
  if (op.code == Operator::kSecurity) return Decide(op, TPOP_security_test(operand, value));
  return Decide(op, JudgeOrder(op.code, value <=> operand));
}

bool TPOP_compare_float(TopicOp op, const Qfloat& value, const Qfloat& operand) {
  return Decide(op, JudgeOrder(op.code, QFLOAT_compare(value, operand) <=> 0));
}

// A value inside the span counts as equal to it. With 100 to 200, the value 150 satisfies =, >=
// and <=, 200 is greater and 99 less. If high is not above low, nothing is inside and the order
// against low decides.
bool TPOP_compare_range(TopicOp op, std::uint32_t value, std::uint32_t low, std::optional<std::uint32_t> high) {
  const bool inside = high.has_value() && low <= value && value < *high;
  return Decide(op, JudgeOrder(op.code, inside ? std::strong_ordering::equal : value <=> low));
}

bool TPOP_compare_date(GlobalState* gsv, TopicOp op, DATE value, DATE operand) {
  return CompareDays(op, value, operand, SecondsSinceMidnight(gsv, operand) == 0, kSecondsPerDay);
}

bool TPOP_compare_xdate(GlobalState* gsv, TopicOp op, XDATE value, XDATE operand) {
  // Widened to a signed type, because a negative offset could wrap an unsigned sum. With an offset
  // of 60, the operand 1380 gives 1440, which is midnight, and its day runs from 1380 up to 2820.
  const bool at_midnight = (std::int64_t{operand} + SessionUtcOffset(gsv)) % kMinutesPerDay == 0;
  return CompareDays(op, value, operand, at_midnight, kMinutesPerDay);
}

bool TPOP_security_test(std::uint32_t clearance, std::uint32_t protection) {
  constexpr std::uint32_t kClosed = 0x8000'0000;
  constexpr std::uint32_t kGroups = 0x00FF'FF00;
  constexpr std::uint32_t kLevel = 0x0000'00FF;
  if ((protection & kClosed) != 0) return false;
  // Group bits put the level out of play: protection 0x305 opens to clearance 0x200 through bit 9,
  // though that clearance has level 0. Bits 24 to 30 are not looked at.
  if ((protection & kGroups) != 0) return (protection & clearance & kGroups) != 0;
  return (clearance & kLevel) >= (protection & kLevel);
}

StatusCode TPOP_split(GlobalState* gsv, char* text, char* name, std::size_t name_size, TopicOp* op, char** value) {
  const std::string_view field = TakeWord(gsv, text);
  if (field.empty() || field.size() >= name_size) return kFailed;
  STR_copy(gsv, name, field, name_size);

  *op = TpopFromStr(gsv, std::string(TakeWord(gsv, text)).c_str());
  if (!TpopIsFieldOp(*op)) return kFailed;

  *value = Unquote(gsv, text);
  return **value != '\0' ? kOk : kFailed;
}

}  // namespace zum
