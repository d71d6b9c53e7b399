// The kinds of list that a test of the posting formats runs over: words with positions, words with counts, and zones.
#pragma once

#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "engine/postings/codec.h"

namespace zum::test {

/// A list's format, and whether it is a zone's.
using ListKind = std::tuple<FwFormat, bool>;

inline auto EveryListKind() {
  return ::testing::Values(ListKind(FwFormat::kPositional, false), ListKind(FwFormat::kWordCount, false),
                           ListKind(FwFormat::kPositional, true));
}

inline std::string ListKindName(const ::testing::TestParamInfo<ListKind>& run) {
  if (std::get<1>(run.param)) return "Zones";
  return std::get<0>(run.param) == FwFormat::kWordCount ? "WordCounts" : "Positions";
}

}  // namespace zum::test
