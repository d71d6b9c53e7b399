/*
 * Shares one node among the users of a file name, and closes and reopens its physical file without
 * their noticing. NodeOpenPhysical runs before an access; at the limit it has QDEV_evict close a
 * file that has been idle, and that node reopens by name when it is next needed. The table in
 * gsv->open_files holds the name buckets, the open list and the eviction candidates, and the list
 * helpers keep open_count in step with the list. QDEV_init must succeed before nodes are made.
 * ScopedDetach keeps a file open whose name is about to go.
 */
#include "storage/channels/open_file_cache.h"

#include <algorithm>
#include <utility>

#include "core/base/global_state.h"
#include "core/containers/item_pool.h"
#include "core/hashing/string_hash.h"
#include "core/runtime/heap.h"
#include "platform/file_system.h"
#include "storage/channels/driver.h"
#include "storage/channels/open_file_table.h"

namespace zum {
namespace {

constexpr std::int32_t kMinOpenFiles = 5;
constexpr std::int32_t kDefaultOpenFiles = 50;
constexpr std::int32_t kMaxOpenFiles = 1024;
constexpr std::size_t kNodesPerPoolBlock = 32;

// A detached node lives in the extra last bucket, where NodeByName does not look. Because the
// bucket follows from the detached flag, that flag may change only while the node is in no bucket.
QdevNode*& BucketOf(QdevTable* table, const QdevNode* node) {
  return table->buckets[node->detached ? QdevTable::kDetachedBucket : node->name_hash % QdevTable::kNameBuckets];
}

void EnterBucket(QdevTable* table, QdevNode* node) {
  node->next_in_bucket = std::exchange(BucketOf(table, node), node);
}

void LeaveBucket(QdevTable* table, QdevNode* node) {
  // The node must be in its bucket, since only finding it ends the loop.
  QdevNode** link = &BucketOf(table, node);
  while (*link != node)
    link = &(*link)->next_in_bucket;
  *link = node->next_in_bucket;
}

void EnterOpenList(QdevTable* table, QdevNode* node) {
  node->newer = nullptr;
  node->older = std::exchange(table->newest_open, node);
  if (node->older != nullptr) node->older->newer = node;
  ++table->open_count;
}

void LeaveOpenList(QdevTable* table, QdevNode* node) {
  (node->newer != nullptr ? node->newer->older : table->newest_open) = node->older;
  if (node->older != nullptr) node->older->newer = node->newer;
  --table->open_count;

  // A node that leaves the list must leave the candidates too, or QDEV_evict could reach one that
  // is closed or freed.
  QdevNode** first = table->candidates.data();
  table->candidate_count = static_cast<int>(std::remove(first, first + table->candidate_count, node) - first);
}

void SetPinned(QdevTable* table, QdevNode* node, bool pinned) {
  // Without a physical file the node is outside the open list either way, so only the flag
  // changes.
  if (std::exchange(node->pinned, pinned) == pinned || node->physical == kNoChannel) return;
  if (pinned) {
    LeaveOpenList(table, node);
  } else {
    EnterOpenList(table, node);
  }
}

/// Makes candidates of the open files that are at least half as old as the oldest.
void ChooseCandidates(QdevTable* table) {
  constexpr int kLeastScore = 3;
  std::uint16_t highest = 0;
  for (QdevNode* node = table->newest_open; node != nullptr; node = node->older) {
    const int age = (table->clock - node->last_use) >> (node->file.flags.has(ChannelFlag::kPriorityHigh) ? 1 : 0);
    // Setting the two low bits keeps a fresh score from being 0, the value that marks a candidate
    // as used since it was chosen.
    node->closing_score = static_cast<std::uint16_t>(age | kLeastScore);
    highest = std::max(highest, node->closing_score);
  }
  for (QdevNode* node = table->newest_open; node != nullptr; node = node->older) {
    if (table->candidate_count == std::ssize(table->candidates)) break;
    // Ages 40, 21 and 6 score 43, 23 and 7. Half of 43 is 21, so the first two become candidates.
    if (node->closing_score >= highest / 2) table->candidates[table->candidate_count++] = node;
  }
}

StatusCode EvictUntilBelow(GlobalState* gsv, std::int32_t limit) {
  while (gsv->open_files->open_count >= limit)
    ZUM_TRY(QDEV_evict(gsv));
  return kOk;
}

}  // namespace

QdevNode* NodeByName(const QdevTable* table, std::string_view name) {
  const std::uint16_t hash = UTL_hash(name);
  QdevNode* node = table->buckets[hash % QdevTable::kNameBuckets];
  while (node != nullptr && (node->name_hash != hash || name != node->name))
    node = node->next_in_bucket;
  return node;
}

QdevNode* NodeByHandle(const QdevTable* table, ChannelHandle handle) {
  if (HandleClass(handle) != ChannelClass::kShared || !MPOOL_in_use(table->nodes, HandleNumber(handle))) return nullptr;
  return static_cast<QdevNode*>(MPOOL_item(table->nodes, HandleNumber(handle)));
}

void ForEachNode(const QdevTable* table, FunctionRef<void(QdevNode*)> visit) {
  for (QdevNode* node : table->buckets) {
    // The link is read before the visit, because the node's memory may be back in the pool
    // afterwards.
    while (node != nullptr)
      visit(std::exchange(node, node->next_in_bucket));
  }
}

QdevNode* NodeNew(GlobalState* gsv, std::string_view name) {
  QdevTable* table = gsv->open_files;
  std::int32_t number = 0;
  void* item = MPOOL_alloc(gsv, table->nodes, &number);
  // The item's number becomes part of the handle, so an item numbered above kMaxHandleNumber is
  // given back.
  char* copy = item != nullptr && number <= kMaxHandleNumber ? HEAP_strdup(gsv, gsv->root_heap, name) : nullptr;
  if (copy == nullptr) {
    if (item != nullptr) MPOOL_release(table->nodes, number);
    ReportError(gsv, msg::kNoFreeFileNode);
    return nullptr;
  }
  auto* node = new (item) QdevNode{
      .file = {.handle = MakeHandle(ChannelClass::kShared, number), .users = 1},
      .name = copy,
      .name_hash = UTL_hash(name),
  };
  EnterBucket(table, node);
  return node;
}

StatusCode NodeFree(GlobalState* gsv, QdevNode* node) {
  QdevTable* table = gsv->open_files;
  if (node->file.registered) BCACHE_remove_file(gsv, &node->file);

  // Should the file have to be opened again just for the sync, a missing one must not be created.
  node->mode = OpenMode::kRead;
  const StatusCode synced = node->written ? NodeSync(gsv, node) : kOk;
  // NodeClosePhysical passes over a pinned node, so the pin of a detached one has to be lifted
  // first.
  SetPinned(table, node, false);
  const StatusCode closed = NodeClosePhysical(gsv, node);

  LeaveBucket(table, node);
  HEAP_free(gsv, gsv->root_heap, node->name);
  MPOOL_release(table->nodes, HandleNumber(node->file.handle));
  return synced != kOk ? synced : closed;
}

StatusCode NodeOpenPhysical(GlobalState* gsv, QdevNode* node) {
  // Clearing the score is what spares a candidate that is used after it was chosen.
  node->closing_score = 0;
  if (node->physical != kNoChannel) return kOk;
  if (node->detached) return ReportFailure(gsv, msg::kFileReplaced, node->name);

  QdevTable* table = gsv->open_files;
  // Eviction goes on until the count is below the maximum, which leaves room for this open: at a
  // limit of 50 with 50 files open, one is closed.
  ZUM_TRY(EvictUntilBelow(gsv, table->maximum));
  ZUM_TRY(QCT_open(gsv, node->physical_class, node->name, node->mode, node->file.flags, {}, &node->physical));
  if (!node->pinned) EnterOpenList(table, node);
  node->last_use = ++table->clock;
  return kOk;
}

StatusCode NodeClosePhysical(GlobalState* gsv, QdevNode* node) {
  if (node->physical == kNoChannel || node->pinned) return kOk;
  LeaveOpenList(gsv->open_files, node);
  // The node forgets the channel before the result is known, so even a failed close leaves it
  // ready to be opened again.
  return QCT_close(gsv, std::exchange(node->physical, kNoChannel));
}

StatusCode NodeSync(GlobalState* gsv, QdevNode* node) {
  if (!node->file.flags.has(ChannelFlag::kTemporary)) {
    ZUM_TRY(NodeOpenPhysical(gsv, node));
    ZUM_TRY(QCT_control(gsv, node->physical, QCT_CTL_FLUSH));
  }
  node->written = false;
  return kOk;
}

StatusCode QDEV_init(GlobalState* gsv, std::int32_t maximum) {
  QDEV_term(gsv);
  if (maximum < 0) return kFailed;
  if (maximum > 0 && maximum < kMinOpenFiles) {
    MSG_report(gsv, MessageLevel::kFatal, msg::kTooFewFiles, maximum, kMinOpenFiles);
    return kFailed;
  }

  auto* table = HeapNew<QdevTable>(gsv, gsv->root_heap);
  if (table == nullptr || MPOOL_new(gsv, sizeof(QdevNode), kNodesPerPoolBlock, &table->nodes) != kOk) {
    HeapDelete(gsv, gsv->root_heap, table);
    return kFailed;
  }
  table->maximum_is_fixed = maximum != 0;
  table->maximum = maximum == 0 ? kDefaultOpenFiles : std::min(maximum, kMaxOpenFiles);
  gsv->open_files = table;
  return kOk;
}

StatusCode QDEV_term(GlobalState* gsv) {
  if (gsv->open_files == nullptr) return kOk;
  StatusCode status = kOk;
  ForEachNode(gsv->open_files, [&](QdevNode* node) {
    if (NodeFree(gsv, node) != kOk) status = kFailed;
  });
  MPOOL_free(gsv, gsv->open_files->nodes);
  HeapDelete(gsv, gsv->root_heap, std::exchange(gsv->open_files, nullptr));
  return status;
}

StatusCode QDEV_set_max_files(GlobalState* gsv, std::int32_t count) {
  const QdevTable* table = gsv->open_files;
  if (table->maximum_is_fixed) return kFileLimitIsFixed;
  if (count < kMinOpenFiles) {
    MSG_report(gsv, MessageLevel::kFatal, msg::kTooFewFiles, count, kMinOpenFiles);
    return kFailed;
  }
  // With a limit of 50, a count of 20 reserves 30 slots and so leaves 20.
  return count < table->maximum ? QDEV_reserve(gsv, table->maximum - count) : kFailed;
}

StatusCode QDEV_reserve(GlobalState* gsv, std::int32_t count) {
  QdevTable* table = gsv->open_files;
  // One slot has to stay. Asking for 60 of 50 closes every file in the open list, then fails with
  // the maximum unchanged.
  const std::int32_t possible = std::min(count, table->maximum - 1);
  ZUM_TRY(EvictUntilBelow(gsv, table->maximum - possible));
  if (possible != count) return kFailed;
  table->maximum -= count;
  return kOk;
}

StatusCode QDEV_evict(GlobalState* gsv) {
  QdevTable* table = gsv->open_files;
  while (table->newest_open != nullptr) {
    // The list is not empty here, so a new choice yields at least one candidate, and its score is
    // not 0. The loop therefore ends soon after a choice, however many older candidates were
    // skipped.
    if (table->candidate_count == 0) ChooseCandidates(table);
    QdevNode* node = table->candidates[--table->candidate_count];
    if (std::exchange(node->closing_score, 0) != 0) return NodeClosePhysical(gsv, node);
  }
  return ReportFailure(gsv, msg::kTooFewFiles, 0, kMinOpenFiles);
}

StatusCode QDEV_release_os_handle(GlobalState* gsv, ChannelHandle handle) {
  QdevNode* node = NodeByHandle(gsv->open_files, handle);
  return node != nullptr ? NodeClosePhysical(gsv, node) : ReportBadHandle(gsv, handle);
}

ScopedDetach::ScopedDetach(GlobalState* gsv, const char* path) : gsv_(gsv) {
  QdevNode* node = gsv->open_files != nullptr ? NodeByName(gsv->open_files, path) : nullptr;
  // The guard then does nothing at all and leaves the pin to whoever set it.
  if (node == nullptr || node->pinned) return;
  node_ = node;
  // This is the last chance to open the file by its name. Should it fail, so does every later access.
  if (platform::KindOfPath(path) != platform::PathKind::kMissing) static_cast<void>(NodeOpenPhysical(gsv, node));
  SetPinned(gsv->open_files, node, true);
}

ScopedDetach::~ScopedDetach() {
  if (node_ != nullptr) SetPinned(gsv_->open_files, node_, false);
}

void ScopedDetach::commit() {
  // With node_ cleared the destructor leaves the pin in place, which a detached file needs because
  // it cannot be opened by name again.
  QdevNode* node = std::exchange(node_, nullptr);
  if (node == nullptr) return;
  LeaveBucket(gsv_->open_files, node);
  node->detached = true;
  EnterBucket(gsv_->open_files, node);
}

}  // namespace zum
