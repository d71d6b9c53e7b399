// A batch is one unit of background work: it is chosen, performed and committed as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collection/queue/request.h"
#include "core/dates/date.h"

namespace zum {

enum class WorkType : std::uint8_t {
  kAdd = 0,
  kMerge = 1,
  kDelete = 2,
  kClean = 3,
  kOptimize = 4,  ///< Performing it does nothing.
  kLogClean = 5,
  kWords = 6,
  kDeleteById = 7,
  kBulkAdd = 8,
  kAbout = 9,
  kBackup = 10,
  kUpdate = 11,
  kPurge = 13,
  kSqueeze = 14,
  kDefragment = 15,
  kBulkUpdate = 16,  ///< Performing it does nothing.
  kBulkDelete = 17,
};

constexpr bool IsBulk(WorkType type) {
  return type == WorkType::kBulkAdd || type == WorkType::kBulkUpdate || type == WorkType::kBulkDelete;
}

/// Whether a batch of the type builds one new partition, under the number that the scheduler draws for it.
constexpr bool MakesOnePartition(WorkType type) {
  return type == WorkType::kAdd || type == WorkType::kMerge || type == WorkType::kBulkAdd ||
         type == WorkType::kUpdate || type == WorkType::kBulkUpdate;
}

/// The word that stands for the type in the transaction log; empty for a number that is no type.
std::string_view WorkVerb(WorkType type);
std::optional<WorkType> WorkTypeOf(std::string_view verb);

inline constexpr std::uint32_t kNoNewPartition = 0;

struct WorkBatch {
  std::int16_t retries_of(std::size_t item) const {
    return item < item_retries.size() ? item_retries[item] : std::int16_t{0};
  }

  WorkType type = WorkType::kAdd;
  std::uint32_t number = 0;  ///< Unique within the log; it names the batch's lock file.
  DATE start = kNoDate;
  DATE deadline = kNoDate;  ///< After it, a batch whose lock nobody holds counts as abandoned.
  /// The partition that the batch makes. A squeeze or a defragmentation makes one for each item, of which this is the
  /// last.
  std::uint32_t partition = kNoNewPartition;
  std::vector<std::string> items{};  ///< Keys, document numbers, files or partition paths.
  std::vector<std::int16_t> item_retries{};
  std::int32_t extra = 0;  ///< The documents of a merge; those that bulk work has processed.
  BulkRange bulk{};
  std::int16_t retry_count = 0;

  // The rest is known only to the process that performs the batch.
  std::vector<std::vector<std::uint8_t>> deleted{};  ///< Of a squeeze: each item's bitmap of deleted documents.
  std::vector<std::string> results{};                ///< Each item's rewritten partition; empty when none is left.
  std::vector<std::string> postponed_keys{};         ///< Of an update: those that its commit queues again.
  bool holds_lock = false;
};

}  // namespace zum
