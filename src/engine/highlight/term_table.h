// The words and zones of a query, each with its occurrences in the one document that is being highlighted.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/values/operator.h"
#include "engine/postings/groups.h"

namespace zum {

struct HlTermKey {
  std::string text;
  Operator code = Operator::kNone;  ///< `Operator::kNone` for a pattern of zone names.
  bool case_sensitive = false;
  std::int32_t qualifier = 0;

  auto members() const { return std::tie(text, code, case_sensitive, qualifier); }
  friend bool operator<(const HlTermKey& a, const HlTermKey& b) { return a.members() < b.members(); }
};

struct HlOccurrence {
  FwHit hit;
  std::uint32_t reach = 0;  ///< The last position that this occurrence or an earlier one covers.
  bool marked = false;
};

/// By position.
using HlOccurrences = std::vector<HlOccurrence>;
using HLTAB = std::map<HlTermKey, HlOccurrences>;

/// Does nothing for an empty text, or a term that the table has.
void HLtab_add(HLTAB* table, const char* text, TopicOp op, std::int32_t qualifier);
/// Null for a term that the table lacks.
HlOccurrences* HLtab_find(HLTAB* table, const char* text, TopicOp op, std::int32_t qualifier);

/// Reads every term's occurrences in one document from the partition's word index.
[[nodiscard]] StatusCode HLtab_read(GlobalState* gsv, HLTAB* table, FwAccess* index, const Partition& partition,
                                    FwDocument document);

}  // namespace zum
