// The named sets of values that tune a collection's background work.
#pragma once

#include <cstdint>

#include "engine/partition/partition.h"

namespace zum {

/// As an interval: the work is never due.
inline constexpr std::uint32_t kNeverDue = 0xFFFFFFFF;

/// The most documents of one batch.
inline constexpr std::uint16_t kMaxBatchDocuments = 4000;
/// The most documents of a partition in a collection of the old version.
inline constexpr std::uint16_t kMaxOldPartitionDocuments = 16380;

inline constexpr char kDefaultMode[] = "DEFAULT";
inline constexpr char kGenericMode[] = "GENERIC";
inline constexpr char kCompatibilityMode[] = "_ZUM10COMPAT";
inline constexpr char kReadOnlyMode[] = "READONLY";

/// The defaults are those of the mode GENERIC. Times are in seconds, and sizes of disks and logs in KB.
struct PolicyMode {
  PolicyMode* next = nullptr;
  const char* name = nullptr;
  std::uint32_t housekeeping_age = 600;      ///< After which a leftover file counts as stale.
  std::uint32_t instances_ceiling = 524288;  ///< These two bound the word occurrences that one indexing pass holds.
  std::uint32_t instances_floor = 16384;
  std::uint16_t goaldocs = 60000;  ///< The size of a partition that merging aims at.
  std::uint16_t merge_maxdocs = kMaxPartitionDocuments;
  std::uint16_t merge_mindocs = 0;
  std::int16_t merge_goalparts = 4;
  std::int16_t merge_maxparts = 16;  ///< 0 turns merging off.
  std::int16_t merge_minparts = 2;
  std::uint32_t work_interval = 30;     ///< Between two service steps.
  std::uint32_t est_work_length = 300;  ///< Of one batch.
  std::uint16_t max_new_docs = kMaxBatchDocuments;
  std::int16_t lock_retry_count = 40;
  std::int16_t general_retry_count = 3;  ///< Of temporary names, waits for the transaction log, and requests.
  bool disable_locking = false;
  std::uint32_t min_disk_free = 1000;
  std::uint32_t disk_free_interval = 300;
  std::uint32_t min_log_size = 500;   ///< What cleaning keeps of the collection's log,
  std::uint32_t max_log_size = 1000;  ///< once that has grown to this.
  std::uint32_t max_new_work = 500;   ///< Work files that are taken in at once.
  std::uint32_t maintenance_interval = 28800;
  std::uint32_t permissions = 0;  ///< The file-creation mask of background work.
  bool verify_on_submit = false;
  std::uint32_t housekeeping_interval = 300;
  bool error_on_bad_update = false;
  bool read_only = false;
  std::int16_t keep_revisions = 5;  ///< Generations of the partition descriptor.
  bool defragment_parts = true;
  bool compress_deleted_docs = false;
  bool spanning_index = false;
  bool merge_parts = true;
  bool merge_fully = false;
  bool built_in = true;  ///< The policy file cannot redefine it.
  // What the policy file may derive the timings and the merge sizes from.
  std::uint32_t typical_document_size = 2000;
  std::uint32_t document_throughput = 60;
  std::uint32_t document_latency = 200;
};

}  // namespace zum
