// Sorting many words by the language's `Strcmp`, without calling it for most pairs.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/base/characters.h"

namespace zum {

/// A text, which is borrowed, and what it stands for.
struct OrderedWord {
  std::uint64_t rank = 0;  ///< Where two differ, they decide.
  const char* text = "";
  std::uint32_t item = 0;
};

OrderedWord OrderedWordOf(GlobalState* gsv, const char* text, std::uint32_t item);

inline int CompareWords(GlobalState* gsv, const OrderedWord& a, const OrderedWord& b) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  return Strcmp(gsv, a.text, b.text);
}

/// Equal words keep their order.
void SortWords(GlobalState* gsv, std::span<OrderedWord> words);

/// Many short texts in one block. Adding one moves the others.
class TextList {
 public:
  void push_back(std::string_view text) {
    starts_.push_back(characters_.size());
    characters_.insert(characters_.end(), text.begin(), text.end());
    characters_.push_back('\0');
  }
  std::size_t size() const { return starts_.size(); }
  const char* operator[](std::size_t index) const { return &characters_[starts_[index]]; }

 private:
  std::vector<char> characters_;
  std::vector<std::size_t> starts_;
};

}  // namespace zum
