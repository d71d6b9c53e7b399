// Merging neighbouring partitions, so that searches touch fewer files.
#include "collection/work/merging.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "collection/partitions/descriptor.h"
#include "collection/work/executors.h"
#include "collection/work/progress.h"
#include "collection/work/texts.h"
#include "collection/work/topic_indexes.h"
#include "core/dates/clock.h"
#include "core/runtime/message.h"
#include "engine/merging/document_merge.h"
#include "engine/merging/partition_merge.h"
#include "messages/collection_work.h"

namespace zum {
namespace {

using Run = std::span<const PartitionNode>;

/// Consecutive partitions that might be merged.
struct Window {
  // A view into the collection's own partition list, so a window holds good only while that list
  // is unchanged.
  Run nodes{};
  std::uint32_t documents = 0;
  std::uint32_t largest = 0;
  // Starts at the top so that the first partition counted sets it.
  std::uint32_t smallest = UINT32_MAX;
  std::uint32_t score = 0;
};

/// The newest partitions are merged with the goal's scoring, which waits for many of like size.
enum class Scoring : bool { kPlain, kGoal };

// Rounded down, with 0 treated as 1: `Log2(0)` and `Log2(1)` are 0, `Log2(1000)` is 9. `Scaled`
// can divide a smallest size down to 0, which therefore does no harm here.
std::uint32_t Log2(std::uint32_t value) { return std::bit_width(value | 1U) - 1; }

/// Among small partitions, differences of size matter less.
Window Scaled(Window window) {
  constexpr std::uint32_t kTiny = 16;
  constexpr std::uint32_t kSmall = 64;
  constexpr std::uint32_t kMedium = 1024;
  constexpr std::uint32_t kMediumDivisor = 4;
  // Sizes of 40 and 5 become 2 and 1, and sizes of 16 and 1 both become 1. `documents` is left
  // unscaled throughout.
  if (window.largest <= kSmall) {
    window.largest = window.largest <= kTiny ? 1 : 2;
    window.smallest = 1;
  } else if (window.largest <= kMedium) {
    window.largest /= kMediumDivisor;
    window.smallest /= kMediumDivisor;
  }
  return window;
}

/// 0 when the merge is not worth its cost.
std::uint32_t Score(const Window& unscaled, Scoring scoring, std::uint32_t document_limit) {
  constexpr std::uint32_t kPlainBase = 32;
  constexpr std::uint32_t kGoalUnit = 1024;
  constexpr std::uint32_t kCheapToCopy = 64;
  const Window window = Scaled(unscaled);
  const auto count = static_cast<std::uint32_t>(window.nodes.size());
  const std::uint32_t magnitude = Log2(window.largest);
  const std::uint32_t spread = magnitude - Log2(window.smallest) + 1;
  // With a limit of 1000, partitions of 400 and 100 scale to 100 and 25, which gives a spread of 6
  // - 4 + 1 = 3 and a score of 4 * (32000 - 500 * 3) = 122000. The unsigned difference cannot
  // wrap: a run keeps `documents` within the limit, and a spread of 32-bit sizes is at most 32.
  if (scoring == Scoring::kPlain) return count * count * (kPlainBase * document_limit - window.documents * spread);
  // The total must reach four times the power of two at or below the largest size: 4096 documents
  // when the largest has 2000. Up to 1024 the scaling has already taken those two steps off the
  // magnitude, so the test rejects only windows with a larger partition.
  if (window.largest > kCheapToCopy && Log2(window.documents) - magnitude < 2) return 0;
  // Ten partitions of 16 or fewer score 102400, ten of 2000 only 100 * 1024 / 121 = 846, so small
  // ones go first.
  return count * count * kGoalUnit / ((magnitude + 1) * (magnitude + 1) * spread);
}

std::uint32_t DocumentLimit(const PolicyMode& mode) {
  // A `merge_maxdocs` of 0 leaves the limit to `goaldocs`.
  return std::min(mode.merge_maxdocs != 0 ? mode.merge_maxdocs : mode.goaldocs, kMaxPartitionDocuments);
}

/// The longest stretches, of two partitions or more, whose documents would fit into one.
std::vector<Run> FindRuns(Run list, std::uint32_t document_limit) {
  // Greedy and without overlap: with a limit of 100, sizes 60, 30, 20, 90 give the one run 60, 30,
  // since 20 and 90 together exceed it.
  std::vector<Run> runs;
  while (!list.empty()) {
    std::size_t length = 0;
    for (std::uint32_t total = 0; length < list.size(); ++length) {
      total += list[length].document_count;
      if (total > document_limit) break;
    }
    if (length > 1) runs.push_back(list.first(length));
    // A partition that is over the limit by itself gives length 0, and must still be stepped over
    // or the loop would not end.
    list = list.subspan(std::max<std::size_t>(length, 1));
  }
  return runs;
}

/// Without nodes when the run has no window worth merging.
Window BestWindow(Run run, const PolicyMode& mode, Scoring scoring) {
  // Never below 2, whatever the policy says, as one partition alone is no merge.
  const int fewest = std::max<int>(scoring == Scoring::kGoal ? mode.merge_goalparts : mode.merge_minparts, 2);
  Window best;
  // Tries each partition as the start and grows the window from there, scoring every length that
  // qualifies.
  for (; !run.empty(); run = run.subspan(1)) {
    Window window;
    for (const PartitionNode& node : run) {
      // A partition already being merged ends the window, for a window has no gaps. Later starts
      // reach the partitions behind it.
      if (node.merging || std::ssize(window.nodes) >= mode.merge_maxparts) break;
      window.nodes = run.first(window.nodes.size() + 1);
      window.documents += node.document_count;
      window.largest = std::max<std::uint32_t>(window.largest, node.document_count);
      window.smallest = std::min<std::uint32_t>(window.smallest, node.document_count);
      // Too short or too small as yet, but the next partition may make it large enough.
      if (std::ssize(window.nodes) < fewest || window.documents <= mode.merge_mindocs) continue;
      window.score = Score(window, scoring, DocumentLimit(mode));
      // On a tie the earlier window stays, and a score of 0 never replaces the empty one.
      if (window.score > best.score) best = window;
    }
  }
  return best;
}

}  // namespace

StatusCode PddChooseMerge(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch) {
  const PolicyMode& mode = *collection->mode;
  std::vector<Run> runs = FindRuns(collection->partitions.span(), DocumentLimit(mode));
  Window chosen;
  // The last run is taken out once judged by the goal, so that plain scoring cannot merge what the
  // goal left waiting. With `merge_fully` it stays in and is scored like the others.
  if (!mode.merge_fully && !runs.empty()) {
    chosen = BestWindow(runs.back(), mode, Scoring::kGoal);
    runs.pop_back();
  }
  // Takes the first run that has a window worth merging, without comparing it with later runs.
  for (auto run = runs.begin(); chosen.nodes.empty() && run != runs.end(); ++run)
    chosen = BestWindow(*run, mode, Scoring::kPlain);

  for (const PartitionNode& node : chosen.nodes)
    batch->items.push_back(PddPartitionPath(gsv, collection, node.number));
  // `MergePartitions` reports this total. It is 0 when nothing was chosen.
  batch->extra = static_cast<std::int32_t>(chosen.documents);
  return kOk;
}

StatusCode MergeRequestRun(GlobalState* gsv, CollectionHandle* collection, const std::string& target,
                           std::span<const std::string> sources, std::span<const std::uint8_t> deleted) {
  // Held in a local because the request takes a pointer into it, which must last through the run.
  const std::string topic_set = IndexedTopicSet(collection);
  return PmrgRun(gsv, {.target_path = target.c_str(),
                       .style_base = kStyleBase,
                       .topic_set = topic_set.empty() ? nullptr : topic_set.c_str(),
                       .verbose = true,
                       .pack_tables = collection->mode->defragment_parts,
                       .squeeze = !deleted.empty(),
                       .deleted = deleted,
                       .sources = TextPointers(sources),
                       .temporary_directory = collection->paths.temp_directory.c_str(),
                       .mark_sources = true,
                       .collection = collection,
                       .rebuild = RebuildTopicIndex,
                       .progress = TellProgress<ProgressOperation::kOptimize>});
}

// The target gets the batch's new partition number and is in no list until `MergeCommit`, so a
// failure here leaves the sources listed as they were.
StatusCode MergePartitions(GlobalState* gsv, CollectionHandle* collection, const WorkBatch& batch) {
  const std::string target = PddPartitionPath(gsv, collection, batch.partition);
  const std::uint32_t start = DT_ticks();
  MSG_report(gsv, MessageLevel::kStatus, msg::kPartitionMergeBegins, batch.extra, batch.items.size(), target);
  const WorkProgress progress(gsv, collection, ProgressOperation::kOptimize);
  // Cached blocks may be older than another process's deletions, which the merge would undo.
  PddCheckPartitions(gsv, collection);
  if (MergeRequestRun(gsv, collection, target, batch.items) != kOk) return kFailed;
  MSG_report(gsv, MessageLevel::kStatus, msg::kPartitionMergeDone, DT_ticks() - start, batch.extra, batch.items.size(),
             target);
  return kOk;
}

StatusCode MergeCommit(GlobalState* gsv, CollectionHandle* collection, const WorkBatch& batch) {
  // Made anew, for housekeeping counts the age of a replaced partition by its marker.
  for (const std::string& source : batch.items)
    ZUM_TRY(DmrgMarkerCreate(gsv, source.c_str()));
  // The markers are made before the list changes. Housekeeping spares a marked partition that is
  // still listed, but would never find a replaced one that has no marker.
  const std::string merged = PddPartitionPath(gsv, collection, batch.partition);
  if (PddReplace(gsv, collection, merged, batch.items) == kOk && PddWrite(gsv, collection) == kOk) return kOk;
  // The loaded list may already name the merged partition though no descriptor was written, so it
  // is closed rather than kept.
  PddClose(gsv, collection);
  return kFailed;
}

}  // namespace zum
