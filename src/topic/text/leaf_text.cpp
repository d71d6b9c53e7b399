/*
 * Writes words and field tests as query text, parses such text, and finds the topic that a text
 * stands for. The parsers share LeafScanner, which takes one part after another off the front of
 * the text, so the order of their calls is the grammar. TvalFindText chooses by the first
 * character: a quote means a word, a parenthesis a word or a field test, and anything else a topic
 * name. The parsers and TvalFindText set their result only on success, except that TvalFindText
 * first resets the id.
 */
#include "topic/text/leaf_text.h"

#include <algorithm>
#include <optional>

#include "core/base/characters.h"
#include "core/strings/strings.h"
#include "core/values/operator_names.h"
#include "topic/model/shared_leaves.h"
#include "topic/model/words.h"

namespace zum {

namespace {

constexpr char kBackquote = '`';

// Each backquote inside the text is doubled, so a`b becomes `a``b`. LeafScanner's close_quote
// undoes this.
std::string Backquoted(std::string_view text) {
  std::string quoted(1, kBackquote);
  for (const char c : text)
    quoted.append(c == kBackquote ? 2 : 1, c);
  return quoted + kBackquote;
}

/// Whether the query lexer would read the value as anything but one plain word.
bool NeedsBackquotes(GlobalState* gsv, const std::string& value) {
  const bool plain = std::all_of(value.begin(), value.end(), [gsv](char c) { return IsAlnum(gsv, c); });
  // The empty value is tested by itself because all_of holds for an empty range. A value that
  // spells an operator needs quotes too, or it would be read as that operator.
  return !plain || value.empty() || TpopFromStr(gsv, value.c_str()) != Operator::kNone;
}

/// Takes the parts of a leaf's text off its front.
class LeafScanner {
 public:
  LeafScanner(GlobalState* gsv, std::string_view text) : gsv_(gsv), rest_(text) {}

  // Parentheses, brackets and backquotes in front of a token are skipped like spaces, so "(title"
  // gives "title". At the end of the text the token is empty.
  std::string token() {
    skip_while([&](char c) { return separates(c); });
    return std::string(skip_while([&](char c) { return !separates(c); }));
  }

  /// Takes the next token if it is that modifier.
  bool modifier(Operator which) {
    const std::string_view before = rest_;
    if (EqualIgnoringCase(gsv_, token(), TpopToStr(gsv_, which))) return true;
    // The token was taken off to be compared, so it is put back for the next part to read.
    rest_ = before;
    return false;
  }

  TopicOp op() { return TpopFromStr(gsv_, token().c_str()); }

  /// The text between the next backquote and the one that closes it.
  std::optional<std::string> backquoted() {
    skip_while([](char c) { return c != kBackquote; });
    if (rest_.empty()) return std::nullopt;
    const std::string_view body = rest_.substr(1);
    // A backslash protects a backquote only where the text does not read to its end without that.
    std::optional<std::string> text = close_quote(body, false);
    const bool ends_here = rest_.find(kBackquote) == std::string_view::npos;
    return text && ends_here ? text : close_quote(body, true);
  }

  std::int32_t argument() {
    skip_spaces();
    // The bracket is parsed but not taken off, so the argument has to be the last part that is
    // read.
    return rest_.starts_with('[') ? TopArgParse(rest_) : 0;
  }

  /// The rest up to the parenthesis that it does not open itself.
  std::optional<std::string> value() {
    skip_spaces();
    if (rest_.starts_with(kBackquote)) return backquoted();
    // Counts the parentheses that the value opens itself. From "a(b) c) d" it takes "a(b) c": the
    // first closing one brings the count back to 0, and the second has no partner and ends the
    // value. Text without such a parenthesis gives no value.
    int open = 0;
    const std::string_view text = skip_while([&](char c) {
      if (c == '(') ++open;
      return c != ')' || open-- > 0;
    });
    if (rest_.empty()) return std::nullopt;
    return std::string(text);
  }

 private:
  bool separates(char c) const {
    return IsSpace(gsv_, c) || std::string_view("()[]`").find(c) != std::string_view::npos;
  }

  void skip_spaces() {
    skip_while([&](char c) { return IsSpace(gsv_, c); });
  }

  template <typename Predicate>
  std::string_view skip_while(Predicate holds) {
    const std::string_view skipped(rest_.begin(), std::find_if_not(rest_.begin(), rest_.end(), holds));
    rest_.remove_prefix(skipped.size());
    return skipped;
  }

  // Starts again from `body` on each call, which lets backquoted() try two readings. On success
  // the rest begins just behind the closing quote.
  std::optional<std::string> close_quote(std::string_view body, bool backslash_protects) {
    std::string text;
    for (rest_ = body; !rest_.empty(); rest_.remove_prefix(1)) {
      if (rest_.starts_with("``") || (backslash_protects && rest_.starts_with("\\`"))) {
        // Drops the first character of the pair, so the backquote after it is added below as plain
        // text and not taken for the end.
        rest_.remove_prefix(1);
      } else if (rest_.front() == kBackquote) {
        rest_.remove_prefix(1);
        return text;
      }
      text += rest_.front();
    }
    return std::nullopt;
  }

  GlobalState* gsv_;
  // A view into the caller's text, which must outlive the scanner.
  std::string_view rest_;
};

TopicOp WithModifier(TopicOp op, Operator modifier, bool wanted) {
  return wanted ? TpopSetModifier(op, modifier, ModifierChange::kSet) : op;
}

WordLeaf QuotedWord(std::string_view text) {
  // Without a bracket, find gives npos, and min turns that into the length. The second substr is
  // then empty instead of out of range.
  const std::size_t bracket = std::min(text.find('['), text.size());
  return {TopQuote(text.substr(0, bracket), Operator::kNone), TopQuoteOp(text), TopArgParse(text.substr(bracket))};
}

StatusCode FindWord(GlobalState* gsv, const WordLeaf& leaf, TopicId* id) {
  return TvalFindWordAt(gsv, nullptr, id, kAnyLeafName, leaf.text.c_str(), leaf.op, leaf.argument);
}

// The word form is tried first. Text that does not parse as a leaf, or whose operator is not a
// word operator, is read as a field test.
StatusCode FindParenthesised(GlobalState* gsv, std::string_view text, TopicId* id) {
  if (WordLeaf leaf; TvalLeafParse(gsv, text, &leaf) == kOk && TpopIsWord(leaf.op)) return FindWord(gsv, leaf, id);
  FieldTest test;
  ZUM_TRY(TvalFieldParse(gsv, text, &test));
  return TvalFindFieldAt(gsv, nullptr, id, kAnyLeafName, test.name, test.op, test.value);
}

StatusCode FindNamed(GlobalState* gsv, TopicSet* set, const char* name, const char* prefix, TopicId* id) {
  // Room for two dots and the closing NUL, so a name of 5 characters with a prefix of 3 gets 11
  // bytes.
  constexpr std::size_t kRoomForDotsAndNul = 3;
  const std::size_t prefix_length = prefix != nullptr ? std::string_view(prefix).size() : 0;
  std::string qualified(std::string_view(name).size() + prefix_length + kRoomForDotsAndNul, '\0');
  STR_prefix(gsv, name, prefix, PrefixMode::kAdd, qualified.data(), qualified.size());
  // The buffer may be longer than the name in it, so it is passed as a C string, which ends at the
  // first NUL.
  return TopLookup(gsv, set, TopicLookup::kIdOfName, qualified.c_str(), id);
}

}  // namespace

// The order is fixed and matters, since TvalLeafParse asks for kMany before kCase and would not
// recognise them the other way round. Each modifier brings its own space.
std::string ModifierPrefixes(GlobalState* gsv, Modifiers modifiers) {
  std::string text;
  for (const Operator modifier : {Operator::kMany, Operator::kCase, Operator::kNot, Operator::kOrder}) {
    if (modifiers.has(TpopModifierBit(modifier))) text.append(TpopToStr(gsv, modifier)).append(" ");
  }
  return text;
}

// 0 stands for no argument, which is also what the scanner gives when there is no bracket.
std::string ArgumentSuffix(std::int32_t argument) { return argument != 0 ? '[' + TopArgStr(argument) + ']' : ""; }

std::string TvalLeafStr(GlobalState* gsv, const WordLeaf& leaf) {
  // Other modifiers of the operator are dropped from the text.
  const std::string prefixes = ModifierPrefixes(gsv, leaf.op.modifiers & (Modifier::kMany | Modifier::kCase));
  return prefixes + TpopToStr(gsv, leaf.op.code) + Backquoted(leaf.text) + ArgumentSuffix(leaf.argument);
}

std::string TvalFieldStr(GlobalState* gsv, const FieldTest& test) {
  const std::string prefixes = ModifierPrefixes(gsv, test.op.modifiers & Modifier::kCase);
  const std::string value = NeedsBackquotes(gsv, test.value) ? Backquoted(test.value) : test.value;
  // kNot is written as part of the operator, inside the parentheses, while kCase goes in front of
  // them.
  const TopicOp op(test.op.code, test.op.modifiers & Modifier::kNot);
  return prefixes + '(' + test.name + ' ' + TpopToStr(gsv, op) + ' ' + value + ')';
}

StatusCode TvalLeafParse(GlobalState* gsv, std::string_view text, WordLeaf* leaf) {
  LeafScanner scanner(gsv, text);
  const bool many = scanner.modifier(Operator::kMany);
  const bool exact_case = scanner.modifier(Operator::kCase);
  const TopicOp op = scanner.op();
  // Reading the word also moves the scanner behind the closing quote, where the argument is
  // expected.
  const std::optional<std::string> word = scanner.backquoted();
  if (op == Operator::kNone || !word) return kFailed;
  *leaf = {*word, WithModifier(WithModifier(op, Operator::kMany, many), Operator::kCase, exact_case),
           scanner.argument()};
  return kOk;
}

StatusCode TvalFieldParse(GlobalState* gsv, std::string_view text, FieldTest* test) {
  LeafScanner scanner(gsv, text);
  const bool exact_case = scanner.modifier(Operator::kCase);
  const bool negated = scanner.modifier(Operator::kNot);
  // The field operator has to follow the modifiers directly. It is checked before the name, the
  // comparison and the value are read.
  if (scanner.op() != Operator::kField) return kFailed;
  const std::string field = scanner.token();
  const TopicOp op = scanner.op();
  const std::optional<std::string> value = scanner.value();
  if (!TpopIsFieldOp(op) || !value) return kFailed;
  *test = {field, WithModifier(WithModifier(op, Operator::kNot, negated), Operator::kCase, exact_case), *value};
  return kOk;
}

// Any failure of a search comes back as kFailed, so a caller cannot tell a syntax error from a
// topic that does not exist. The prefix is used for plain names alone.
StatusCode TvalFindText(GlobalState* gsv, TopicSet* set, TopicId* id, const char* text, const char* prefix) {
  *id = kNoTopic;
  if (text == nullptr || *text == '\0') return kFailed;
  TopicId found = kNoTopic;
  const StatusCode status = TopIsQuoteChar(*text) ? FindWord(gsv, QuotedWord(text), &found)
                            : *text == '('        ? FindParenthesised(gsv, text, &found)
                                                  : FindNamed(gsv, set, text, prefix, &found);
  // A search can succeed and still yield no topic, which counts as a failure too.
  if (status != kOk || found == kNoTopic) return kFailed;
  *id = found;
  return kOk;
}

}  // namespace zum
