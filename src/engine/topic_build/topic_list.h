// Building a partition's system topic index: the indexed topics of a set are compiled once, and then evaluated over
// each new partition.
#pragma once

#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct Partition;
struct TopicSet;
struct XidList;

struct XidBuildArgs {
  TopicSet* set = nullptr;
  XidList* list = nullptr;         ///< Made by `XidNew`. It may serve many builds, as long as the set does not change.
  Partition* partition = nullptr;  ///< Its sid table is open for writing. It need not be in the partition set.
};

/// Collects and compiles the topmost topics with an IID under the set's named roots. A failure leaves no list.
[[nodiscard]] StatusCode XidNew(GlobalState* gsv, XidBuildArgs* build);

/// Frees the list, if there is one.
void XidFree(GlobalState* gsv, XidBuildArgs* build);

/// Stores the result of every topic of the list, and of the indexed nodes below it. A topic that fails does not keep
/// the others from being stored, but fails the build.
[[nodiscard]] StatusCode XidBuild(GlobalState* gsv, const XidBuildArgs& build);

}  // namespace zum
