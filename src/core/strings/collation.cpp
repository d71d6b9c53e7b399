/*
 * Folds case and orders texts by the sort weights of the current language. The four comparisons
 * are one template, `Collate`, run with or without a character limit and with or without case as a
 * tie-breaker; their result is negative, 0 or positive, with no fixed size.
 */
#include "core/strings/collation.h"

#include <limits>

#include "core/base/characters.h"

namespace zum {
namespace {

// Without a limit, only a difference or the NUL ends the comparison.
constexpr std::size_t kWholeText = std::numeric_limits<std::size_t>::max();

enum class Case { kIgnored, kBreaksTies };

template <Case kCase>
int Collate(const GlobalState* gsv, const char* a, const char* b, std::size_t count) {
  int tie = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (a[i] == b[i]) {
      if (a[i] == '\0') break;
      continue;
    }
    const int difference = SortWeight(gsv, ToUpper(gsv, a[i])) - SortWeight(gsv, ToUpper(gsv, b[i]));
    if (difference != 0) return difference;
    // A language file may weigh a character like the NUL; the shorter text still ends here.
    if (a[i] == '\0' || b[i] == '\0') return a[i] == '\0' ? -1 : 1;
    // Only the first such difference is kept, and a later one between upper-case weights overrules
    // it: if B weighs less than C, "aC" follows "Ab" whatever a and A weigh.
    if (kCase == Case::kBreaksTies && tie == 0) tie = SortWeight(gsv, a[i]) - SortWeight(gsv, b[i]);
  }
  return tie;
}

}  // namespace

void STR_upcase(GlobalState* gsv, char* text) {
  for (; *text != '\0'; ++text) {
    *text = ToUpper(gsv, *text);
  }
}

std::string UpperCase(GlobalState* gsv, std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    c = ToUpper(gsv, c);
  return upper;
}

int STR_upcase_copy(GlobalState* gsv, char* out, const char* text, std::size_t size) {
  // `UpcaseCopy` computes `size` - 1, which would wrap at 0.
  if (size == 0) return 0;
  return static_cast<int>(UpcaseCopy(gsv->language.ToupperTable, out, text, size));
}

int STR_sort_cmp(GlobalState* gsv, const char* a, const char* b) {
  return Collate<Case::kBreaksTies>(gsv, a, b, kWholeText);
}

int STR_sort_ncmp(GlobalState* gsv, const char* a, const char* b, std::size_t count) {
  return Collate<Case::kBreaksTies>(gsv, a, b, count);
}

int STR_sort_icmp(GlobalState* gsv, const char* a, const char* b) {
  return Collate<Case::kIgnored>(gsv, a, b, kWholeText);
}

int STR_sort_nicmp(GlobalState* gsv, const char* a, const char* b, std::size_t count) {
  return Collate<Case::kIgnored>(gsv, a, b, count);
}

}  // namespace zum
