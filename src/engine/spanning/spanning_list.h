// A collection's spanning word list holds the words of all its partitions, each with its row in every partition that
// has it. A search expands a word once against this list, and not once for each partition.
#pragma once

#include <cstdint>

#include "core/base/status.h"
#include "core/values/comparison.h"

namespace zum {

struct FwRowList;
struct GlobalState;
struct Heap;
struct Partition;
struct SpanWordList;

/// The newest list in the collection's assists directory, with one reference. Null when there is none that can be used.
[[nodiscard]] SpanWordList* SpanWlOpen(GlobalState* gsv, const char* collection_path);

/// The generation of the partition descriptor that the list was built from.
std::uint32_t SpanWlGeneration(const SpanWordList* list);

// A null list is ignored.
void SpanWlFree(GlobalState* gsv, SpanWordList* list);
void SpanWlAddRef(GlobalState* gsv, SpanWordList* list);

/// The last reference frees the list.
void SpanWlRelease(GlobalState* gsv, SpanWordList* list);

/// `kFailed` when the collection has a newer list than `list`, which may be null.
[[nodiscard]] StatusCode SpanWlIsCurrent(GlobalState* gsv, const SpanWordList* list, const char* collection_path);

/// The words that one search has expanded against one list.
struct SpanWlEntry;

/// The entries of one search. It must not move while it has any.
struct SpanWlEntries {
  SpanWlEntry* first = nullptr;
};

/// Finds or makes the search's entry for the partition's collection, and the partition's index in its list. `kFailed`,
/// unreported and with a null entry, when the collection has no list or that does not know the partition.
[[nodiscard]] StatusCode SpanWlUse(GlobalState* gsv, const Partition* partition, SpanWlEntries* entries,
                                   SpanWlEntry** entry, int* partition_index);

/// One partition has been searched; after the list's last, the entry is freed. A null entry is ignored.
void SpanWlEntryRelease(GlobalState* gsv, SpanWlEntry* entry);
void SpanWlEntryFree(GlobalState* gsv, SpanWlEntry* entry);
void SpanWlEntriesFree(GlobalState* gsv, SpanWlEntries* entries);

/// The rows of one partition's word index that `word` stands for, as `DylWordGroup` gives them. `kFailed` when the
/// entry is null or the word has too many: then the partition's own index must be asked.
[[nodiscard]] StatusCode SpanWlExpand(GlobalState* gsv, SpanWlEntry* entry, int partition_index, const char* word,
                                      TopicOp op, Heap* heap, FwRowList** out);

}  // namespace zum
