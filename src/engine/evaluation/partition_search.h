// What one search, or one build of a topic index, holds while it evaluates one partition. Documents are known by
// their numbers within it.
#pragma once

#include <cstdint>

#include "core/runtime/heap_vector.h"
#include "engine/partition/partition.h"
#include "engine/partition/topic_index.h"
#include "engine/scoring/scores.h"
#include "engine/spanning/spanning_list.h"

namespace zum {

struct FwAccess;

/// A stored-query TField that a search evaluates.
struct SearchField {
  bool given() const { return name != nullptr && *name != '\0'; }

  const char* name = nullptr;
  bool cache_only = false;  ///< Only the values that it holds already count.
  /// The search made it for itself, so that it may keep 0 for the documents that the search may not find.
  bool owned = false;
};

/// What a search asks of each partition. It outlives the `RetPart`.
struct RetPartRequest {
  SearchField restriction;
  SearchField query;
  const bool* topic_index_stale = nullptr;  ///< While it is set, topic indexes are neither read nor written.
  SpanWlEntries* spanning_entries = nullptr;
};

struct RetPart {
  std::size_t bitmap_bytes() const { return (document_count + std::size_t{7}) / 8; }
  bool is_whole() const { return range_count == document_count; }

  const RetPartRequest* request = nullptr;  ///< Null in the build of a topic index.
  Partition* partition = nullptr;
  HeapVector<std::uint16_t> word_counts;  ///< Empty until `RetPartWordCounts`.
  FwAccess* words = nullptr;              ///< Null until `RetPartOpenTable`.
  TopicIndexReader system_topics;
  TopicIndexReader user_topics;
  PartitionNumber number = 0;
  std::uint16_t document_count = 0;
  std::uint16_t range_start = 0;  ///< The documents that are to be searched.
  std::uint16_t range_count = 0;
  std::uint16_t candidate_count = 0;
  HeapVector<std::uint8_t> candidates;  ///< A bit for each document that passed the restriction; empty when all did.
  HeapVector<Score> scores;             ///< Empty without a query. A build has both arrays, for its own use.
  HeapVector<std::uint16_t> hits;       ///< For the search to fill, in its order.
  std::uint32_t hit_count = 0;          ///< Of all hits, which `hits` may list only the best of.
  SpanWlEntry* spanning_entry = nullptr;
  int spanning_index = 0;
  int query_depth = 0;  ///< The stored queries that are being evaluated, one within the other.
  /// Counts the results that may not go into a topic index, because they are incomplete or will not stay true.
  std::uint32_t passing_results = 0;
  bool left_out = false;  ///< Its files are damaged, so the search has passed over it.
};

/// A `range_count` of 0 is the whole partition. `request` is null for the build of a topic index.
[[nodiscard]] StatusCode RetPartNew(GlobalState* gsv, RetPart** out, const RetPartRequest* request,
                                    Partition* partition, std::uint16_t range_start = 0, std::uint16_t range_count = 0);

/// Flushes the topic indexes that received rows, and gives the status of that. A null record is ignored.
StatusCode RetPartFree(GlobalState* gsv, RetPart* part);

/// Evaluates the request's restriction and then its query, into the candidates and the scores. `kFailed` also when the
/// task is asked to stop.
[[nodiscard]] StatusCode RetPartSearch(GlobalState* gsv, RetPart* part);

/// The answer of `RetPartOpenTable` when the partition has no such table, or cannot be opened. A partition that cannot
/// be opened is left out, which is reported each time.
inline constexpr StatusCode kNoSuchTable = 1;

/// Counts the partition as passed over for its damaged files, which is reported once for the partition's evaluation.
void RetPartLeaveOut(GlobalState* gsv, RetPart* part);

/// Opens a table of the partition and its reader, unless they are open.
[[nodiscard]] StatusCode RetPartOpenTable(GlobalState* gsv, RetPart* part, PrtTable table);

/// Loads the documents' lengths from the open word index. One that it does not know counts as 2000 words.
[[nodiscard]] StatusCode RetPartWordCounts(GlobalState* gsv, RetPart* part);

}  // namespace zum
