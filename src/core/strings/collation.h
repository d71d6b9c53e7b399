// Case folding and comparison by the current language's tables: the routines in the slots of every built-in language.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zum {

struct GlobalState;

void STR_upcase(GlobalState* gsv, char* text);
std::string UpperCase(GlobalState* gsv, std::string_view text);
/// Writes at most `size` - 1 characters and a NUL, and returns the length. `out` may be `text`.
int STR_upcase_copy(GlobalState* gsv, char* out, const char* text, std::size_t size);

// Texts order by the weights of their upper-case forms, and only when those are all equal by their own weights.
int STR_sort_cmp(GlobalState* gsv, const char* a, const char* b);
int STR_sort_ncmp(GlobalState* gsv, const char* a, const char* b, std::size_t count);

// By the weights of the upper-case forms alone.
int STR_sort_icmp(GlobalState* gsv, const char* a, const char* b);
int STR_sort_nicmp(GlobalState* gsv, const char* a, const char* b, std::size_t count);

}  // namespace zum
