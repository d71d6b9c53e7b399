// Replays a query's word and proximity nodes over the occurrences of its terms, to mark those that take part in a
// match.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/highlight/term_table.h"
#include "topic/programs/program.h"

namespace zum {

/// Lives no longer than the program that it was made from.
struct HlEngine {
  HLTAB table;
  std::vector<const EvalProgram*> nodes;
};

/// The nodes and terms of a query, without any occurrences yet. A null query has none.
HlEngine HlEngNew(const EvalProgram* query);

/// `word_numbers` tells the format of the positions.
void HlEngMark(HlEngine* engine, bool word_numbers);

}  // namespace zum
