/*
 * Translates between names, marks, weights and operators and their spelling in an outline, so that
 * the writer and the reader apply the same rules. The writing side asks the reading functions
 * whether a plain name would be taken for a mark, a weight or an operator, and wraps it in
 * backquotes if so. The reading side undoes that. A change to what counts as a mark or weight thus
 * reaches both sides at once.
 */
#include "topic/outline/syntax.h"

#include <algorithm>
#include <array>

#include "core/base/characters.h"
#include "core/values/comparison.h"
#include "core/values/operator_names.h"
#include "storage/config/escapes.h"
#include "topic/model/weights.h"

namespace zum {
namespace {

constexpr char kNameQuote = '`';
// At the start of a line or a value these begin a directive, an option, a block, a level or a quoted text.
constexpr std::string_view kSpecialStarts = "$/{}*`'\"@";
constexpr std::size_t kMaxFieldName = 63;

bool IsControl(char c) { return ByteOf(c) < ' '; }

// Gives two digits: '#' is 35, which is 2 times 16 plus 3, so the result is \x23.
std::string HexEscape(char c) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  return {'\\', 'x', kDigits[ByteOf(c) / kDigits.size()], kDigits[ByteOf(c) % kDigits.size()]};
}

}  // namespace

bool otlIsNotMark(GlobalState* gsv, const std::string& value) {
  return value == "~" || TpopFromStr(gsv, value.c_str()) == Operator::kNot;
}

// Turns "[0.50]" into "0.50" before parsing. Brackets with nothing between them are left on.
int otlWeight(GlobalState* gsv, std::string_view value) {
  if (value.size() > 2 && value.starts_with('[') && value.ends_with(']')) value = value.substr(1, value.size() - 2);
  return TopWeightParse(gsv, value);
}

TopicOp OutlineOperator(GlobalState* gsv, const std::string& value, std::int32_t* distance) {
  const TopicOp op = TpopFromStr(gsv, value.c_str(), distance);
  return op.code != Operator::kTopic ? op : TopicOp();
}

bool OutlineIsBare(const GlobalState* gsv, std::string_view text) {
  return std::none_of(text.begin(), text.end(), [gsv](char c) { return c == '#' || IsControl(c) || IsSpace(gsv, c); });
}

// A tab stays as it is; other control characters except the newline become hexadecimal.
std::string OutlineEscape(char c, char quote) {
  if (c == '\n') return "\\n";
  if (c == quote || c == '\\') return {'\\', c};
  return IsControl(c) && c != '\t' ? HexEscape(c) : std::string(1, c);
}

// Needs a name that is not empty, as its first character is examined. The operator test matters
// for a name that stands alone, since the reader tries the last value of a line as an operator.
std::string OutlineNameValue(GlobalState* gsv, const std::string& name, bool alone) {
  const bool misread = !OutlineIsBare(gsv, name) || kSpecialStarts.find(name.front()) != std::string_view::npos ||
                       otlIsNotMark(gsv, name) || otlWeight(gsv, name) != kMalformedWeight ||
                       (alone && OutlineOperator(gsv, name) != Operator::kNone);
  if (!misread) return name;

  std::string value(1, kNameQuote);
  for (const char c : name) {
    // Backquotes do not protect a blank or '#' from the file reader, so these must be written as
    // hexadecimal: "c#" becomes `c\x23`.
    value += OutlineIsBare(gsv, {&c, 1}) ? OutlineEscape(c, kNameQuote) : HexEscape(c);
  }
  return value + kNameQuote;
}

std::string OutlineNameOf(const std::string& value) {
  if (value.size() <= 2 || value.front() != kNameQuote || value.back() != kNameQuote) return value;
  std::string name(value.size(), '\0');
  const int length = STR_decode_escapes(name.data(), name.size() - 1, value.substr(1, value.size() - 2).c_str());
  name.resize(static_cast<std::size_t>(length));
  return name;
}

// Takes the definition by value because TPOP_split is given it as a writable buffer.
std::optional<FieldTest> OutlineSplitDefinition(GlobalState* gsv, std::string definition) {
  std::array<char, kMaxFieldName + 1> field{};
  TopicOp op;
  char* value = nullptr;
  if (TPOP_split(gsv, definition.data(), field.data(), field.size(), &op, &value) != kOk) return std::nullopt;
  return FieldTest{field.data(), op, value};
}

}  // namespace zum
