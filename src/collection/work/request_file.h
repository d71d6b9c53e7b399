// A queued backup or purge has its arguments in a file of one line, in the collection's temp directory.
#pragma once

#include <string>
#include <string_view>

#include "collection/queue/lines.h"
#include "collection/queue/request.h"
#include "collection/record/collection.h"

namespace zum {

/// Writes the file, and submits a request that names it.
[[nodiscard]] StatusCode SubmitRequestFile(GlobalState* gsv, CollectionHandle* collection, SubmitType type,
                                           std::string_view extension, const std::string& line);
/// No fields when the file cannot be read.
LineFields ReadRequestFile(GlobalState* gsv, const char* path);

}  // namespace zum
