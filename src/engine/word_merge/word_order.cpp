#include "engine/word_merge/word_order.h"

#include <algorithm>

#include "core/strings/collation.h"

namespace zum {

OrderedWord OrderedWordOf(GlobalState* gsv, const char* text, std::uint32_t item) {
  OrderedWord word = {.text = text, .item = item};
  // Of a language driver's order nothing is known. The library's own goes by the weights of the upper-case letters.
  if (gsv->language.Strcmp != STR_sort_cmp) return word;
  for (std::size_t i = 0; i < sizeof word.rank; ++i) {
    word.rank <<= 8;
    if (*text != '\0') word.rank |= static_cast<std::uint64_t>(SortWeight(gsv, ToUpper(gsv, *text++)));
  }
  return word;
}

void SortWords(GlobalState* gsv, std::span<OrderedWord> words) {
  std::stable_sort(words.begin(), words.end(),
                   [gsv](const OrderedWord& a, const OrderedWord& b) { return CompareWords(gsv, a, b) < 0; });
}

}  // namespace zum
