#include "core/values/wildcard.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "core/base/characters.h"

namespace zum {
namespace {

constexpr std::string_view kSpecialCharacters = "{[?!*";

bool IsSpecial(char c) { return kSpecialCharacters.find(c) != std::string_view::npos; }

/// The part of a pattern that is still to be read.
class PatternReader {
 public:
  explicit PatternReader(std::string_view pattern) : rest_(pattern) {}

  std::string_view rest() const { return rest_; }
  bool at_end() const { return rest_.empty(); }
  bool at(char c) const { return rest_.starts_with(c); }

  /// Passes `c` if it comes next, unprotected.
  bool skip(char c) {
    const bool found = at(c);
    if (found) rest_.remove_prefix(1);
    return found;
  }

  /// The next character, with its protection resolved; none when the pattern ends first.
  std::optional<char> take() {
    skip('\\');
    if (at_end()) return std::nullopt;
    const char c = rest_.front();
    rest_.remove_prefix(1);
    return c;
  }

  /// Passes everything up to and including an unprotected `closer`.
  bool skip_past(char closer) {
    while (!skip(closer)) {
      if (!take()) return false;
    }
    return true;
  }

 private:
  std::string_view rest_;
};

/// Stars cut a pattern into runs. From a given start a run matches in one way or not at all, and the star after it
/// absorbs anything, so only the earliest end of each run matters. Matching therefore never backtracks over a star.
class Matcher {
 public:
  Matcher(GlobalState* gsv, std::string_view text, LetterCase letter_case)
      : gsv_(gsv), text_(text), fold_(letter_case == LetterCase::kFold) {}

  bool matches(PatternReader pattern) const {
    std::size_t position = 0;
    if (!match_run(pattern, position)) return false;
    while (pattern.at('*')) {
      while (pattern.skip('*'))
        continue;
      if (pattern.at_end()) return true;
      if (!find_run(pattern, position)) return false;
    }
    return position == text_.size();
  }

 private:
  // Each of the following moves `pattern` and `position` past what it has matched.

  /// Finds the match of the next run that ends first; for the last run, one that ends with the text.
  bool find_run(PatternReader& pattern, std::size_t& position) const {
    const PatternReader run = pattern;
    std::size_t best_end = std::string_view::npos;
    for (std::size_t start = position; start < std::min(best_end, text_.size()); ++start) {
      PatternReader rest = run;
      std::size_t end = start;
      if (match_run(rest, end) && end < best_end && (!rest.at_end() || end == text_.size())) {
        best_end = end;
        pattern = rest;
      }
    }
    position = best_end;
    return best_end != std::string_view::npos;
  }

  bool match_run(PatternReader& pattern, std::size_t& position) const {
    while (!pattern.at_end() && !pattern.at('*')) {
      if (position == text_.size()) return false;
      if (!(pattern.skip('{') ? match_alternatives(pattern, position) : match_one(pattern, text_[position++]))) {
        return false;
      }
    }
    return true;
  }

  bool match_one(PatternReader& pattern, char c) const {
    if (pattern.skip('?') || pattern.skip('!')) return true;
    if (pattern.skip('[')) return match_set(pattern, c);
    const std::optional<char> literal = pattern.take();
    return literal && code(*literal) == code(c);
  }

  bool match_set(PatternReader& pattern, char c) const {
    const bool negated = pattern.skip('^');
    bool found = pattern.skip('-') && c == '-';
    while (!found && !pattern.at(']')) {
      const std::optional<char> low = pattern.take();
      std::optional<char> high = low;
      if (pattern.skip('-')) high = pattern.at(']') ? std::nullopt : pattern.take();
      if (!low || !high) return false;
      found = code(*low) <= code(c) && code(c) <= code(*high);
    }
    return found != negated && pattern.skip_past(']');
  }

  /// The first alternative that fits is final, even if the rest of the pattern then fails.
  bool match_alternatives(PatternReader& pattern, std::size_t& position) const {
    do {
      std::size_t end = position;
      bool fits = true;
      for (; !pattern.at(',') && !pattern.at('}'); ++end) {
        const std::optional<char> literal = pattern.take();
        if (!literal) return false;
        fits = fits && end < text_.size() && collates_equal(*literal, text_[end]);
      }
      if (fits) {
        position = end;
        return pattern.skip_past('}');
      }
    } while (pattern.skip(','));
    return false;
  }

  std::uint8_t code(char c) const { return ByteOf(fold_ ? ToUpper(gsv_, c) : c); }
  bool collates_equal(char a, char b) const {
    return (fold_ ? Strnicmp(gsv_, &a, &b, 1) : Strncmp(gsv_, &a, &b, 1)) == 0;
  }

  GlobalState* gsv_;
  std::string_view text_;
  bool fold_;
};

/// Follows the brackets of a pattern. `closer` is that of the open set or braces, else NUL.
bool FitsSyntax(char c, Refusals refusals, char& closer) {
  switch (c) {
    case '[':
    case '{':
      if (closer != '\0') return false;
      closer = c == '[' ? ']' : '}';
      return true;
    case ']':
    case '}':
      if (closer != c) return false;
      closer = '\0';
      return true;
    case '-':
      return closer == ']' || !refusals.has(Refuse::kDashOutsideSet);
    case ',':
      return closer == '}' || !refusals.has(Refuse::kCommaOutsideBraces);
    default:
      return true;
  }
}

/// Takes the next word off `text`; empty when there is none.
std::string_view TakeWord(const GlobalState* gsv, std::string_view& text) {
  const auto in_word = [gsv](char c) { return IsAlnum(gsv, c) || c == '*' || c == '?'; };
  const auto begin = std::find_if(text.begin(), text.end(), in_word);
  const auto end = std::find_if_not(begin, text.end(), in_word);
  text = {end, text.end()};
  return {begin, end};
}

bool WordMatches(GlobalState* gsv, std::string_view pattern, std::string_view word, LetterCase letter_case) {
  if (pattern.find_first_of("*?") != std::string_view::npos) return WILD_match(gsv, pattern, word, letter_case);
  if (letter_case == LetterCase::kFold) return EqualIgnoringCase(gsv, pattern, word);
  return pattern.size() == word.size() && Strncmp(gsv, pattern.data(), word.data(), word.size()) == 0;
}

bool StartsWithWords(GlobalState* gsv, std::span<const std::string_view> patterns, std::string_view text,
                     LetterCase letter_case) {
  for (const std::string_view pattern : patterns) {
    const std::string_view word = TakeWord(gsv, text);
    if (word.empty() || !WordMatches(gsv, pattern, word, letter_case)) return false;
  }
  return true;
}

}  // namespace

PatternKind WILD_check(std::string_view pattern, Refusals refusals) {
  bool has_special = false;
  char closer = '\0';
  for (PatternReader reader(pattern); !reader.at_end();) {
    const bool is_protected = reader.at('\\');
    const std::optional<char> c = reader.take();
    if (!c) return PatternKind::kMalformed;
    if (is_protected) continue;
    if (!FitsSyntax(*c, refusals, closer)) return PatternKind::kMalformed;
    has_special = has_special || IsSpecial(*c);
  }
  if (closer != '\0') return PatternKind::kMalformed;
  return has_special ? PatternKind::kPattern : PatternKind::kPlainText;
}

bool WILD_prefix(std::string_view pattern, char* out, std::size_t size) {
  if (size == 0) return false;
  PatternReader reader(pattern);
  std::size_t length = 0;
  while (length < size - 1 && !reader.at_end() && !IsSpecial(reader.rest().front())) {
    if (const std::optional<char> c = reader.take()) out[length++] = *c;
  }
  out[length] = '\0';
  return reader.rest() == "*";
}

bool WILD_match(GlobalState* gsv, const char* pattern, std::string_view text, LetterCase letter_case) {
  return pattern == nullptr || WILD_match(gsv, std::string_view(pattern), text, letter_case);
}

bool WILD_match(GlobalState* gsv, std::string_view pattern, std::string_view text, LetterCase letter_case) {
  if (text.data() == nullptr) return false;
  return Matcher(gsv, text.substr(0, text.find('\0')), letter_case).matches(PatternReader(pattern));
}

bool STR_match_words(GlobalState* gsv, std::string_view pattern, std::string_view text, LetterCase letter_case) {
  constexpr std::size_t kMaxWords = 32;
  constexpr std::size_t kMaxCharacters = 132;
  std::array<std::string_view, kMaxWords> words;
  std::size_t count = 0;
  for (std::size_t room = kMaxCharacters; count < kMaxWords; room -= words[count++].size()) {
    words[count] = TakeWord(gsv, pattern).substr(0, room);
    if (words[count].empty()) break;
  }

  for (std::string_view from = text; !TakeWord(gsv, text).empty(); from = text) {
    if (StartsWithWords(gsv, std::span(words).first(count), from, letter_case)) return true;
  }
  return false;
}

}  // namespace zum
