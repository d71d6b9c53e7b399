// The wildcard leaves of a profile, asked for every word of a document which of them match it. Patterns are analysed
// once when added and kept in lists by their first character; most words are accepted or turned away by cheap tests
// before the general matcher is called.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/base/flags.h"
#include "core/base/status.h"
#include "profile/containers/records.h"

namespace zum {

struct GlobalState;

/// Kept in the hash field of a wildcard leaf.
enum class WildFlag : std::uint16_t {
  kCaseBlind = 0x001,
  kLeadingStar = 0x002,
  kTrailingStar = 0x004,
  kInnerStar = 0x008,
  kSet = 0x010,
  kLiteral = 0x020,
  kSingle = 0x040,  ///< '?' or '!'.
  kEscape = 0x080,
  kAlternatives = 0x100,
  kSecondInnerStar = 0x200,
};
ZUM_FLAG_SET(WildFlags, WildFlag)

inline WildFlags WildFlagsOf(const WildLeaf& leaf) { return WildFlags::from_bits(leaf.leaf.hash); }

/// Lists by the low 7 bits of the first character. A list ascends by minimum length, so that a scan stops at the
/// first pattern that is longer than the word, whatever first characters share the list.
struct WildSet {
  static constexpr std::size_t kLists = 128;

  GlobalState* gsv;
  std::array<WildLeaf*, kLists> heads;
  WildLeaf* results;
  WildLeaf probe;
};

[[nodiscard]] StatusCode WildSetNew(GlobalState* gsv, WildSet** out);
/// Frees the set, not its leaves. A null set is ignored.
void WildSetFree(GlobalState* gsv, WildSet* set);

/// Fills the leaf's flags (keeping its case-blind bit) and analysis from its pattern, the leaf's key.
void WildAnalyse(WildSet* set, WildLeaf* leaf);
/// Orders a list: negative, 0 or positive.
int WildCompare(const WildLeaf& a, const WildLeaf& b);
/// The leaf with an equal pattern, or null.
WildLeaf* WildFind(WildSet* set, const char* pattern, bool case_blind);
/// Analyses the leaf and files it.
void WildAdd(WildSet* set, WildLeaf* leaf);
void WildRemove(WildSet* set, WildLeaf* leaf);
/// Every leaf whose pattern matches `word`, chained newest first through `leaf.chain`, until the next call.
WildLeaf* WildMatchAll(WildSet* set, std::string_view word);

}  // namespace zum
