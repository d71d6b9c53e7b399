// A file for the filters that cannot read a stream.
#pragma once

#include "core/streams/stream.h"
#include "storage/database/compound_services.h"

namespace zum {

/// Copies the blocks that a gateway streams for `field` into a temporary file, and makes a stream of the characters of
/// that file's name. The file is deleted with the stream. Every failure gives `kFailed` and null.
[[nodiscard]] StatusCode DstrFptlNew(GlobalState* gsv, const CompAccessor& document, const char* field, Dstr** out);

}  // namespace zum
