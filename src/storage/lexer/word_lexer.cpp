// The built-in word lexer. Nearly every byte that is indexed passes through `DecidedToken`, the rest through
// `WordScanner::take_while`.

#include <algorithm>

#include "core/base/characters.h"
#include "storage/lexer/record.h"

namespace zum {
namespace {

/// Where the token buffer keeps the blanks that are held for the next call: behind the longest token and its NUL.
constexpr std::size_t kHeldBlanksAt = kMaxWordToken + 1;

constexpr int kClassAlnum = kClassUpper | kClassLower | kClassDigit;

constexpr bool EndsSentence(int c) { return c == '.' || c == '?' || c == '!'; }

/// Whether `window` begins with the commonest token between words, one blank that no white space follows. Only a
/// character of the window is looked at, so the source is not asked for more.
bool IsLoneBlank(const std::uint8_t* classes, std::string_view window) {
  if (window.size() < 2 || (classes[ByteOf(' ')] & (kClassAlnum | kClassSpace)) != kClassSpace) return false;
  const int next = ByteOf(window[1]);
  return (classes[next] & kClassSpace) == 0 && next != '\n';
}

/// The length of the token that begins `text`, when the characters of `text` decide it without a source and it is one
/// of the kinds that make up most of a text: a word with no dot after it, a lone blank, punctuation or a sentence end.
/// Otherwise 0. The token's characters are copied to `out`, which has room for the longest token.
std::size_t DecidedToken(const std::uint8_t* classes, std::string_view text, char* out, int* token) {
  const auto is_alnum = [classes](int c) { return (classes[c] & kClassAlnum) != 0; };
  const auto is_space = [classes](int c) { return (classes[c] & kClassSpace) != 0 || c == '\n'; };
  const auto length_while = [&](auto belongs) {
    const char* const stop = text.data() + std::min(text.size(), kMaxWordToken);
    const char* next = text.data();
    char* copy = out;
    while (next != stop && belongs(ByteOf(*next)))
      *copy++ = *next++;
    // At the limit, or where the text ends, the scanner would read on.
    return next != stop ? static_cast<std::size_t>(next - text.data()) : 0;
  };
  const int first = ByteOf(text.front());
  if (is_alnum(first)) {
    *token = kTokenWord;
    const std::size_t length = length_while(is_alnum);
    return length > 0 && text[length] != '.' ? length : 0;
  }
  if (is_space(first)) {
    *token = kTokenWhite;
    out[0] = ' ';
    return first == ' ' && IsLoneBlank(classes, text) ? 1 : 0;
  }
  if (EndsSentence(first)) {
    *token = kTokenSentenceEnd;
    return length_while([](int c) { return EndsSentence(c) || c == ' ' || c == '\t'; });
  }
  *token = kTokenPunctuation;
  return length_while([&](int c) { return !is_alnum(c) && !is_space(c) && !EndsSentence(c); });
}

/// Reads one token into the lexer's buffer.
class WordScanner {
 public:
  WordScanner(const GlobalState* gsv, Lexer* lexer, LEX_getc source)
      : classes_(gsv->language.CtypeTable), lexer_(*lexer), source_(source) {}

  /// `first` is the character that comes next.
  DstrToken scan(int first) {
    if (is_alnum(first)) return word();
    if (is_space(first)) return white_space();
    if (EndsSentence(first)) {
      take_while([](int c) { return EndsSentence(c) || c == ' ' || c == '\t'; });
      return kTokenSentenceEnd;
    }
    take_while([this](int c) { return !is_alnum(c) && !is_space(c) && !EndsSentence(c); });
    return kTokenPunctuation;
  }

  std::size_t length() const { return length_; }

 private:
  bool is_alnum(int c) const { return (classes_[c] & kClassAlnum) != 0; }
  bool is_space(int c) const { return (classes_[c] & kClassSpace) != 0 || c == '\n'; }

  DstrToken word() {
    while (take_while([this](int c) { return is_alnum(c); }) == '.' && length_ <= kMaxWordBeforeDot) {
      lexer_.input.skip(1);
      const int after_dot = lexer_.input.peek(source_);
      if (!IsCharacterItem(after_dot) || !is_alnum(after_dot)) {
        lexer_.input.unread(".");
        break;
      }
      lexer_.token[length_++] = '.';
    }
    return kTokenWord;
  }

  DstrToken white_space() {
    const int next = take_while([this](int c) { return c != '\n' && is_space(c); });
    return next == '\n' && length_ < kMaxWordToken ? line_ends() : kTokenWhite;
  }

  /// The token reaches to the last newline of a run of white space. The rest of the run is the token after it.
  DstrToken line_ends() {
    take_while([this](int c) { return is_space(c); });
    const std::string_view run(lexer_.token.data(), length_);
    length_ = run.rfind('\n') + 1;
    const std::string_view blanks = run.substr(length_);
    *std::copy(blanks.begin(), blanks.end(), &lexer_.token[kHeldBlanksAt]) = '\0';
    lexer_.held_blanks = static_cast<std::uint8_t>(blanks.size());
    return run.find('\n') + 1 < length_ ? kTokenParagraph : kTokenNewline;
  }

  /// Adds characters to the token while they belong and there is room. Returns the item after them, which stays unread.
  template <typename Predicate>
  int take_while(Predicate belongs) {
    for (;;) {
      const std::string_view window = lexer_.input.window();
      const std::size_t limit = std::min(window.size(), kMaxWordToken - length_);
      char* const out = &lexer_.token[length_];
      std::size_t count = 0;
      for (; count < limit && belongs(ByteOf(window[count])); ++count)
        out[count] = window[count];
      length_ += count;
      lexer_.input.skip(count);
      if (count < window.size()) return ByteOf(window[count]);

      const int next = lexer_.input.peek(source_);
      if (!IsCharacterItem(next)) return next;
    }
  }

  const std::uint8_t* classes_;
  Lexer& lexer_;
  LEX_getc source_;
  std::size_t length_ = 0;
};

}  // namespace

int LEX_word_match(GlobalState* gsv, Lexer* lexer, LEX_getc source, std::string_view* text) {
  if (lexer->held_blanks > 0) {
    *text = {&lexer->token[kHeldBlanksAt], std::exchange(lexer->held_blanks, 0)};
    return kTokenWhite;
  }
  const int first = lexer->input.peek(source);
  if (!IsCharacterItem(first)) {
    *text = "";
    return lexer->input.take_item();
  }
  if (first == ' ' && IsLoneBlank(gsv->language.CtypeTable, lexer->input.window())) {
    lexer->input.skip(1);
    lexer->token[0] = ' ';
    *text = lexer->finish_token(1);
    return kTokenWhite;
  }
  WordScanner scanner(gsv, lexer, source);
  const DstrToken token = scanner.scan(first);
  *text = lexer->finish_token(scanner.length());
  return token;
}

std::size_t LEX_word_match_more(GlobalState* gsv, Lexer* lexer, std::span<LexToken> out, std::span<char> texts) {
  std::size_t count = 0;
  // The blanks stay where the lexer holds them, since nothing of a run is written there.
  if (lexer->held_blanks > 0 && !out.empty()) {
    out[count++] = {kTokenWhite, {&lexer->token[kHeldBlanksAt], std::exchange(lexer->held_blanks, 0)}};
  }
  const std::uint8_t* classes = gsv->language.CtypeTable;
  std::string_view rest = lexer->input.window();
  while (!rest.empty() && count < out.size() && texts.size() > kMaxWordToken) {
    int token = 0;
    const std::size_t length = DecidedToken(classes, rest, texts.data(), &token);
    if (length == 0) break;
    texts[length] = '\0';
    out[count++] = {token, {texts.data(), length}};
    texts = texts.subspan(length + 1);
    rest.remove_prefix(length);
  }
  lexer->input.skip(lexer->input.window().size() - rest.size());
  return count;
}

}  // namespace zum
