/*
 * Copies, splits, decodes and matches short texts. No state is kept between calls: the cursor of
 * `STR_token` and the look-ahead of `STR_backslash` belong to the caller. `STR_token` and a
 * splitting `UTL_argv` write NULs into the caller's text and hand out pointers into it, so it must
 * be writable and outlive the words.
 */
#include "core/strings/strings.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/base/characters.h"
#include "messages/general.h"

namespace zum {
namespace {

constexpr int kMaxCountedWords = 32767;
constexpr std::size_t kMaxQualifier = 63;

constexpr bool IsOctalDigit(int c) { return c >= '0' && c <= '7'; }

// Takes exactly two digits and so never reads ahead: "41" gives 4 * 16 + 1 = 65. After a bad first
// digit the second is not read.
int HexEscape(FunctionRef<int()> read) {
  const int high = STR_hex_digit(read());
  if (high < 0) return msg::kBadEscape;
  const int low = STR_hex_digit(read());
  return low < 0 ? msg::kBadEscape.code : high * 16 + low;
}

int OctalEscape(int c, FunctionRef<int()> read, int* look_ahead) {
  int value = 0;
  for (; IsOctalDigit(c); c = read()) {
    value = value * 8 + (c - '0');
    // The number of digits is not limited, only the value: "101" gives 65, while "400" reaches 256
    // at its last digit and fails, with nothing stored in `look_ahead`.
    if (value > 0xFF) return msg::kBadEscape;
  }
  *look_ahead = c;
  return value;
}

// Where a word ends: at its closing `quote`, or at white space when it has none.
char* EndOfWord(const GlobalState* gsv, char* word, char quote) {
  for (; *word != '\0' && !(quote != '\0' ? *word == quote : IsSpace(gsv, *word)); ++word) {
    // Steps over the protected character, but not over the NUL after a final backslash, which must
    // still end the loop.
    if (word[0] == '\\' && word[1] != '\0') ++word;
  }
  return word;
}

// The length of the name's qualifier with both its dots, or 0.
std::size_t QualifierLength(std::string_view name) {
  if (!name.starts_with('.')) return 0;
  const std::size_t closing_dot = name.find('.', 1);
  // The dot's index is one more than the characters before it, so 63 still pass, and `npos` fails
  // the test. In ".set.topic" the dot is at 4 and the result is 5.
  return closing_dot <= kMaxQualifier + 1 ? closing_dot + 1 : 0;
}

std::string_view WithoutDots(std::string_view qualifier) {
  if (qualifier.starts_with('.')) qualifier.remove_prefix(1);
  if (qualifier.ends_with('.')) qualifier.remove_suffix(1);
  return qualifier;
}

}  // namespace

int STR_copy(GlobalState* /*gsv*/, char* destination, std::string_view source, std::size_t size) {
  if (destination == nullptr || size == 0) return 0;
  const std::size_t length = std::min(source.size(), size - 1);
  UTL_memmove(destination, source.data(), static_cast<std::ptrdiff_t>(length));
  destination[length] = '\0';
  return static_cast<int>(length);
}

int STR_copy(GlobalState* gsv, char* destination, const char* source, std::size_t size) {
  std::size_t length = 0;
  // Stops measuring at what fits, so a longer source needs no NUL. The sum on the left keeps a
  // `size` of 0 from wrapping.
  while (source != nullptr && length + 1 < size && source[length] != '\0') {
    ++length;
  }
  return STR_copy(gsv, destination, std::string_view(source, length), size);
}

char* STR_token(GlobalState* /*gsv*/, char** cursor, const char* delimiters) {
  char* token = *cursor + std::strspn(*cursor, delimiters);
  *cursor = token + std::strcspn(token, delimiters);
  if (*token == '\0') return nullptr;
  // Steps past the delimiter it overwrites, but stays on the text's own NUL, so that the next call
  // returns null.
  if (**cursor != '\0') *(*cursor)++ = '\0';
  return token;
}

std::int32_t STR_atoi(std::string_view text) {
  const auto skip = [&text](std::string_view start) {
    const bool found = text.starts_with(start);
    if (found) text.remove_prefix(start.size());
    return found;
  };
  // A text of nothing but white space gives `npos`, which must be cut to the size before it is
  // removed.
  text.remove_prefix(std::min(text.find_first_not_of("\t\n "), text.size()));
  // A sign counts only in decimal and only in front: "x-5" and "-0x10" both give 0.
  const int base = skip("0x") || skip("0X") || skip("x") || skip("X") ? 16 : 10;
  const bool negative = base == 10 && skip("-");

  // Unsigned, so that overflow wraps in a defined way: "xFFFFFFFF" gives -1.
  std::uint32_t value = 0;
  for (const char c : text) {
    const int digit = STR_hex_digit(c);
    if (digit < 0 || digit >= base) break;
    value = value * base + digit;
  }
  return static_cast<std::int32_t>(negative ? 0 - value : value);
}

int STR_backslash(GlobalState* /*gsv*/, FunctionRef<int()> read, int* look_ahead) {
  // The two strings run in parallel: 'n' is at index 3 of the first, the line feed at index 3 of
  // the second.
  constexpr std::string_view kLetters = "befnrtv";
  constexpr std::string_view kMeanings = "\b\033\f\n\r\t\v";

  *look_ahead = kNoLookAhead;
  const int c = read();
  if (c < 0) return kEnd;
  if (c == '\n') return kLineContinuation;
  if (c == 'x') return HexEscape(read);
  if (IsOctalDigit(c)) return OctalEscape(c, read, look_ahead);
  const std::size_t letter = kLetters.find(static_cast<char>(c));
  return letter != std::string_view::npos ? kMeanings[letter] : c;
}

int UTL_argv(GlobalState* gsv, char* text, std::span<char*> words) {
  const bool splitting = !words.empty();
  // One place is kept for the final null, so a span of one gets no words.
  const int most = splitting ? static_cast<int>(words.size()) - 1 : kMaxCountedWords;
  int count = 0;
  for (; text != nullptr && count < most; ++count) {
    while (*text != '\0' && IsSpace(gsv, *text)) {
      ++text;
    }
    if (*text == '\0') break;
    const char quote = *text == '"' || *text == '\'' ? *text++ : '\0';
    char* end = EndOfWord(gsv, text, quote);
    // Found before the NUL is written, which would hide that there was a separator to skip. A
    // closing quote ends the word even without white space: "a b"c makes the two words a b and c.
    char* rest = *end != '\0' ? end + 1 : end;
    if (splitting) {
      words[count] = text;
      *end = '\0';
    }
    text = rest;
  }
  if (splitting) words[count] = nullptr;
  return count;
}

std::string ArgvWord(GlobalState* gsv, std::string_view text) {
  if (std::none_of(text.begin(), text.end(), [gsv](char c) { return IsSpace(gsv, c); })) return std::string(text);
  // Double quotes inside the text would end a word that is itself in double quotes.
  const char quote = text.find('"') == std::string_view::npos ? '"' : '\'';
  return quote + std::string(text) + quote;
}

bool STR_prefix(GlobalState* gsv, const char* name, const char* prefix, PrefixMode mode, char* out, std::size_t size) {
  // Working on a copy lets `out` be the same memory as `name`.
  std::string result = name != nullptr ? name : "";
  const std::string_view given = prefix != nullptr ? prefix : "";
  const std::size_t qualifier = QualifierLength(result);
  bool qualified = qualifier != 0;
  if (mode == PrefixMode::kTest) return qualified;

  if (mode == PrefixMode::kAdd && !qualified && !result.empty() && !given.empty()) {
    result = "." + std::string(given) + (given.ends_with('.') ? "" : ".") + result;
    qualified = true;
  } else if (mode == PrefixMode::kRemove && qualified && prefix != nullptr &&
             EqualIgnoringCase(gsv, result.substr(1, qualifier - 2), WithoutDots(given))) {
    result.erase(0, qualifier);
    // What is left may start with a qualifier of its own: ".set..x.topic" without "set" is
    // ".x.topic".
    qualified = QualifierLength(result) != 0;
  }
  STR_copy(gsv, out, result, size);
  return qualified;
}

bool STR_contains_fold(GlobalState* gsv, std::string_view pattern, std::string_view text) {
  const auto same = [gsv](char a, char b) { return ToUpper(gsv, a) == ToUpper(gsv, b); };
  // With both texts empty, `std::search` returns the end, which would look like no match.
  return pattern.empty() || std::search(text.begin(), text.end(), pattern.begin(), pattern.end(), same) != text.end();
}

std::uint8_t STR_next_sort_char(GlobalState* gsv, std::uint8_t c) {
  int next = c;
  for (int other = 0; other <= 0xFF; ++other) {
    if (ToUpper(gsv, other) == ToUpper(gsv, c) || SortWeight(gsv, other) <= SortWeight(gsv, c)) continue;
    // Keeps the smallest weight above that of `c`; among equal weights the lowest character code
    // wins, as a later one must weigh less to replace it. `next == c` means that none has been
    // found yet.
    if (next == c || SortWeight(gsv, other) < SortWeight(gsv, next)) next = other;
  }
  return ByteOf(next);
}

void UTL_memmove(void* destination, const void* source, std::ptrdiff_t length) {
  // A negative length would become a huge one in the cast.
  if (length > 0 && destination != source) std::memmove(destination, source, static_cast<std::size_t>(length));
}

}  // namespace zum
