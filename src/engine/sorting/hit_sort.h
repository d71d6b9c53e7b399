#pragma once

#include "engine/evaluation/partition_search.h"
#include "engine/sorting/sort_program.h"

namespace zum {

/// Lists the candidates of an evaluated partition that reach the minimum score, in the program's order, in
/// `part->hits`. A value that cannot be read sorts as empty. `kFailed` also when the task is asked to stop.
[[nodiscard]] StatusCode SortPartHits(GlobalState* gsv, const SortProg& program, RetPart* part);

}  // namespace zum
