#include "storage/config/escapes.h"

#include <string_view>

#include "core/strings/strings.h"

namespace zum {
namespace {

// The letters of the control characters from 8 on.
constexpr std::string_view kEscapeLetters = "btnvfr";
constexpr int kFirstLettered = '\b';
constexpr std::size_t kLongestEscape = 4;

bool IsOctal(int c) { return c >= '0' && c <= '7'; }

// Takes up to `most` digits from the text.
int TakeNumber(const char** text, int base, int most) {
  int value = 0;
  for (int digit = 0; most > 0 && (digit = STR_hexval(**text)) >= 0 && digit < base; --most, ++*text) {
    value = value * base + digit;
  }
  return value;
}

// Takes the escape that follows a backslash.
int TakeEscape(const char** text) {
  if (IsOctal(**text)) return TakeNumber(text, 8, 3);
  const char c = *(*text)++;
  if (c == 'x' && STR_hexval(**text) >= 0) return TakeNumber(text, 16, 2);
  const std::size_t letter = kEscapeLetters.find(c);
  return letter != std::string_view::npos ? kFirstLettered + static_cast<int>(letter) : c;
}

// The character that follows the backslash in a two-character escape of `c`, or NUL.
char ShortEscape(unsigned char c) {
  if (c >= '\b' && c <= '\r') return kEscapeLetters[static_cast<std::size_t>(c - kFirstLettered)];
  return c == '"' || c == '\'' || c == '\\' ? static_cast<char>(c) : '\0';
}

}  // namespace

int STR_hexval(int c) { return STR_hex_digit(c); }

int STR_decode_escapes(char* buffer, std::size_t size, const char* text) {
  std::size_t used = 0;
  while (*text != '\0' && used < size) {
    const char c = *text++;
    buffer[used++] = c == '\\' && *text != '\0' ? static_cast<char>(TakeEscape(&text)) : c;
  }
  buffer[used] = '\0';
  return static_cast<int>(used);
}

const char* STR_encode_escapes(char* buffer, std::size_t size, const char* text) {
  if (size == 0) return text;
  std::size_t used = 0;
  bool after_octal = false;
  for (; *text != '\0' && used + 1 < size; ++text) {
    const auto c = static_cast<unsigned char>(*text);
    const char letter = ShortEscape(c);
    // The reader would take a digit after an octal escape for a part of it.
    const bool octal = letter == '\0' && (c < ' ' || c == 127 || c == 255 || (after_octal && IsOctal(c)));
    after_octal = octal;
    if (letter == '\0' && !octal) {
      buffer[used++] = *text;
      continue;
    }
    if (used + kLongestEscape >= size) break;
    buffer[used++] = '\\';
    if (octal) {
      for (const int shift : {6, 3, 0})
        buffer[used++] = static_cast<char>('0' + (c >> shift & 7));
    } else {
      buffer[used++] = letter;
    }
  }
  buffer[used] = '\0';
  return text;
}

}  // namespace zum
