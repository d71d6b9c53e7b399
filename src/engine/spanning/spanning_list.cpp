/*
 * Expands a word once against a table that covers a whole collection, and deals the resulting rows
 * out to its partitions. `SpanWlOpen` loads the newest usable table as a counted list. During a
 * search, `SpanWlUse` gives each partition its index and the entry that it shares with the others
 * of the list, and `SpanWlExpand` looks the word up in that entry's cache, filling it at the first
 * request, and cuts out the partition's rows. A plain `kFailed` sends the caller to the
 * partition's own index. An entry holds a reference to its list, so the list outlives the entries
 * made against it.
 */
#include "engine/spanning/spanning_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/base/bytes.h"
#include "core/base/global_state.h"
#include "core/hashing/string_hash.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "engine/partition/index_header.h"
#include "engine/partition/owner.h"
#include "engine/partition/partition.h"
#include "engine/postings/columns.h"
#include "engine/postings/row_list.h"
#include "engine/words/expansion.h"
#include "messages/spanning_lists.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/files/file_system.h"
#include "storage/files/revisions.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

using Span = FwSpanEntry;
constexpr auto kMaxPartitions = static_cast<std::int32_t>(kFwMaxSpannedPartitions);

/// Bounds the memory of a cached word, in which each partition of the list counts as a row too.
constexpr std::size_t kMaxCachedRows = 8191;
constexpr std::size_t kChainCount = 128;

constexpr char kAssistsDirectory[] = "assists";
constexpr char kRevisionPattern[] = "????????.wld";

struct CachedWord {
  CachedWord* next = nullptr;
  const char* word = nullptr;
  TopicOp op;
  bool answered = false;  ///< Otherwise each partition expands the word itself.
  std::span<Span> spans;  ///< Ascending.
};

}  // namespace

struct SpanWordList {
  std::int32_t references = 1;
  std::int32_t revision = 0;
  std::uint32_t generation = 0;
  std::int32_t partition_count = 0;
  std::array<std::int32_t, kMaxPartitions> partition_numbers{};
  QdbHandle* table = nullptr;
  FieldId words = kNoField;
  FieldId spans = kNoField;
  bool has_cases = false;
  bool has_stems = false;
  bool has_sounds = false;
};

struct SpanWlEntry {
  SpanWlEntry** link = nullptr;  ///< What points at it.
  SpanWlEntry* next = nullptr;
  SpanWordList* list = nullptr;
  std::int32_t partitions_left = 0;
  Heap* heap = nullptr;  ///< Holds the entry itself, and its words.
  std::array<CachedWord*, kChainCount> chains{};
};

namespace {

/// Empty when the collection has no list.
PathBuffer NewestList(GlobalState* gsv, const char* collection_path) {
  PathBuffer directory;
  PathBuffer path;
  const bool found = PathJoin(gsv, collection_path, kAssistsDirectory, &directory) == kOk &&
                     IO_is_dir(directory.c_str()) &&
                     UTL_rev_current(gsv, directory.c_str(), kRevisionPattern, "wld", &path) == kOk;
  // An empty path stands for each way of having no list, so the callers need just one test.
  return found && !path.empty() && !UTL_rev_missing(path) ? path : PathBuffer();
}

bool ReadColumns(GlobalState* gsv, SpanWordList* list) {
  QdbHandle* table = list->table;
  const FieldId numbers = QDBN_find_field(gsv, table, kFwPartitionNumberField);
  list->spans = QDBN_find_field(gsv, table, kFwSpanField);
  list->words = QDBN_find_field(gsv, table, kFwWordField);
  if (numbers < 0 || list->spans < 0 || list->words < 0) return false;

  const std::int32_t word_count = QDBF_count(gsv, table, list->words);
  // The count is cut to what `partition_numbers` and the read buffer of `GatherSpans` can hold. A
  // partition past the cut is not found by `SpanWlUse` and uses its own index.
  list->partition_count = std::min(QDBF_count(gsv, table, numbers), kMaxPartitions);
  // A list over fewer than two partitions is refused, since it would save no expansions.
  if (word_count < 1 || list->partition_count < 2) return false;
  for (RecNo row = 0; row < list->partition_count; ++row) {
    if (QDBF_get_int(gsv, table, numbers, row, list->partition_numbers.data() + row) != kOk) return false;
  }
  if (FwDddStampGet(gsv, table, &list->generation) != kOk) return false;
  // A missing cluster column does not make the list unusable. It is noted here, and `Serves` then
  // turns away the operators that need it.
  list->has_cases = FwClusterColumn(gsv, table, word_count, kFwCaseField) >= 0;
  list->has_stems = FwClusterColumn(gsv, table, word_count, kFwStemField) >= 0;
  list->has_sounds = FwClusterColumn(gsv, table, word_count, kFwSoundexField) >= 0;
  return true;
}

// Each entry lives in a heap of its own, so that destroying the heap frees the entry and its
// cached words together. The scoped heap still owns everything until `release`, and so cleans up
// when the entry cannot be allocated.
SpanWlEntry* NewEntry(GlobalState* gsv, SpanWordList* list, SpanWlEntries* entries) {
  ScopedHeap heap(gsv, "SpanWl");
  auto* entry = heap ? HeapNew<SpanWlEntry>(gsv, heap.get(), HeapColor::kSession) : nullptr;
  if (entry == nullptr) return nullptr;
  *entry = {.link = &entries->first,
            .next = entries->first,
            .list = list,
            .partitions_left = list->partition_count,
            .heap = heap.release()};
  // The old first entry is now pointed at by the new one's `next`, so its `link` must follow, or
  // unlinking it later would write to the wrong place.
  if (entry->next != nullptr) entry->next->link = &entry->next;
  entries->first = entry;
  SpanWlAddRef(gsv, list);
  return entry;
}

/// Without the clusters of an operator, the list would find fewer words than a partition that has them.
bool Serves(const SpanWordList& list, TopicOp op) {
  if (op.code == Operator::kStem) return list.has_stems;
  // Every operator other than stem and soundex is asked of the case clusters, a plain word
  // included.
  return op.code == Operator::kSoundex ? list.has_sounds : list.has_cases;
}

/// Says nothing of a failure: a pattern with too many words here may well have few enough in each partition.
bool GatherSpans(GlobalState* gsv, const SpanWordList& list, const char* word, TopicOp op, std::vector<Span>* spans) {
  // A failure in here is an ordinary outcome that leads to the partition's own index, so its
  // messages are held back.
  const ScopedSilence silence(gsv);
  FwRowList* rows = nullptr;
  if (DylWordGroup(gsv, list.table, list.words, word, nullptr, &rows, op) != kOk) return false;
  const HeapPtr<FwRowList> held(gsv, gsv->root_heap, rows);

  // Sized for one span per partition, the most that a word's record may hold. A larger record
  // counts as a failure and is not cut short.
  std::array<std::uint8_t, kMaxPartitions * sizeof(Span)> bytes{};
  for (const RecNo row : rows->rows()) {
    const auto size = static_cast<std::size_t>(QDBF_size(gsv, list.table, list.spans, row));
    if (size > bytes.size() || QDBF_read(gsv, list.table, list.spans, row, bytes.data(), bytes.size()) != kOk) {
      return false;
    }
    for (ByteReader in({bytes.data(), size}); in.remaining() >= sizeof(Span);)
      spans->push_back(in.u32());
    // The partitions are counted on top of the spans: with 10 partitions, 8181 spans still pass
    // and 8182 do not. The test follows each row, so a broad pattern stops early.
    if (spans->size() + static_cast<std::size_t>(list.partition_count) > kMaxCachedRows) return false;
  }
  // `SpanWlExpand` finds a partition's spans by binary search, which needs them in ascending order
  // across all the rows that matched.
  std::sort(spans->begin(), spans->end());
  return true;
}

/// Null when memory has run out.
const CachedWord* FindOrExpand(GlobalState* gsv, SpanWlEntry* entry, const char* word, TopicOp op) {
  // A reference to the chain's head, not a copy, because the new word is put in front through it
  // at the end. The operator takes part in the hash and in the comparison, as the same text
  // expands differently under another operator.
  CachedWord*& chain = entry->chains[(op.bits() ^ UTL_hash(word)) % kChainCount];
  for (const CachedWord* cached = chain; cached != nullptr; cached = cached->next) {
    if (cached->op == op && std::strcmp(cached->word, word) == 0) return cached;
  }

  std::vector<Span> spans;
  // A failed expansion is cached as well, with no spans. Otherwise each further partition would
  // repeat the costly attempt just to fail again.
  const bool answered = GatherSpans(gsv, *entry->list, word, op, &spans);
  if (!answered) spans.clear();
  auto* cached = HeapNew<CachedWord>(gsv, entry->heap, HeapColor::kSession);
  const char* text = HEAP_strdup(gsv, entry->heap, word, HeapColor::kSession);
  Span* kept = HeapNewArray<Span>(gsv, entry->heap, spans.size(), HeapColor::kSession);
  // Whatever was allocated before the failure stays in the entry's heap and goes with it. The
  // chain has not been touched yet, so no half-made word can be found.
  if (cached == nullptr || text == nullptr || kept == nullptr) return nullptr;
  std::copy(spans.begin(), spans.end(), kept);
  *cached = {.next = chain, .word = text, .op = op, .answered = answered, .spans = {kept, spans.size()}};
  return chain = cached;
}

}  // namespace

SpanWordList* SpanWlOpen(GlobalState* gsv, const char* collection_path) {
  const PathBuffer path = NewestList(gsv, collection_path);
  if (path.empty()) return nullptr;
  auto* list = HeapNew<SpanWordList>(gsv, gsv->root_heap, HeapColor::kSession);
  if (list == nullptr) {
    ReportError(gsv, msg::kSpanningOutOfMemory);
    return nullptr;
  }
  // The revision is the number in the file's name: `00000012.wld` gives 12. `SpanWlIsCurrent`
  // compares it with that of the newest file.
  list->revision = STR_atoi(IO_stem(path));
  if (QDB_open(gsv, &list->table, path.c_str()) == kOk && ReadColumns(gsv, list)) return list;
  // Freed directly and not released, as nobody else can hold a reference yet.
  SpanWlFree(gsv, list);
  return nullptr;
}

std::uint32_t SpanWlGeneration(const SpanWordList* list) { return list->generation; }

// Ignores the reference count. Holders of a shared list must go through `SpanWlRelease`, or the
// entries that remain would point at freed memory.
void SpanWlFree(GlobalState* gsv, SpanWordList* list) {
  if (list != nullptr) QDB_close(gsv, list->table);
  HeapDelete(gsv, gsv->root_heap, list);
}

void SpanWlAddRef(GlobalState* /*gsv*/, SpanWordList* list) {
  if (list != nullptr) ++list->references;
}

void SpanWlRelease(GlobalState* gsv, SpanWordList* list) {
  if (list != nullptr && --list->references == 0) SpanWlFree(gsv, list);
}

StatusCode SpanWlIsCurrent(GlobalState* gsv, const SpanWordList* list, const char* collection_path) {
  const PathBuffer newest = NewestList(gsv, collection_path);
  // The `||` binds tighter than the `?:`. With no list on disk the answer is `kOk`, whatever
  // `list` is; with one on disk, a null `list` gives `kFailed`.
  return newest.empty() || (list != nullptr && list->revision == STR_atoi(IO_stem(newest))) ? kOk : kFailed;
}

StatusCode SpanWlUse(GlobalState* gsv, const Partition* partition, SpanWlEntries* entries, SpanWlEntry** entry,
                     int* partition_index) {
  *entry = nullptr;
  SpanWordList* list = PrtOwner(gsv, partition->collection).spanning_list;
  if (list == nullptr) return kFailed;
  const std::span numbers(list->partition_numbers.data(), static_cast<std::size_t>(list->partition_count));
  // The index is the partition's place in the list, counted from 1, and not its number. If the
  // list names partitions 3, 7 and 9, partition 7 gets index 2, which is what the spans are
  // matched against.
  const auto place = std::find(numbers.begin(), numbers.end(), STR_atoi(partition->name));
  if (place == numbers.end()) return kFailed;
  *partition_index = static_cast<int>(place - numbers.begin()) + 1;

  // Entries are told apart by the list's address. A search over two collections thus has two
  // entries, while the partitions of one collection share theirs.
  SpanWlEntry* found = entries->first;
  while (found != nullptr && found->list != list)
    found = found->next;
  *entry = found != nullptr ? found : NewEntry(gsv, list, entries);
  return *entry != nullptr ? kOk : ReportFailure(gsv, msg::kSpanningOutOfMemory);
}

void SpanWlEntryRelease(GlobalState* gsv, SpanWlEntry* entry) {
  // The count starts at the number of partitions in the list, so each must release the entry once.
  // If some are never searched, the entry stays until `SpanWlEntriesFree`.
  if (entry != nullptr && --entry->partitions_left <= 0) SpanWlEntryFree(gsv, entry);
}

void SpanWlEntryFree(GlobalState* gsv, SpanWlEntry* entry) {
  if (entry == nullptr) return;
  *entry->link = entry->next;
  // The next entry takes over the `link` of the one that leaves, which works the same for the
  // first entry as for one in the middle.
  if (entry->next != nullptr) entry->next->link = entry->link;
  // The list has to be released before the heap goes, because `entry` itself lies in that heap and
  // cannot be read afterwards.
  SpanWlRelease(gsv, entry->list);
  HEAP_destroy(gsv, entry->heap);
}

void SpanWlEntriesFree(GlobalState* gsv, SpanWlEntries* entries) {
  // The loop ends because freeing an entry stores its successor in `entries->first`.
  while (entries->first != nullptr)
    SpanWlEntryFree(gsv, entries->first);
}

StatusCode SpanWlExpand(GlobalState* gsv, SpanWlEntry* entry, int partition_index, const char* word, TopicOp op,
                        Heap* heap, FwRowList** out) {
  *out = nullptr;
  if (entry == nullptr || !Serves(*entry->list, op)) return kFailed;
  // Modifiers other than case are dropped from the key, so words that differ just in those share
  // one expansion.
  const CachedWord* cached = FindOrExpand(gsv, entry, word, {op.code, op.modifiers & Modifier::kCase});
  if (cached == nullptr) return ReportFailure(gsv, msg::kSpanningOutOfMemory);
  if (!cached->answered) return kFailed;

  const auto index = static_cast<std::uint32_t>(partition_index);
  std::vector<RecNo> rows;
  // The partition's spans lie side by side, from the first that is not below row 0 of its index up
  // to the first of another index. A word that the partition lacks gives an empty list and `kOk`,
  // which spares the caller a look into its own index.
  for (auto span = std::lower_bound(cached->spans.begin(), cached->spans.end(), FwSpanOf(index, 0));
       span != cached->spans.end() && FwSpanIndex(*span) == index; ++span) {
    rows.push_back(FwSpanRow(*span));
  }
  *out = FwRowListNew(gsv, heap != nullptr ? heap : gsv->root_heap, rows);
  return *out != nullptr ? kOk : ReportFailure(gsv, msg::kSpanningOutOfMemory);
}

}  // namespace zum
