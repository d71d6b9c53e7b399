/*
 * Builds and frees the order of a search as one heap object that owns its key names. `SortProgNew`
 * copies the caller's keys through `CopyKeys`, and on a failure hands the half-made program to
 * `SortProgFree`, so the caller gets either a whole program or null.
 */
#include "engine/sorting/sort_program.h"

#include <utility>

#include "core/base/global_state.h"
#include "core/runtime/message.h"
#include "messages/programs.h"

namespace zum {
namespace {

StatusCode CopyKeys(GlobalState* gsv, SortProg* program, std::span<const SortKey> keys) {
  program->keys = {gsv, gsv->root_heap};
  // Room is made before the first name is copied. A `push_back` that ran out of room would lose
  // the name, which is freed through the vector.
  ZUM_TRY(program->keys.reserve(keys.size()));
  for (SortKey key : keys) {
    key.name = HEAP_strdup(gsv, gsv->root_heap, key.name, HeapColor::kRetrieval);
    if (key.name == nullptr) return kFailed;
    ZUM_TRY(program->keys.push_back(key));
  }
  return kOk;
}

}  // namespace

StatusCode SortProgNew(GlobalState* gsv, SortProg** out, std::span<const SortKey> keys, Score minimum_score,
                       TieOrder ties, bool no_sort) {
  SortProg* program = *out = HeapNew<SortProg>(gsv, gsv->root_heap, HeapColor::kRetrieval);
  if (program == nullptr || CopyKeys(gsv, program, keys) != kOk) {
    SortProgFree(gsv, std::exchange(*out, nullptr));
    return ReportFailure(gsv, msg::kProgramOutOfMemory);
  }
  program->minimum_score = std::max<Score>(minimum_score, 1);
  program->ties = ties;
  program->no_sort = no_sort;
  return kOk;
}

void SortProgFree(GlobalState* gsv, SortProg* program) {
  if (program == nullptr) return;
  for (const SortKey& key : program->keys)
    HEAP_free(gsv, gsv->root_heap, key.name);
  HeapDelete(gsv, gsv->root_heap, program);
}

}  // namespace zum
