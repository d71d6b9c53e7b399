#include "storage/lexer/patterns.h"

#include <algorithm>
#include <array>
#include <new>
#include <string_view>

#include "core/strings/strings.h"
#include "messages/lexer.h"

namespace zum {
namespace {

constexpr int kEndOfPattern = kEnd;
constexpr std::size_t kMaxMacroDepth = 10;
constexpr std::size_t kMaxMacroName = 255;
/// Keeps the recursive descent within a task's stack.
constexpr int kMaxGroupDepth = 200;
/// Where a range ends whose '-' stands last in its class.
constexpr int kOpenRangeEnd = 31;

/// The parser's error exit.
struct PatternFault {
  MessageCode code;
};

/// The characters of a pattern, with the texts of its macros in their places.
class PatternReader {
 public:
  PatternReader(GlobalState* gsv, const std::vector<LexMacro>& macros, const char* text)
      : gsv_(gsv), macros_(macros), positions_{text} {}

  /// The next character as it stands.
  int peek() {
    while (depth_ > 0 && *positions_[depth_] == '\0')
      --depth_;
    const auto c = static_cast<unsigned char>(*positions_[depth_]);
    return c != '\0' ? c : kEndOfPattern;
  }

  int take() {
    const int c = peek();
    if (c != kEndOfPattern) ++positions_[depth_];
    return c;
  }

  /// The next character within a class, where a backslash joins two lines.
  int peek_member() {
    while (peek() == '\\' && positions_[depth_][1] == '\n')
      positions_[depth_] += 2;
    return peek();
  }

  /// The next character outside quotes and classes, where macros are expanded too.
  int peek_syntax() {
    while (peek_member() == '{')
      enter_macro();
    return peek();
  }

  /// Takes one character, or one escape.
  int take_character() {
    const int c = take();
    return c == '\\' ? take_escape() : c;
  }

 private:
  int take_escape() {
    // An octal escape reads one character too many, so each is taken only when the one after it is asked for.
    bool peeked = false;
    const auto read = [&] {
      if (peeked) take();
      peeked = true;
      return peek();
    };
    int look_ahead = kNoLookAhead;
    int value = STR_backslash(gsv_, read, &look_ahead);
    if (look_ahead == kNoLookAhead) take();
    if (value == kLineContinuation) value = take_character();
    if (value == kEnd) throw PatternFault{msg::kLexPatternCutShort};
    if (value < 0) throw PatternFault{static_cast<MessageCode>(value)};
    return value;
  }

  void enter_macro() {
    take();
    std::string name;
    for (int c = take(); c != '}'; c = take()) {
      if (c == kEndOfPattern) throw PatternFault{msg::kLexPatternCutShort};
      if (name.size() < kMaxMacroName) name += static_cast<char>(c);
    }
    const auto macro =
        std::find_if(macros_.rbegin(), macros_.rend(), [&](const LexMacro& known) { return known.name == name; });
    if (macro == macros_.rend()) throw PatternFault{msg::kLexUndefinedMacro};
    if (depth_ == kMaxMacroDepth) throw PatternFault{msg::kLexMacrosTooDeep};
    positions_[++depth_] = macro->pattern.c_str();
  }

  GlobalState* gsv_;
  const std::vector<LexMacro>& macros_;
  std::array<const char*, kMaxMacroDepth + 1> positions_;  ///< In the pattern, then in each open macro.
  std::size_t depth_ = 0;
};

/// A piece of automaton whose end node has no successor yet.
struct Fragment {
  LexNodeId start;
  LexNodeId end;
};

ByteSet Only(int byte) { return ByteSet().set(static_cast<std::size_t>(byte)); }

/// Parses one pattern by recursive descent, appending its nodes.
class LexParseState {
 public:
  LexParseState(GlobalState* gsv, LexPatterns* patterns, const char* text)
      : patterns_(*patterns), reader_(gsv, patterns->macros, text) {}

  void add_rule(std::int16_t token) {
    Fragment whole = alternatives(/*at_start=*/true);
    const bool dollar = reader_.peek_syntax() == '$';
    if (dollar) {
      reader_.take();
      if (reader_.peek_syntax() != kEndOfPattern) throw PatternFault{msg::kLexMisplacedDollar};
      whole = joined(whole, reading(Only('\n')));
    }
    patterns_.start = patterns_.start == kNoLexNode ? whole.start : new_node(whole.start, patterns_.start);
    LexNfaNode& last = node(whole.end);
    last.rule = ++patterns_.rule_count;
    last.token = token;
    last.ends_in_dollar = dollar;
  }

 private:
  Fragment alternatives(bool at_start) {
    Fragment result = sequence(at_start);
    while (reader_.peek_syntax() == '|') {
      reader_.take();
      const Fragment other = sequence(at_start);
      const LexNodeId end = new_node();
      node(result.end).first = end;
      node(other.end).first = end;
      result = {new_node(result.start, other.start), end};
    }
    return result;
  }

  Fragment sequence(bool at_start) {
    Fragment result = piece(at_start);
    for (int c = reader_.peek_syntax(); c != kEndOfPattern && c != '|' && c != ')' && c != '$';
         c = reader_.peek_syntax()) {
      result = joined(result, piece(/*at_start=*/false));
    }
    return result;
  }

  Fragment piece(bool at_start) {
    Fragment result = atom(at_start);
    for (int c = reader_.peek_syntax(); c == '*' || c == '+' || c == '?'; c = reader_.peek_syntax()) {
      reader_.take();
      const LexNodeId end = new_node();
      node(result.end).first = end;
      if (c != '?') node(result.end).second = result.start;
      result = {new_node(result.start, c != '+' ? end : kNoLexNode), end};
    }
    return result;
  }

  Fragment atom(bool at_start) {
    while (reader_.peek_syntax() == '"') {
      reader_.take();
      if (reader_.peek() != '"') return quoted_text();
      reader_.take();
    }
    switch (reader_.peek()) {
      case kEndOfPattern:
        throw PatternFault{msg::kLexPatternCutShort};
      case '$':
        throw PatternFault{msg::kLexMisplacedDollar};
      case '^':
        return line_begin(at_start);
      case '(':
        return group(at_start);
      case '[':
        return reading(character_class());
      case '.':
        reader_.take();
        return reading(~Only('\n'));
      default:
        return reading(Only(reader_.take_character()));
    }
  }

  Fragment quoted_text() {
    const LexNodeId start = new_node();
    LexNodeId end = start;
    for (int c = reader_.take(); c != '"'; c = reader_.take()) {
      if (c == kEndOfPattern) throw PatternFault{msg::kLexOpenQuote};
      end = append_read(end, Only(c));
    }
    return {start, end};
  }

  Fragment line_begin(bool at_start) {
    if (!at_start) throw PatternFault{msg::kLexMisplacedCaret};
    reader_.take();
    const LexNodeId end = new_node();
    const LexNodeId start = new_node(end);
    node(start).needs_line_begin = true;
    return {start, end};
  }

  Fragment group(bool at_start) {
    reader_.take();
    if (++group_depth_ > kMaxGroupDepth) throw PatternFault{msg::kLexTooComplex};
    const Fragment inner = alternatives(at_start);
    --group_depth_;
    const int closing = reader_.take();
    if (closing == '$') throw PatternFault{msg::kLexMisplacedDollar};
    if (closing != ')') throw PatternFault{msg::kLexOpenGroup};
    return inner;
  }

  ByteSet character_class() {
    reader_.take();
    const bool complement = reader_.peek_member() == '^';
    if (complement) reader_.take();
    if (reader_.peek_member() == ']') throw PatternFault{msg::kLexEmptyClass};

    ByteSet members;
    int previous = 0;
    while (reader_.peek_member() != ']') {
      int low = previous;
      if (reader_.peek() == '-') {
        reader_.take();
        previous = reader_.peek_member() == ']' ? kOpenRangeEnd : member();
      } else {
        low = previous = member();
      }
      for (int c = low; c <= previous; ++c)
        members.set(static_cast<std::size_t>(c));
    }
    reader_.take();
    return complement ? ~members : members;
  }

  int member() {
    if (reader_.peek() == kEndOfPattern) throw PatternFault{msg::kLexOpenClass};
    return reader_.take_character();
  }

  Fragment reading(const ByteSet& set) {
    const LexNodeId start = new_node();
    return {start, append_read(start, set)};
  }

  /// Makes `from` read a byte of `set`, and returns the new node that this leads to.
  LexNodeId append_read(LexNodeId from, const ByteSet& set) {
    const LexNodeId to = new_node();
    node(from) = {.reads = true, .set = set, .first = to};
    return to;
  }

  Fragment joined(Fragment head, Fragment tail) {
    node(head.end).first = tail.start;
    return {head.start, tail.end};
  }

  LexNodeId new_node(LexNodeId first = kNoLexNode, LexNodeId second = kNoLexNode) {
    patterns_.nodes.push_back({.first = first, .second = second});
    return static_cast<LexNodeId>(patterns_.nodes.size() - 1);
  }

  LexNfaNode& node(LexNodeId id) { return patterns_.nodes[id]; }

  LexPatterns& patterns_;
  PatternReader reader_;
  int group_depth_ = 0;
};

}  // namespace

MessageCode ParseLexPattern(GlobalState* gsv, LexPatterns* patterns, const char* text, std::int16_t token) {
  const std::size_t old_size = patterns->nodes.size();
  MessageCode code = msg::kLexOutOfMemory;
  try {
    LexParseState(gsv, patterns, text).add_rule(token);
    return kOk;
  } catch (const PatternFault& fault) {
    code = fault.code;
  } catch (const std::bad_alloc&) {
  }
  patterns->nodes.resize(old_size);
  return code;
}

}  // namespace zum
