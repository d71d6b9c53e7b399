// Getting at the content of one element of a compound document.
#pragma once

#include <span>

#include "core/streams/stream.h"
#include "storage/database/compound_services.h"
#include "text/compound/description.h"

namespace zum {

/// Opens the content of a field, constant or command element. That is a stream in `out`; or, where `out` is null, the
/// NUL-terminated text in `buffer`. Every failure gives `kFailed` and null.
[[nodiscard]] StatusCode OpenComponent(GlobalState* gsv, const CompElement& element, const CompAccessor& document,
                                       std::span<char> buffer, Dstr** out);

}  // namespace zum
