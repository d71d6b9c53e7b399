/*
 * Keeps words and posting lists that searches have read from a partition's word index, for later
 * searches to reuse. The first thing kept creates the partition's store, which is bound to one
 * index handle; a lookup with another handle finds nothing. Two counters in the partition set, one
 * for words and one for lists, add up what the partitions hold and bound it. Each addition raises
 * a counter and the store's own tally together, so that freeing the store can take off what it had
 * added.
 */
#include "engine/partition/word_keep.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "engine/partition/partition.h"
#include "engine/partition/partition_set.h"
#include "storage/database/database.h"

namespace zum {

struct PrtWordKeep {
  const QdbHandle* did = nullptr;  ///< The word index that it was read from.
  // A later index could be opened at the address of a closed one, so `PrtKeptWordsCheck` compares
  // the path as well as the handle.
  std::string did_path;
  std::unordered_map<std::string, PrtKeptWord> words;
  std::size_t bytes = 0;
  std::unordered_map<std::int32_t, PrtKeptList> lists;
  std::size_t list_bytes = 0;
};

namespace {

/// What a kept word costs, with a share for its place in the map.
std::size_t BytesOf(std::string_view key, const PrtKeptWord& word) {
  // An estimate, not a measurement. A key of 5 bytes with 10 scored documents counts as 96 + 5 +
  // 20 + 10 = 131 bytes.
  constexpr std::size_t kOverhead = 96;
  return kOverhead + key.size() + word.documents.size() * sizeof(std::uint16_t) + word.scores.size();
}

/// What the partition keeps of `did`, made anew when it keeps nothing or kept another index's; null when memory fails.
PrtWordKeep* KeepOf(GlobalState* gsv, Partition* partition, const QdbHandle* did) {
  // This drops words and lists together, so pointers from earlier finds are invalid afterwards.
  if (partition->word_keep != nullptr && partition->word_keep->did != did) PrtKeptWordsFree(gsv, partition);
  if (partition->word_keep == nullptr) {
    partition->word_keep = HeapNew<PrtWordKeep>(gsv, gsv->root_heap);
    if (partition->word_keep == nullptr) return nullptr;
    partition->word_keep->did = did;
    partition->word_keep->did_path = QDB_path(gsv, did);
  }
  return partition->word_keep;
}

}  // namespace

const PrtKeptWord* PrtKeptWordFind(const Partition& partition, const QdbHandle* did, std::string_view key) {
  const PrtWordKeep* keep = partition.word_keep;
  if (keep == nullptr || keep->did != did) return nullptr;
  const auto found = keep->words.find(std::string(key));
  // The pointer stays good while more words are added, since the map does not move its elements.
  // It ends when the partition's store is freed.
  return found != keep->words.end() ? &found->second : nullptr;
}

void PrtKeepWord(GlobalState* gsv, Partition* partition, const QdbHandle* did, std::string_view key, PrtKeptWord word) {
  std::size_t* kept = PrtSetKeptWordBytes(gsv);
  if (kept == nullptr || did == nullptr) return;
  // Measured before the word is moved into the map, because its vectors cannot be relied on
  // afterwards.
  const std::size_t bytes = BytesOf(key, word);
  // Nothing is evicted to make room: at the bound the new word is dropped, and a later search has
  // to read it again.
  if (*kept + bytes > kPrtKeptWordsMost) return;
  if (KeepOf(gsv, partition, did) == nullptr) return;
  PrtWordKeep& keep = *partition->word_keep;
  // A key that is already there keeps its first value, and the counters must not grow for it.
  if (!keep.words.try_emplace(std::string(key), std::move(word)).second) return;
  keep.bytes += bytes;
  *kept += bytes;
}

const PrtKeptList* PrtKeptListFind(const Partition& partition, const QdbHandle* did, std::int32_t row) {
  const PrtWordKeep* keep = partition.word_keep;
  if (keep == nullptr || keep->did != did) return nullptr;
  const auto found = keep->lists.find(row);
  return found != keep->lists.end() ? &found->second : nullptr;
}

void PrtKeepList(GlobalState* gsv, Partition* partition, const QdbHandle* did, std::int32_t row, PrtKeptList list) {
  // With a share for its place in the map.
  constexpr std::size_t kOverhead = 96;
  // Lists have a counter and a bound of their own, so many lists cannot crowd out words.
  std::size_t* kept = PrtSetKeptListBytes(gsv);
  if (kept == nullptr || did == nullptr) return;
  const std::size_t bytes = kOverhead + list.list.size() + list.documents.size();
  if (*kept + bytes > kPrtKeptListsMost) return;
  if (KeepOf(gsv, partition, did) == nullptr) return;
  PrtWordKeep& keep = *partition->word_keep;
  // As with words, the first list of a row stays and is counted once.
  if (!keep.lists.try_emplace(row, std::move(list)).second) return;
  keep.list_bytes += bytes;
  *kept += bytes;
}

void PrtKeptWordsCheck(GlobalState* gsv, Partition* partition) {
  const PrtWordKeep* keep = partition->word_keep;
  if (keep == nullptr) return;
  // The test for null comes before the path is asked for, so `QDB_path` is not called without an
  // index.
  if (keep->did != partition->did || partition->did == nullptr || keep->did_path != QDB_path(gsv, partition->did)) {
    PrtKeptWordsFree(gsv, partition);
  }
}

void PrtKeptWordsFree(GlobalState* gsv, Partition* partition) {
  // Detached first, so that the partition no longer points to the store while it is being freed.
  PrtWordKeep* keep = std::exchange(partition->word_keep, nullptr);
  if (keep == nullptr) return;
  // The counter is unsigned; taking off no more than it holds keeps it from wrapping to a huge
  // value. There is no counter to adjust when the set is gone.
  if (std::size_t* kept = PrtSetKeptWordBytes(gsv); kept != nullptr) *kept -= std::min(*kept, keep->bytes);
  if (std::size_t* kept = PrtSetKeptListBytes(gsv); kept != nullptr) *kept -= std::min(*kept, keep->list_bytes);
  HeapDelete(gsv, gsv->root_heap, keep);
}

std::size_t PrtKeptWordBytes(const GlobalState* gsv) {
  const std::size_t* kept = PrtSetKeptWordBytes(const_cast<GlobalState*>(gsv));
  return kept != nullptr ? *kept : 0;
}

std::size_t PrtKeptListBytes(const GlobalState* gsv) {
  const std::size_t* kept = PrtSetKeptListBytes(const_cast<GlobalState*>(gsv));
  return kept != nullptr ? *kept : 0;
}

}  // namespace zum
