#include "profile/containers/wildcard_set.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/base/bytes.h"
#include "core/base/characters.h"

namespace zum {
namespace {

using Place = WildShape::Place;

/// One step of a pattern: a character, a star, a set or a list of alternatives.
struct Element {
  std::size_t shortest = 1;
  std::size_t longest = 1;
  std::optional<char> literal;
};

char Take(std::string_view& rest) {
  if (rest.empty()) return '\0';
  const char c = rest.front();
  rest.remove_prefix(1);
  return c;
}

Element TakeSet(std::string_view& rest) {
  for (char c = Take(rest); c != ']' && !rest.empty(); c = Take(rest)) {
    if (c == '\\') Take(rest);
  }
  return {};
}

Element TakeAlternatives(std::string_view& rest) {
  std::optional<std::size_t> shortest;
  std::size_t longest = 0;
  std::size_t length = 0;
  for (char c = '\0'; c != '}' && !rest.empty();) {
    c = Take(rest);
    if (c == ',' || c == '}') {
      shortest = std::min(shortest.value_or(length), length);
      longest = std::max(longest, std::exchange(length, 0));
    } else {
      if (c == '\\') Take(rest);
      ++length;
    }
  }
  return {shortest.value_or(0), longest, std::nullopt};
}

Element TakeElement(std::string_view& rest) {
  switch (const char c = Take(rest)) {
    case '*':
      return {0, WildShape::kUnlimited, std::nullopt};
    case '?':
    case '!':
      return {};
    case '[':
      return TakeSet(rest);
    case '{':
      return TakeAlternatives(rest);
    case '\\':
      return {.literal = Take(rest)};
    default:
      return {.literal = c};
  }
}

/// A literal at a known distance from the start serves best, but not the first: that has chosen the list already.
void NoteFixedCharacter(const Element& element, WildShape* shape) {
  if (shape->fixed_place == Place::kFromStart) return;
  if (element.literal) {
    const bool from_start = shape->shortest > 0 && shape->shortest == shape->longest;
    shape->fixed_character = *element.literal;
    shape->fixed_place = from_start ? Place::kFromStart : Place::kFromEnd;
    shape->fixed_offset = from_start ? shape->shortest : 0;
  } else if (shape->fixed_place == Place::kFromEnd) {
    shape->fixed_offset += element.shortest;
    if (element.shortest != element.longest) shape->fixed_place = Place::kAnywhere;
  }
}

}  // namespace

WildShape WildAnalyse(std::string_view pattern) {
  WildShape shape;
  while (!pattern.empty()) {
    const Element element = TakeElement(pattern);
    NoteFixedCharacter(element, &shape);
    shape.shortest += element.shortest;
    shape.longest += std::min(element.longest, WildShape::kUnlimited - shape.longest);
  }
  return shape;
}

WildPattern* WildSet::find(std::string_view text, LetterCase letter_case) const {
  WildPattern* pattern = lists_[list_of(text)];
  while (pattern != nullptr && (pattern->text != text || pattern->letter_case != letter_case))
    pattern = pattern->next;
  return pattern;
}

void WildSet::add(WildPattern* pattern) {
  pattern->shape = WildAnalyse(pattern->text);
  WildPattern** place = &lists_[list_of(pattern->text)];
  while (*place != nullptr && (*place)->shape.shortest < pattern->shape.shortest)
    place = &(*place)->next;
  pattern->next = std::exchange(*place, pattern);
}

void WildSet::remove(WildPattern* pattern) {
  WildPattern** place = &lists_[list_of(pattern->text)];
  while (*place != nullptr && *place != pattern)
    place = &(*place)->next;
  if (*place != nullptr) *place = std::exchange(pattern->next, nullptr);
}

WildPattern* WildSet::match_all(std::string_view word) {
  word = word.substr(0, word.find('\0'));
  WildPattern* matches = push_matches(kOpenList, word, nullptr);
  return word.empty() ? matches : push_matches(ByteOf(ToUpper(gsv_, word.front())), word, matches);
}

std::size_t WildSet::list_of(std::string_view pattern) const {
  const std::optional<char> first = pattern.empty() ? std::nullopt : TakeElement(pattern).literal;
  return first ? ByteOf(ToUpper(gsv_, *first)) : kOpenList;
}

bool WildSet::shows_fixed_character(const WildPattern& pattern, std::string_view word) const {
  const WildShape& shape = pattern.shape;
  const auto is_fixed = [&](char c) {
    if (pattern.letter_case == LetterCase::kExact) return c == shape.fixed_character;
    return ToUpper(gsv_, c) == ToUpper(gsv_, shape.fixed_character);
  };
  if (shape.fixed_place == Place::kFromStart) return is_fixed(word[shape.fixed_offset]);
  if (shape.fixed_place == Place::kFromEnd) return is_fixed(word[word.size() - 1 - shape.fixed_offset]);
  return shape.fixed_place == Place::kNone || std::any_of(word.begin(), word.end(), is_fixed);
}

WildPattern* WildSet::push_matches(std::size_t list, std::string_view word, WildPattern* matches) {
  for (WildPattern* pattern = lists_[list]; pattern != nullptr; pattern = pattern->next) {
    if (pattern->shape.shortest > word.size()) break;
    if (word.size() <= pattern->shape.longest && shows_fixed_character(*pattern, word) &&
        WILD_match(gsv_, pattern->text, word, pattern->letter_case)) {
      pattern->next_match = std::exchange(matches, pattern);
    }
  }
  return matches;
}

}  // namespace zum
