// Writes what a pass has gathered into a word index.
#pragma once

#include <cstddef>

#include "engine/indexing/occurrence_table.h"
#include "engine/postings/writing.h"
#include "engine/word_merge/index_parts.h"

namespace zum {

/// Writes the words and the zones, each in their order and with their lists, and the clusters that `parts` names. The
/// yield hook can stop the work. The words' chains are laid out in `room`, which the passes of a build share.
[[nodiscard]] StatusCode WritePass(GlobalState* gsv, const OccurrenceTable& table, QdbHandle* did, IndexParts parts,
                                   std::size_t list_size_limit, FwChainLayout::Room* room);

}  // namespace zum
