// A stemmer written as rules in a language file:
//
//     stemtable:
//     {
//       minlen: 4                 # shorter words are left alone
//       map: "ing" "" undouble 6  # from, to, the label to go on at, and the shortest word for this rule
//       map: "" "" done           # a plain jump
//       label: undouble
//         /position = -1          # the options of a label are the defaults of the rules after it
//       doubles: ""               # an empty label goes on with the next rule
//       label: done
//     }
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/status.h"
#include "core/runtime/heap_vector.h"
#include "storage/config/schema.h"

namespace zum {

enum class StemRuleKind { kJump = 0, kDoubles = 1, kMap = 2 };

inline constexpr std::int16_t kAnywhereInWord = 0;
inline constexpr std::int16_t kEndOfWord = -1;

struct StemTableRule {
  StemRuleKind kind;
  std::string_view from;  ///< In upper case, as is `to`; each is a block of the root heap, or has no data.
  std::string_view to;
  std::int16_t position;   ///< k starts at the k-th character; -k ends k - 1 characters before the end.
  std::int16_t next_rule;  ///< Where the rules go on once this one has applied.
  std::int16_t min_length;
};

struct StemTable {
  HeapVector<StemTableRule> rules;
  std::int16_t min_length = 0;
};

enum class StemKey { kMap = 11, kDoubles, kLabel, kPosition, kMinLength };

inline constexpr CdbKeyword kStemRuleOptions[] = {CdbKey("position", StemKey::kPosition, kCdbInt)};
inline constexpr CdbKeyword kStemLabelOptions[] = {CdbKey("position", StemKey::kPosition, kCdbInt),
                                                   CdbKey("minlen", StemKey::kMinLength, kCdbInt)};
inline constexpr CdbKeyword kStemTableKeys[] = {
    CdbKey("map", StemKey::kMap, kCdbString, kCdbString, kCdbString, kCdbInt)
        .at_least(3)
        .repeatable()
        .holding(kStemRuleOptions),
    CdbKey("doubles", StemKey::kDoubles, kCdbString, kCdbInt).at_least(1).repeatable().holding(kStemRuleOptions),
    CdbKey("label", StemKey::kLabel, kCdbString).repeatable().holding(kStemLabelOptions),
    CdbKey("minlen", StemKey::kMinLength, kCdbInt),
};

/// Makes a table, in the root heap, of a block that holds `kStemTableKeys`. `*out` is null after a failure.
[[nodiscard]] StatusCode CHR_read_stemtable(GlobalState* gsv, const CdbEntry& block, StemTable** out);
/// A null table is ignored.
void StemTableFree(GlobalState* gsv, StemTable* table);

/// Writes the upper-case stem of `word`, at most `size` - 1 characters and a NUL, and returns its length. Rules that go
/// round in a circle are stopped.
int CHR_stem_rules(GlobalState* gsv, const StemTable* table, char* out, const char* word, std::size_t size);

}  // namespace zum
