// The order in which a search wants its hits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "core/base/flags.h"
#include "core/runtime/heap_vector.h"
#include "engine/scoring/scores.h"

namespace zum {

enum class SortFlag : std::uint8_t {
  kDescending = 1,
  kGrouping = 2,  ///< Sort as if a further key followed: a partition's ties stay in the order of its documents.
};
ZUM_FLAG_SET(SortFlags, SortFlag)

struct SortKey {
  bool is_score() const { return *name == '\0'; }

  const char* name = "";  ///< A column, a TField or the key's pseudo field; empty for the score.
  SortFlags flags;
  // In place of the usual comparisons, within a partition.
  int (*compare_texts)(const char* a, const char* b, void* datum) = nullptr;
  int (*compare_numbers)(std::int64_t a, std::int64_t b, void* datum) = nullptr;
  void* datum = nullptr;
};

/// The order of documents that are equal on every key.
enum class TieOrder : std::uint8_t { kDescending = 1, kAscending = 2 };

/// An application can write any byte into a TField that serves as scores.
constexpr Score RankedScore(std::uint8_t value) { return std::min(value, kMaxScore); }

struct SortProg {
  HeapVector<SortKey> keys;  ///< With names of their own. Without any, hits stay in the order of the documents.
  Score minimum_score = 1;
  TieOrder ties = TieOrder::kDescending;
  bool no_sort = false;  ///< Nobody wants the hits listed.
};

/// Copies the keys. A minimum score of 0 means 1.
[[nodiscard]] StatusCode SortProgNew(GlobalState* gsv, SortProg** out, std::span<const SortKey> keys,
                                     Score minimum_score = 0, TieOrder ties = TieOrder::kDescending,
                                     bool no_sort = false);
/// A null program is ignored.
void SortProgFree(GlobalState* gsv, SortProg* program);

}  // namespace zum
