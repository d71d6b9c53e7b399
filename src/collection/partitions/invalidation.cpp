/*
 * Takes documents out of open search results and marks them as deleted in their partitions.
 * `DocDeleteIds` sorts the ids, clears them from the results first, and then hands each partition
 * its own stretch of them in one call. Ids whose mark could not be stored go to `postponed`, even
 * when the call as a whole fails.
 */
#include "collection/partitions/invalidation.h"

#include <algorithm>
#include <cstdint>

#include "collection/partitions/partition_list.h"
#include "engine/doclist/access.h"
#include "engine/partition/partition_set.h"
#include "engine/retrieval/retrieval.h"

namespace zum {
namespace {

StatusCode DeleteInPartition(GlobalState* gsv, Partition* partition, std::span<const DocId> documents,
                             std::vector<DocId>* postponed) {
  const PartitionInUse in_use(gsv, partition);
  std::vector<std::uint8_t> failed(documents.size());
  if (DlstDelete(gsv, SessionList(gsv), documents, {}, failed) < kOk) std::fill(failed.begin(), failed.end(), 1);
  PddForgetSecurity(gsv, partition);
  const std::size_t earlier = postponed->size();
  for (std::size_t i = 0; i < documents.size(); ++i) {
    if (failed[i] != 0) postponed->push_back(documents[i]);
  }
  // A failed mark is no error while the partition is being merged.
  return postponed->size() == earlier || PrtIsBeingMerged(gsv, partition) ? kOk : kFailed;
}

}  // namespace

void DocInvalidateIds(GlobalState* gsv, std::span<const DocId> documents) {
  ObjectId cursor = 0;
  while (const Retrieval* retrieval = PretNext(gsv, &cursor)) {
    if (retrieval->list == nullptr) continue;
    std::vector<DlstEntry> entries;
    for (const DocId document : documents) {
      if (DlstEntry entry = 0; DlstFind(gsv, retrieval->list, document, &entry) == kOk) entries.push_back(entry);
    }
    if (entries.empty()) continue;
    static_cast<void>(DlstDelete(gsv, retrieval->list, entries, {.mode = DlstDeletion::kFromResult}));
  }
}

StatusCode DocDeleteIds(GlobalState* gsv, std::vector<DocId> documents, std::vector<DocId>* postponed) {
  std::sort(documents.begin(), documents.end());
  documents.erase(std::unique(documents.begin(), documents.end()), documents.end());
  DocInvalidateIds(gsv, documents);
  for (auto first = documents.begin(); first != documents.end();) {
    Partition* partition = nullptr;
    std::uint16_t row = 0;
    ZUM_TRY(PrtFindDoc(gsv, *first, &partition, &row));
    // The ids ascend, so one search finds where the partition ends: with base 100, 50 documents
    // and the ids 101, 120 and 150, the first two go together and 150 starts the next round.
    // Searching from `first + 1` makes each round advance.
    const auto end = std::lower_bound(first + 1, documents.end(), partition->base + partition->document_count);
    ZUM_TRY(DeleteInPartition(gsv, partition, {first, end}, postponed));
    first = end;
  }
  return kOk;
}

}  // namespace zum
