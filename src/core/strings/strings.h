// Small text routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/base/function_ref.h"
#include "core/base/status.h"

namespace zum {

struct GlobalState;

/// Copies at most `size` - 1 characters and a NUL, and returns the characters copied. A null source is the empty text;
/// a null destination takes nothing. The two may overlap.
int STR_copy(GlobalState* gsv, char* destination, const char* source, std::size_t size);
int STR_copy(GlobalState* gsv, char* destination, std::string_view source, std::size_t size);

/// Cuts the next token out of the text at `cursor` and moves the cursor past it. Null at the end.
char* STR_token(GlobalState* gsv, char** cursor, const char* delimiters);

/// 0 to 15, or `kFailed`.
constexpr int STR_hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return kFailed;
}

/// The number after any tabs, line feeds and blanks: hexadecimal after "0x" or "x", else decimal with an optional '-'.
/// It wraps at 32 bits, and is 0 without digits.
std::int32_t STR_atoi(std::string_view text);

inline constexpr int kLineContinuation = 256;
inline constexpr int kNoLookAhead = -2;

/// Decodes what follows a backslash; `read` gives the next byte or `kEnd`. Returns the byte meant, `kLineContinuation`,
/// `kEnd`, or `msg::kBadEscape`, which the caller reports. `look_ahead` gets what was read beyond the escape (a byte or
/// `kEnd`), else `kNoLookAhead`.
int STR_backslash(GlobalState* gsv, FunctionRef<int()> read, int* look_ahead);

/// Splits `text` in place into words, which white space separates and a leading ' or " groups. A backslash protects the
/// next character and stays. `words` takes as many as leave room for a final null; their number is returned. With no
/// `words` at all they are only counted, and the text stays whole.
int UTL_argv(GlobalState* gsv, char* text, std::span<char*> words);
/// `text` as one word for `UTL_argv`: quoted if it holds white space.
std::string ArgvWord(GlobalState* gsv, std::string_view text);

enum class PrefixMode {
  kRemove = -1,  ///< Copy the name without its qualifier if that is `prefix`.
  kTest = 0,     ///< Copy nothing.
  kAdd = 1,      ///< Copy the name, qualified with `prefix` if it has no qualifier.
};

/// Handles the qualifier of a name such as ".set.topic". Returns whether the resulting name has one.
bool STR_prefix(GlobalState* gsv, const char* name, const char* prefix, PrefixMode mode, char* out, std::size_t size);

inline bool STR_contains(GlobalState* /*gsv*/, std::string_view pattern, std::string_view text) {
  return text.find(pattern) != std::string_view::npos;
}
bool STR_contains_fold(GlobalState* gsv, std::string_view pattern, std::string_view text);

/// The character that sorts next after `c` and is not `c` in another case; `c` itself when there is none.
std::uint8_t STR_next_sort_char(GlobalState* gsv, std::uint8_t c);

/// Moves bytes between places that may overlap; nothing unless `length` is positive.
void UTL_memmove(void* destination, const void* source, std::ptrdiff_t length);

}  // namespace zum
