/*
 * Describes the grammar of the policy file as nested constant tables, joined at compile time.
 * Small lists of keywords are combined into the contents of each block, the blocks and loose keys
 * into the contents of a mode, and the modes into the one top-level entry that `PolicySchema`
 * hands to the loader. Different spellings, and the same word in different places, share a
 * `PolicyKey`, so the reader looks only at keys.
 */
#include "collection/policy/policy_keys.h"

#include <algorithm>
#include <array>

namespace zum {
namespace {

using enum PolicyKey;

// The size of the result is the sum of the sizes, and the fold copies the lists in the order of
// the arguments, each starting where the last one ended. `kIndexBlock` gets 10 + 3 = 13 rows this
// way.
template <std::size_t... Counts>
constexpr auto Joined(const std::array<CdbKeyword, Counts>&... lists) {
  std::array<CdbKeyword, (Counts + ...)> rows;
  auto next = rows.begin();
  ((next = std::copy(lists.begin(), lists.end(), next)), ...);
  return rows;
}

// `enable_locking` is accepted so that files that contain it still load, but its key sets nothing;
// `disable_locking` is the one that counts.
constexpr std::array kIndexKeys = {
    CdbKey("goaldocs", kGoalDocs, kCdbInt),
    CdbKey("instances_floor", kInstancesFloor, kCdbInt),
    CdbKey("instances_ceiling", kInstancesCeiling, kCdbInt),
    CdbKey("maxdocs", kMaxDocs, kCdbInt),
    CdbKey("read_only", kReadOnly, kCdbBoolean),
    CdbKey("verify_on_submit", kVerifyOnSubmit, kCdbBoolean),
    CdbKey("error_on_bad_update", kErrorOnBadUpdate, kCdbBoolean),
    CdbKey("keep_revisions", kKeepRevisions, kCdbInt),
    CdbKey("enable_locking", kWithoutEffect, kCdbBoolean),
    CdbKey("disable_locking", kDisableLocking, kCdbBoolean),
};

// These short names are valid in two blocks and directly in a mode. They share their keys with the
// `merge_` spellings below, so whichever is read last wins.
constexpr std::array kPartCountKeys = {
    CdbKey("minparts", kMinParts, kCdbInt),
    CdbKey("maxparts", kMaxParts, kCdbInt),
    CdbKey("goalparts", kGoalParts, kCdbInt),
};

constexpr std::array kOptimizeKeys = {
    CdbKey("merge_parts", kMergeParts, kCdbBoolean),
    CdbKey("merge_partitions", kMergeParts, kCdbBoolean),
    CdbKey("defragment_parts", kDefragmentParts, kCdbBoolean),
    CdbKey("defragment_partitions", kDefragmentParts, kCdbBoolean),
    CdbKey("compress_deleted_docs", kCompressDeletedDocs, kCdbBoolean),
    CdbKey("spanning_index", kSpanningIndex, kCdbBoolean),
    CdbKey("merge_minparts", kMinParts, kCdbInt),
    CdbKey("merge_maxparts", kMaxParts, kCdbInt),
    CdbKey("merge_goalparts", kGoalParts, kCdbInt),
};

// The block optimize_policy accepts these, but they count only outside it.
constexpr std::array kMisplacedOptimizeKeys = {
    CdbKey("merge_fully", kWithoutEffect, kCdbBoolean),
    CdbKey("merge_mindocs", kWithoutEffect, kCdbInt),
    CdbKey("merge_maxdocs", kWithoutEffect, kCdbInt),
    CdbKey("maxdocs", kWithoutEffect, kCdbInt),
};

// `maintenance_interval` sets the same field as `maintenance_work_interval` of a mode. When both
// are given this one wins, because `ModeReader` applies it after the derived values.
constexpr std::array kWorkKeys = {
    CdbKey("work_interval", kWorkInterval, kCdbInt),
    CdbKey("est_work_length", kEstWorkLength, kCdbInt),
    CdbKey("housekeeping_interval", kHousekeepingInterval, kCdbInt),
    CdbKey("min_disk_free", kMinDiskFree, kCdbInt),
    CdbKey("maintenance_interval", kMaintenanceInterval, kCdbInt),
    CdbKey("disk_free_interval", kDiskFreeInterval, kCdbInt),
    CdbKey("max_new_docs", kMaxNewDocs, kCdbInt),
    CdbKey("lock_retry_count", kLockRetryCount, kCdbInt),
    CdbKey("general_retry_count", kGeneralRetryCount, kCdbInt),
    CdbKey("max_new_work", kMaxNewWork, kCdbInt),
    CdbKey("housekeeping_age", kHousekeepingAge, kCdbInt),
    CdbKey("permissions", kPermissions, kCdbInt),
};

constexpr std::array kLogfileKeys = {
    CdbKey("min_log_size", kMinLogSize, kCdbInt),
    CdbKey("max_log_size", kMaxLogSize, kCdbInt),
};

constexpr auto kIndexBlock = Joined(kIndexKeys, kPartCountKeys);
constexpr auto kOptimizeBlock = Joined(kOptimizeKeys, kPartCountKeys, kMisplacedOptimizeKeys);

// The first six are read by `derive`, which looks only at the direct entries of a mode, so no
// block accepts them. A block may be repeated, and a key in a later one replaces the same key in
// an earlier one.
constexpr std::array kModeOnlyKeys = {
    CdbKey("inherit", kInherit, kCdbString),
    CdbKey("partition_max_size", kPartitionMaxSize, kCdbInt),
    CdbKey("typical_document_size", kTypicalDocumentSize, kCdbInt),
    CdbKey("document_throughput", kDocumentThroughput, kCdbInt),
    CdbKey("document_latency", kDocumentLatency, kCdbInt),
    CdbKey("maintenance_work_interval", kMaintenanceWorkInterval, kCdbInt),
    CdbKey("merge_fully", kMergeFully, kCdbBoolean),
    CdbKey("merge_mindocs", kMinDocs, kCdbInt),
    CdbKey("merge_maxdocs", kMaxDocs, kCdbInt),
    CdbKey("index_policy", kIndexPolicy).repeatable().holding(kIndexBlock),
    CdbKey("optimize_policy", kOptimizePolicy).repeatable().holding(kOptimizeBlock),
    CdbKey("work_policy", kWorkPolicy).repeatable().holding(kWorkKeys),
    CdbKey("logfile_policy", kLogfilePolicy).repeatable().holding(kLogfileKeys),
};

// Keys of the blocks may also stand directly in a mode. The misplaced ones are left out, since at
// this level the same words have keys that do take effect.
constexpr auto kModeKeys = Joined(kModeOnlyKeys, kIndexKeys, kPartCountKeys, kOptimizeKeys, kWorkKeys, kLogfileKeys);

// `read_only` at this level concerns the whole collection; inside a mode it concerns that mode
// alone.
constexpr CdbKeyword kPolicyKeys[] = {
    CdbKey("read_only", kReadOnly, kCdbBoolean),
    CdbKey("mode", kMode, kCdbString).repeatable().holding(kModeKeys),
};

constexpr CdbKeyword kSchema[] = {CdbKey("policy", kPolicy).required().holding(kPolicyKeys)};

}  // namespace

CdbSchema PolicySchema() { return kSchema; }

}  // namespace zum
