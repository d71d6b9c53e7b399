// The `DocId`s that a retrieval is not to search: those that it has searched, and those outside its collections.
#pragma once

#include <cstdint>

#include "core/doclist/doc_id.h"
#include "core/ranges/nmap.h"

namespace zum {

using PretPrcMap = Nmap;

[[nodiscard]] StatusCode PretPrcNew(GlobalState* gsv, PretPrcMap** out);
/// A null map is ignored.
void PretPrcFree(GlobalState* gsv, PretPrcMap* map);

[[nodiscard]] StatusCode PretPrcMark(GlobalState* gsv, PretPrcMap* map, DocId first, std::uint32_t count);
[[nodiscard]] StatusCode PretPrcUnmark(GlobalState* gsv, PretPrcMap* map, DocId first, std::uint32_t count);

/// The answer of `PretPrcNext` for a range that is marked throughout.
inline constexpr StatusCode kAllProcessed = 1;

/// What is left of a range without its marked head and tail, as an offset from `first` and a count.
[[nodiscard]] StatusCode PretPrcNext(GlobalState* gsv, PretPrcMap* map, DocId first, std::uint32_t count,
                                     std::uint32_t* start, std::uint32_t* left);

}  // namespace zum
