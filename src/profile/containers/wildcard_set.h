// Which of many wildcard patterns match a word, answered quickly enough to be asked for every word of a document.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "core/values/wildcard.h"

namespace zum {

/// What every match of a pattern has in common, by which most words are turned away without matching them.
struct WildShape {
  enum class Place { kNone, kAnywhere, kFromStart, kFromEnd };
  static constexpr std::size_t kUnlimited = std::string_view::npos;

  std::size_t shortest = 0;
  std::size_t longest = 0;
  Place fixed_place = Place::kNone;
  std::size_t fixed_offset = 0;  ///< The characters between the fixed one and that end of the word.
  char fixed_character = '\0';
};

WildShape WildAnalyse(std::string_view pattern);

/// A member of a `WildSet`. Its owner sets the first two fields, and keeps it and its text while it is in the set.
struct WildPattern {
  std::string_view text;
  LetterCase letter_case = LetterCase::kExact;
  WildShape shape;
  WildPattern* next = nullptr;
  WildPattern* next_match = nullptr;
};

/// Allocates nothing, and owns no pattern.
class WildSet {
 public:
  explicit WildSet(GlobalState* gsv) : gsv_(gsv) {}

  WildPattern* find(std::string_view text, LetterCase letter_case) const;
  void add(WildPattern* pattern);
  void remove(WildPattern* pattern);

  /// The patterns that `WILD_match` accepts for `word`, chained through `next_match` until the next call.
  WildPattern* match_all(std::string_view word);

 private:
  /// Each first character, in upper case, has a list. This one more is for patterns that leave it open.
  static constexpr std::size_t kOpenList = 256;

  std::size_t list_of(std::string_view pattern) const;
  bool shows_fixed_character(const WildPattern& pattern, std::string_view word) const;
  WildPattern* push_matches(std::size_t list, std::string_view word, WildPattern* matches);

  GlobalState* gsv_;
  std::array<WildPattern*, kOpenList + 1> lists_{};  ///< Each ascends by `shape.shortest`.
};

}  // namespace zum
