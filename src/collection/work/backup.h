// Copying a collection, as it is at one moment, into another directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "collection/record/collection.h"

namespace zum {

struct BackupRequest {
  std::string target;
  bool create = false;
  bool replace = false;  ///< A directory that is there is removed, with all that it holds.
};

// Both refuse a target that is an open collection, holds one or lies inside one, made yet or not.

/// `batch_number` is that of the batch which makes the backup, if one does.
[[nodiscard]] StatusCode BkpRun(GlobalState* gsv, CollectionHandle* collection, const BackupRequest& request,
                                std::optional<std::uint32_t> batch_number = {});
/// Leaves the backup to background work.
[[nodiscard]] StatusCode BkpSubmit(GlobalState* gsv, CollectionHandle* collection, const BackupRequest& request);

}  // namespace zum
