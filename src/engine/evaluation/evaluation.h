// Evaluating a compiled query over one partition.
#pragma once

#include <cstdint>
#include <span>

#include "core/values/operator.h"
#include "engine/evaluation/partition_search.h"
#include "topic/programs/program.h"

namespace zum {

enum class StoreMode : std::int16_t {
  kBuild = -1,  ///< Every indexed node that is met goes into the system's topic index.
  kEvaluate = 0,
  kStore = 1,  ///< This node goes into its topic index. `EvPartNode` decides so by itself.
};

/// What is handed down a query, by value.
struct EvalCtx {
  RetPart* part = nullptr;
  /// The documents that need a correct result, or null for all. That of the others means nothing.
  const std::uint8_t* restriction = nullptr;
  std::span<std::uint8_t> output;  ///< A bit or a score for each document; zero on entry.
  StoreMode store_mode = StoreMode::kEvaluate;
  ScoreKind kind = ScoreKind::kHitBit;
  bool cache_only = false;  ///< Stored-query TFields are read, and never evaluated.
};

/// The answer in a build for a node that compares a field whose values may change.
inline constexpr StatusCode kNotStorable = 2;

/// Fills the output, from the partition's topic index if that has the node.
[[nodiscard]] StatusCode EvPartNode(GlobalState* gsv, const EvalProgram& node, EvalCtx context);

/// Fills the output with a TField's values: those that it holds for the partition, or else those of its stored query,
/// which it then keeps. Documents outside the restriction get 0, but only an `owned` field keeps that for them.
[[nodiscard]] StatusCode DfldSrvBits(GlobalState* gsv, const char* name, EvalCtx context, bool owned = false);

}  // namespace zum
