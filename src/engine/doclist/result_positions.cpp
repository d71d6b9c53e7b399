// Result positions, which have the same shape on a search's result and on a list that is addressed by index.

#include "engine/doclist/access.h"
#include "engine/doclist/result_list.h"

namespace zum {
namespace {

// Such a list has no `ResultList` behind it. The functions below treat it as one level of entries
// under a root, for which `kNoEntry` stands.
bool IsFlatResult(const Dlst* list) { return list->results == nullptr && list->driver->index_addressing; }

}  // namespace

StatusCode DlstResultFlush(GlobalState* gsv, Dlst* list) {
  return list->results != nullptr ? list->results->Flush(gsv) : kFailed;
}

StatusCode DlstDeleteRange(GlobalState* gsv, Dlst* list, DocId first, std::uint32_t count) {
  ResultList* results = list->results;
  if (results == nullptr || results->DeleteRange(gsv, first, count) != kOk) return kFailed;
  // Called only after a successful deletion, so the receiver never hears of one that failed.
  if (results->callback != nullptr) results->callback(gsv, results->callback_datum, list, ResultEvent::kEntriesDeleted);
  return kOk;
}

StatusCode DlstResultRoot(GlobalState* /*gsv*/, Dlst* list, DlstEntry* out) {
  if (list->results == nullptr && !IsFlatResult(list)) return kFailed;
  *out = list->results != nullptr ? list->results->RootPos() : kNoEntry;
  return kOk;
}

StatusCode DlstResultNth(GlobalState* gsv, Dlst* list, DlstEntry parent, std::int32_t n, DlstEntry* out) {
  if (list->results != nullptr) return list->results->NthPos(gsv, parent, n, out);
  // Only the root has entries below it. The index is tagged without being compared with the list's
  // length.
  if (!IsFlatResult(list) || parent != kNoEntry) return kFailed;
  *out = static_cast<DlstEntry>(n) | kIndexTag;
  return kOk;
}

StatusCode DlstResultParent(GlobalState* /*gsv*/, Dlst* list, DlstEntry position, DlstEntry* out) {
  // The root of a flat list has no parent and fails, whereas on a search's result `Parent` answers
  // 0 for the root and the call succeeds.
  if (list->results == nullptr && (!IsFlatResult(list) || position == kNoEntry)) return kFailed;
  *out = list->results != nullptr ? list->results->Parent(position) : kNoEntry;
  return kOk;
}

std::int32_t DlstResultCount(GlobalState* gsv, Dlst* list, DlstEntry position) {
  if (list->results != nullptr) return list->results->Count(gsv, position);
  // The status itself is returned in place of a count for a list without positions.
  if (!IsFlatResult(list)) return kFailed;
  return position == kNoEntry ? DlstInfo(gsv, list, DlstInfoType::kEntryCount) : 0;
}

bool DlstResultIsRoot(GlobalState* /*gsv*/, Dlst* list, DlstEntry position) {
  return list->results != nullptr ? list->results->IsRoot(position) : IsFlatResult(list) && position == kNoEntry;
}

int DlstResultCompare(GlobalState* gsv, Dlst* list, DlstEntry a, DlstEntry b) {
  // Two comparisons give -1, 0 or 1 without a subtraction that could wrap. Below, the result's own
  // order is cut down to the same three values.
  if (list->results == nullptr) return (a > b) - (a < b);
  const int order = list->results->ComparePos(gsv, a, b);
  return (order > 0) - (order < 0);
}

StatusCode DlstResultOrdinal(GlobalState* gsv, Dlst* list, DlstEntry parent, DocId document, std::int32_t* out) {
  return list->results != nullptr ? list->results->DocToOrdinal(gsv, parent, document, out) : kFailed;
}

// Moves through a flat list, with 0 for no further position. For three entries, forward steps go
// from the root to the tagged indexes 0, 1 and 2, then to 0. Going back from index 0 gives the
// root, and from the root 0. Lists with a `ResultList` get 0 at once.
DlstEntry DlstResultStep(GlobalState* gsv, Dlst* list, DlstEntry position, ResultStep direction) {
  if (!IsFlatResult(list)) return 0;
  // The root counts as index -1, so that a forward step from it lands on index 0.
  const std::int32_t index = position == kNoEntry ? -1 : static_cast<std::int32_t>(position & ~kIndexTag);
  if (direction == ResultStep::kBack) {
    if (index < 0) return 0;
    return index == 0 ? kNoEntry : static_cast<DlstEntry>(index - 1) | kIndexTag;
  }
  const bool has_next = index + 1 < DlstInfo(gsv, list, DlstInfoType::kEntryCount);
  return has_next ? static_cast<DlstEntry>(index + 1) | kIndexTag : 0;
}

}  // namespace zum
