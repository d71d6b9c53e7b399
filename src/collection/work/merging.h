#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "collection/record/collection.h"

namespace zum {

/// Has the engine make the partition `target` of the sources, each of which gets its merge marker. With a bitmap of
/// deleted documents it squeezes the one source, and may answer `kPmrgNothingLeft`.
[[nodiscard]] StatusCode MergeRequestRun(GlobalState* gsv, CollectionHandle* collection, const std::string& target,
                                         std::span<const std::string> sources,
                                         std::span<const std::uint8_t> deleted = {});

}  // namespace zum
