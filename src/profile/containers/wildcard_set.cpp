/*
 * Finds the wildcard patterns that match a word by narrowing the candidates in steps: list,
 * length, fixed character, and last the general matcher. Adding a leaf first analyses its pattern,
 * then files it by first character in the order of `WildCompare`; finding repeats the analysis on
 * the set's probe leaf and compares. Matching scans the word's own lists and those of the wildcard
 * characters, and strings the hits together through the leaves themselves. The probe and the
 * result chain are shared state of the set, so the next call of the same kind overwrites them.
 */
#include "profile/containers/wildcard_set.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "core/base/characters.h"
#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/values/wildcard.h"

namespace zum {
namespace {

constexpr std::uint8_t kNoLimit = 127;
constexpr std::uint8_t kHeldLength = 255;
// One star is enough to bring minimum plus weight to `kNoLimit`, where `WildAnalyse` caps the sum,
// so a pattern with a star has no upper bound. A starless pattern of 127 characters or more ends
// there too, and its length is then left to the matchers.
constexpr std::uint32_t kStarWeight = 127;
/// The lists of the characters that may begin a pattern without being matched literally.
constexpr std::string_view kWildFirsts = "!*?[\\{";
// Words of up to 129 characters are upper-cased on the stack; longer ones take a string.
constexpr std::size_t kUpperBytes = 130;

std::string_view PatternOf(const WildLeaf& leaf) { return leaf.leaf.key.text; }
bool IsCaseBlind(const WildLeaf& leaf) { return WildFlagsOf(leaf).has(WildFlag::kCaseBlind); }
std::uint8_t Held(std::size_t length) { return static_cast<std::uint8_t>(std::min<std::size_t>(length, kHeldLength)); }

/// The pattern's analysis as it is read from left to right.
struct Analysis {
  WildFlags flags;
  // Characters that the part read so far must take, and the offset of the next literal while
  // `star_weight` is 0.
  std::uint32_t minimum = 0;
  // How many characters beyond `minimum` a match may take: `colo{u,}r` has minimum 5 and weight 1,
  // so it fits words of 5 or 6.
  std::uint32_t star_weight = 0;
  bool fixed = false;
  std::int32_t fixed_position = 0;
  char fixed_character = '\0';
  bool has_literal = false;
  char last_literal = '\0';
  std::uint32_t last_position = 0;
  std::uint32_t last_star_weight = 0;

  void literal(char c) {
    flags.set(WildFlag::kLiteral);
    // Offset 0 is passed over because 0 means anywhere in `fixed_position`. After a star or
    // alternatives of unequal length the offset is no longer certain. In `a?c` the `c` is fixed at
    // 2.
    if (minimum > 0 && !fixed && star_weight == 0) {
      fixed = true;
      fixed_position = static_cast<std::int32_t>(minimum);
      fixed_character = c;
    }
    has_literal = true;
    last_literal = c;
    last_position = minimum;
    last_star_weight = star_weight;
    ++minimum;
  }

  void finish() {
    if (fixed || !has_literal) return;
    fixed = true;
    // `*ing` has its `g` at 2 of a minimum of 3, which gives -1, the last character. In `a*` the
    // star comes after the `a`, which therefore gets 0 and may stand anywhere.
    fixed_character = last_literal;
    // A literal with no star after it stands at a known distance from the end.
    fixed_position = last_star_weight == star_weight
                         ? static_cast<std::int32_t>(last_position) - static_cast<std::int32_t>(minimum)
                         : 0;
  }
};

/// Braces hold alternatives of plain characters, of which the matcher takes the first that fits.
void ReadAlternatives(std::string_view pattern, std::size_t* i, Analysis* analysis) {
  std::uint32_t shortest = kNoLimit;
  std::uint32_t longest = 0;
  std::uint32_t length = 0;
  for (++*i; *i < pattern.size(); ++*i) {
    const char c = pattern[*i];
    if (c == ',' || c == '}') {
      shortest = std::min(shortest, length);
      longest = std::max(longest, std::exchange(length, 0));
      if (c == '}') break;
    } else {
      if (c == '\\') ++*i;
      ++length;
    }
  }
  if (*i >= pattern.size()) return;  // Never closed, so it matches nothing.
  // `{a,bcd}` adds 1 to the minimum and 2 to the weight.
  analysis->minimum += shortest;
  analysis->star_weight += longest - shortest;
}

void ReadSet(std::string_view pattern, std::size_t* i, Analysis* analysis) {
  // A set takes one character of the word, however many it lists. An escaped `]` does not close
  // it, and a set never closed adds nothing.
  for (++*i; *i < pattern.size() && pattern[*i] != ']'; ++*i) {
    if (pattern[*i] == '\\') ++*i;
  }
  if (*i < pattern.size()) ++analysis->minimum;
}

Analysis Analyse(std::string_view pattern, bool case_blind) {
  Analysis analysis;
  if (case_blind) analysis.flags.set(WildFlag::kCaseBlind);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    switch (const char c = pattern[i]) {
      case '?':
      case '!':
        analysis.flags = analysis.flags | WildFlag::kSingle | WildFlag::kLiteral;
        ++analysis.minimum;
        break;
      case '*':
        analysis.star_weight += kStarWeight;
        // The end is tested first, so a lone `*` counts as trailing, not leading. A second inner
        // star gets its own flag, which keeps patterns such as `a*b*c` out of `IsDirect`.
        if (i + 1 == pattern.size()) {
          analysis.flags.set(WildFlag::kTrailingStar);
        } else if (i == 0) {
          analysis.flags.set(WildFlag::kLeadingStar);
        } else {
          analysis.flags.set(analysis.flags.has(WildFlag::kInnerStar) ? WildFlag::kSecondInnerStar
                                                                      : WildFlag::kInnerStar);
        }
        break;
      case '[':
        analysis.flags.set(WildFlag::kSet);
        ReadSet(pattern, &i, &analysis);
        break;
      case '{':
        analysis.flags.set(WildFlag::kAlternatives);
        ReadAlternatives(pattern, &i, &analysis);
        break;
      case '\\':
        analysis.flags.set(WildFlag::kEscape);
        if (++i < pattern.size()) analysis.literal(pattern[i]);
        break;
      default:
        analysis.literal(c);
    }
  }
  analysis.finish();
  return analysis;
}

/// The list of a pattern: case-blind patterns are filed under the upper case of their first character.
std::size_t ListOf(GlobalState* gsv, std::string_view pattern, bool case_blind) {
  const char first = pattern.empty() ? '\0' : pattern.front();
  // Wildcard characters keep their own list even in case-blind patterns, for `WildMatchAll` looks
  // for them there. Bytes 128 apart share a list: 0xE9 goes to 105, the list of `i`.
  return ByteOf(case_blind && kWildFirsts.find(first) == std::string_view::npos ? ToUpper(gsv, first) : first) &
         (WildSet::kLists - 1);
}

bool SingleMatches(char pattern, char c) { return pattern == '?' || pattern == '!' || pattern == c; }

// Reads `word` without a bounds check, so the caller must see that the run fits at `at`.
bool RunMatchesAt(std::string_view run, std::string_view word, std::size_t at) {
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (!SingleMatches(run[i], word[at + i])) return false;
  }
  return true;
}

/// Patterns of plain characters, single wildcards and stars at the ends or one inside, matched without the general
/// matcher. They are case-sensitive, and `word` is long enough for them.
bool MatchesDirectly(std::string_view pattern, WildFlags flags, std::string_view word) {
  const bool leading = flags.has(WildFlag::kLeadingStar);
  const bool trailing = flags.has(WildFlag::kTrailingStar);
  const std::size_t stars = std::size_t{leading} + std::size_t{trailing} + (flags.has(WildFlag::kInnerStar) ? 1 : 0);
  if (word.size() + stars < pattern.size()) return false;  // Lengths above 255 are not held exactly.
  if (flags.has(WildFlag::kInnerStar)) {
    // The length test above also keeps head and tail apart: `ab*ba` needs 4 characters, so `aba`
    // is turned away although each end by itself would fit it.
    const std::size_t star = pattern.find('*');
    const std::string_view tail = pattern.substr(star + 1);
    return RunMatchesAt(pattern.substr(0, star), word, 0) && RunMatchesAt(tail, word, word.size() - tail.size());
  }
  const std::string_view run = pattern.substr(leading ? 1 : 0, pattern.size() - (leading ? 1 : 0) - (trailing ? 1 : 0));
  // The length must be compared here, as a maximum of 127 sets no limit in `ScanList`.
  if (!leading && !trailing) return word.size() == run.size() && RunMatchesAt(run, word, 0);
  if (!leading) return RunMatchesAt(run, word, 0);
  if (!trailing) return RunMatchesAt(run, word, word.size() - run.size());
  for (std::size_t at = 0; at + run.size() <= word.size(); ++at) {
    if (RunMatchesAt(run, word, at)) return true;
  }
  return false;
}

bool IsDirect(WildFlags flags) {
  constexpr WildFlags kPlain = WildFlag::kLiteral | WildFlag::kSingle;
  // A case-blind, escape, set, alternatives or second-star flag stays in the shape, which then
  // equals none of those allowed.
  const WildFlags shape = flags.without(kPlain);
  return shape == WildFlags() || shape == WildFlags(WildFlag::kTrailingStar) ||
         shape == WildFlags(WildFlag::kInnerStar) || shape == WildFlags(WildFlag::kLeadingStar) ||
         shape == (WildFlag::kLeadingStar | WildFlag::kTrailingStar);
}

/// The subject is the upper-cased word for case-blind patterns, and holds the fixed character where it must.
bool ShowsFixedCharacter(GlobalState* gsv, const WildLeaf& leaf, std::string_view subject) {
  if (leaf.fixed_character == 0) return true;
  const char fixed = IsCaseBlind(leaf) ? ToUpper(gsv, static_cast<char>(leaf.fixed_character))
                                       : static_cast<char>(leaf.fixed_character);
  // `ScanList` has already checked the minimum length, which counts the fixed character, so both
  // kinds of offset fall within the word.
  if (leaf.fixed_position > 0) return subject[static_cast<std::size_t>(leaf.fixed_position)] == fixed;
  if (leaf.fixed_position < 0) {
    return subject[subject.size() - static_cast<std::size_t>(-leaf.fixed_position)] == fixed;
  }
  return subject.find(fixed) != std::string_view::npos;
}

bool Matches(GlobalState* gsv, const WildLeaf& leaf, std::string_view word, std::string_view upper) {
  const WildFlags flags = WildFlagsOf(leaf);
  if (!flags.has(WildFlag::kCaseBlind) && IsDirect(flags)) return MatchesDirectly(PatternOf(leaf), flags, word);
  if (!ShowsFixedCharacter(gsv, leaf, flags.has(WildFlag::kCaseBlind) ? upper : word)) return false;
  return WILD_match(gsv, PatternOf(leaf), word,
                    flags.has(WildFlag::kCaseBlind) ? LetterCase::kFold : LetterCase::kExact);
}

void ScanList(WildSet* set, std::size_t list, std::string_view word, std::string_view upper) {
  for (WildLeaf* leaf = set->heads[list]; leaf != nullptr; leaf = leaf->next) {
    // The list ascends by minimum, so nothing further on can fit. Maxima follow no such order over
    // the whole list, hence `continue` below.
    if (leaf->minimum_length > word.size()) break;
    if (leaf->maximum_length != kNoLimit && leaf->maximum_length < word.size()) continue;
    // The leaf's own `chain` carries the result; the cast relies on `LtabLeaf` coming first in
    // `WildLeaf`.
    if (Matches(set->gsv, *leaf, word, upper))
      leaf->leaf.chain = reinterpret_cast<LtabLeaf*>(std::exchange(set->results, leaf));
  }
}

}  // namespace

StatusCode WildSetNew(GlobalState* gsv, WildSet** out) {
  *out = HeapNew<WildSet>(gsv, gsv->root_heap, HeapColor::kMap);
  if (*out == nullptr) return kFailed;
  (*out)->gsv = gsv;
  return kOk;
}

void WildSetFree(GlobalState* gsv, WildSet* set) { HEAP_free(gsv, gsv->root_heap, set); }

void WildAnalyse(WildSet*, WildLeaf* leaf) {
  const std::string_view pattern = PatternOf(*leaf);
  const Analysis analysis = Analyse(pattern, IsCaseBlind(*leaf));
  // `hash` is both input and output: the caller sets the key and the case-blind bit first, and the
  // bit comes back through `Analyse`.
  leaf->leaf.hash = analysis.flags.bits();
  leaf->fixed_position = static_cast<std::int8_t>(std::clamp(analysis.fixed_position, -127, 127));
  // A fixed character beyond what a byte can place is given up, which only costs a call of the matcher.
  leaf->fixed_character = analysis.fixed_position == leaf->fixed_position ? ByteOf(analysis.fixed_character) : 0;
  if (leaf->fixed_character == 0) leaf->fixed_position = 0;
  leaf->minimum_length = Held(analysis.minimum);
  leaf->maximum_length =
      static_cast<std::uint8_t>(std::min<std::uint32_t>(analysis.minimum + analysis.star_weight, kNoLimit));
  leaf->pattern_length = Held(pattern.size());
}

int WildCompare(const WildLeaf& a, const WildLeaf& b) {
  if (a.minimum_length != b.minimum_length) return a.minimum_length < b.minimum_length ? -1 : 1;
  // The looser pattern goes first: `run*`, which has no limit, precedes `run`.
  if (a.maximum_length != b.maximum_length) return a.maximum_length > b.maximum_length ? -1 : 1;
  if (const int order = PatternOf(a).compare(PatternOf(b)); order != 0) return order;
  // The same text can be filed twice, once case-blind and once exact.
  return static_cast<int>(IsCaseBlind(a)) - static_cast<int>(IsCaseBlind(b));
}

WildLeaf* WildFind(WildSet* set, const char* pattern, bool case_blind) {
  // The probe is analysed like a filed leaf, because `WildCompare` looks at lengths before text.
  WildLeaf& probe = set->probe;
  probe.leaf.key.text = pattern;
  probe.leaf.hash = case_blind ? WildFlags(WildFlag::kCaseBlind).bits() : 0;
  WildAnalyse(set, &probe);
  for (WildLeaf* leaf = set->heads[ListOf(set->gsv, pattern, case_blind)]; leaf != nullptr; leaf = leaf->next) {
    const int order = WildCompare(*leaf, probe);
    if (order == 0) return leaf;
    if (order > 0 && leaf->minimum_length > probe.minimum_length) break;
  }
  return nullptr;
}

void WildAdd(WildSet* set, WildLeaf* leaf) {
  // The analysis must come first, since the comparison below reads its lengths. An equal pattern
  // is not refused but goes in front, so a caller that wants one leaf for a pattern asks
  // `WildFind` beforehand.
  WildAnalyse(set, leaf);
  WildLeaf** place = &set->heads[ListOf(set->gsv, PatternOf(*leaf), IsCaseBlind(*leaf))];
  while (*place != nullptr && WildCompare(**place, *leaf) < 0)
    place = &(*place)->next;
  leaf->next = std::exchange(*place, leaf);
}

void WildRemove(WildSet* set, WildLeaf* leaf) {
  // The list is worked out again from the key and the case-blind bit, so neither may change while
  // the leaf is filed. A leaf that is not found is left as it is.
  WildLeaf** place = &set->heads[ListOf(set->gsv, PatternOf(*leaf), IsCaseBlind(*leaf))];
  while (*place != nullptr && *place != leaf)
    place = &(*place)->next;
  if (*place != nullptr) *place = std::exchange(leaf->next, nullptr);
}

WildLeaf* WildMatchAll(WildSet* set, std::string_view word) {
  GlobalState* gsv = set->gsv;
  set->results = nullptr;
  std::array<char, kUpperBytes> short_upper;
  std::string long_upper;
  char* upper = short_upper.data();
  if (word.size() >= short_upper.size()) {
    long_upper.resize(word.size());
    upper = long_upper.data();
  }
  std::transform(word.begin(), word.end(), upper, [gsv](char c) { return ToUpper(gsv, c); });
  const std::string_view upper_word(upper, word.size());

  // Each list once: a word may begin with a character whose list is also that of a wildcard.
  std::array<bool, WildSet::kLists> visited{};
  const auto scan = [&](char first) {
    const std::size_t list = ByteOf(first) & (WildSet::kLists - 1);
    // Scanning a list twice would chain its matches a second time and close the result into a
    // ring.
    if (!std::exchange(visited[list], true)) ScanList(set, list, word, upper_word);
  };
  // Exact patterns lie under the first character as written, case-blind ones under its upper case:
  // `run` visits lists 114 and 82. An empty word visits list 0, where the empty pattern is filed.
  scan(word.empty() ? '\0' : word.front());
  scan(upper_word.empty() ? '\0' : upper_word.front());
  for (const char first : kWildFirsts)
    scan(first);
  return set->results;
}

}  // namespace zum
