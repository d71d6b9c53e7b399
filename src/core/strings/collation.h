// Case folding and comparison by the current language's tables: the routines in the slots of every built-in language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zum {

struct GlobalState;

void STR_upcase(GlobalState* gsv, char* text);
std::string UpperCase(GlobalState* gsv, std::string_view text);
/// Writes at most `size` - 1 characters and a NUL, and returns the length. `out` may be `text`.
int STR_upcase_copy(GlobalState* gsv, char* out, const char* text, std::size_t size);
/// The steps of `STR_upcase_copy` by the language's `upper` table, for a caller that knows the language's routine to
/// be that one. `size` is at least 1.
inline std::size_t UpcaseCopy(const std::uint8_t* upper, char* out, const char* text, std::size_t size) {
  std::size_t length = 0;
  for (; length < size - 1 && text[length] != '\0'; ++length)
    out[length] = static_cast<char>(upper[static_cast<unsigned char>(text[length])]);
  out[length] = '\0';
  return length;
}

// Texts order by the weights of their upper-case forms, and only when those are all equal by their own weights.
int STR_sort_cmp(GlobalState* gsv, const char* a, const char* b);
int STR_sort_ncmp(GlobalState* gsv, const char* a, const char* b, std::size_t count);

// By the weights of the upper-case forms alone.
int STR_sort_icmp(GlobalState* gsv, const char* a, const char* b);
int STR_sort_nicmp(GlobalState* gsv, const char* a, const char* b, std::size_t count);

}  // namespace zum
