#pragma once

#include <string>

#include "collection/handles/handle.h"
#include "zum/query_maps.h"

namespace zum {

/// A query text of the application in the internal character set, whole: one longer than a query may be is refused
/// with `ZUM_ERROR_TOO_LARGE`. A null text gives an empty one.
[[nodiscard]] StatusCode QmapImportQuery(GlobalState* gsv, const SessionHandle* session, const char* text,
                                         std::string* out);

/// `ZUM_ERROR_BAD_HANDLE` when `parser` is neither a built-in one nor a parser that is still there.
[[nodiscard]] StatusCode QmapRequireParser(const SessionHandle* session, ZumQParser parser);

/// Writes a map, whose entries are in the session's character set, as one query in the internal one.
[[nodiscard]] StatusCode QmapBuild(GlobalState* gsv, const SessionHandle* session, const ZumQueryMapArgs& args,
                                   std::string* out);

}  // namespace zum
