#pragma once

#include "engine/partition/owner.h"

namespace zum {

/// For `GlobalState::partition_owners`.
extern const PartitionOwnerServices kCollectionsAsOwners;

}  // namespace zum
