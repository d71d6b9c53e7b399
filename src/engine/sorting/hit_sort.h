#pragma once

#include <cstdint>

#include "engine/evaluation/partition_search.h"
#include "engine/sorting/sort_program.h"

namespace zum {

/// Lists the candidates of an evaluated partition that reach the minimum score, in the program's order, in
/// `part->hits`, and counts them in `part->hit_count`. A value that cannot be read sorts as empty. `kFailed` also when
/// the task is asked to stop.
///
/// In the plain order of the scores, a list that keeps no more than `kept_per_score` hits of any one score would never
/// take the others: with that figure, only the first so many of each score are listed, though all are counted.
[[nodiscard]] StatusCode SortPartHits(GlobalState* gsv, const SortProg& program, RetPart* part,
                                      std::uint32_t kept_per_score = 0);

}  // namespace zum
