// A retrieval is one search over the instance's partitions: its restriction and query, the order and the list of its
// hits, and how far it has come. "engine/retrieval/run.h" runs it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/evaluation/partition_search.h"
#include "engine/results/ranked_list.h"
#include "engine/retrieval/processed_ranges.h"
#include "topic/programs/program.h"

namespace zum {

struct Retrieval;
struct RetWalker;
struct SearchHandle;
struct Task;

/// A generation in the high half, so that the id of a freed retrieval finds nothing.
using RetrievalId = std::uint32_t;

enum class RetrievalEvent : std::uint8_t {
  kPartition,  ///< One has been searched, and has its hits listed.
  kIdle,       ///< A continuous run has searched them all.
  kEnded,
};

/// `part` is null but for `RetrievalEvent::kPartition`, when any answer but `kOk` fails the run.
using PartitionCallback = StatusCode (*)(GlobalState* gsv, void* datum, Retrieval* retrieval, RetrievalEvent event,
                                         const RetPart* part);

/// Adds the hits to the result list, and tells that list's callback of every event.
StatusCode RetDefaultCallback(GlobalState* gsv, void* datum, Retrieval* retrieval, RetrievalEvent event,
                              const RetPart* part);

/// Its owner reads the members, and sets the callback and `topic_index_stale`.
struct Retrieval {
  /// By partitions; 100 when there are none.
  int percent_done() const { return total_partitions > 0 ? partitions_processed * 100 / total_partitions : 100; }

  RetrievalId id = 0;
  TieOrder ties = TieOrder::kDescending;
  Task* task = nullptr;         ///< While it runs in the background.
  RetWalker* walker = nullptr;  ///< While it runs.
  PartitionCallback callback = RetDefaultCallback;
  void* callback_datum = nullptr;
  TFieldName restriction_field{};  ///< Empty when every document is a candidate.
  TFieldName query_field{};        ///< Empty when every candidate is a hit.
  TFieldName given_restriction{};  ///< The caller's field, while it is but a part of the restriction.
  std::array<TFieldName, 2> further_fields{};
  RetPartRequest request;  ///< The first two fields as a partition is asked for them.
  SortProg* sort = nullptr;
  std::int32_t total_documents = 0;
  std::int32_t documents_processed = 0;
  std::int32_t total_partitions = 0;
  std::int32_t partitions_processed = 0;
  StatusCode status = kOk;
  /// Those whose files are damaged, or that could not give a query word's every document, in this run and those before.
  std::int32_t partitions_left_out = 0;
  int references = 1;  ///< Its owner's, and one of its run.
  EvalContext scope;
  PretPrcMap* processed = nullptr;
  Dlst* list = nullptr;  ///< Null, like `results`, when it was not asked for or has been freed.
  RankedList* results = nullptr;
  SearchHandle* search = nullptr;
  bool no_yield = false;
  bool continuous = false;
  bool stop = false;               ///< Ends the run before the next partition; see `PretStop`.
  bool topic_index_stale = false;  ///< The topic set has changed under its query.
};

/// A null or empty name is none. The topics stay the caller's, and are not needed after `PretNew`.
struct PretNewArgs {
  TieOrder ties = TieOrder::kDescending;
  bool no_session_security = false;     ///< "$SECURITY" is not to restrict the search.
  bool restriction_cache_only = false;  ///< The restriction field holds what an earlier search has found.
  bool query_cache_only = false;
  Score minimum_score = 0;
  const char* restriction_field = nullptr;  ///< In place of the topic and of the further fields.
  TopicId restriction = kNoTopic;
  const char* security_field = nullptr;  ///< The session's: only documents that are not 0 in it can be found.
  const char* query_field = nullptr;     ///< Its values are the scores, in place of the topic's.
  TopicId query = kNoTopic;
  std::span<const SortKey> keys;                ///< Copied. A result list without keys is in the order of the scores.
  std::array<const char*, 2> further_fields{};  ///< Only documents that are 0 in the first can be found.
  std::int32_t cap = 0;                         ///< Of the result list.
  SearchHandle* search = nullptr;
  bool no_yield = false;    ///< Its task goes from one partition straight to the next.
  bool continuous = false;  ///< Its task waits for new partitions instead of ending.
};

/// With `list`, the retrieval keeps its hits in a ResultKey list, which the caller frees. `scope` is for the query's
/// compiler. A failure leaves both outputs null.
[[nodiscard]] StatusCode PretNew(GlobalState* gsv, Retrieval** out, Dlst** list, const PretNewArgs& args = {},
                                 const EvalContext* scope = nullptr);

/// Ends the run and frees the retrieval, giving its status; no callback is called any more. A run that the caller is
/// itself part of frees it when it has ended. The list stays readable. A null retrieval is ignored.
StatusCode PretRelease(GlobalState* gsv, Retrieval* retrieval);
StatusCode PretReleaseAll(GlobalState* gsv);
/// Gives up the reference of a run.
void PretEndUse(GlobalState* gsv, Retrieval* retrieval);

Retrieval* PretFind(GlobalState* gsv, RetrievalId id);
Retrieval* PretFind(GlobalState* gsv, const Dlst* list);
/// From a cursor that starts at 0; null at the end.
Retrieval* PretNext(GlobalState* gsv, ObjectId* cursor);

/// Adds one partition to the result list, if there is one, and tells its callback.
[[nodiscard]] StatusCode PretAddHit(GlobalState* gsv, Retrieval* retrieval, const PartitionHits& found);

}  // namespace zum
