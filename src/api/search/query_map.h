#pragma once

#include <string>

#include "collection/handles/handle.h"
#include "zum/query_maps.h"

namespace zum {

/// Writes a map, whose entries are in the session's character set, as one query in the internal one.
[[nodiscard]] StatusCode QmapBuild(GlobalState* gsv, const SessionHandle* session, const ZumQueryMapArgs& args,
                                   std::string* out);

}  // namespace zum
