#pragma once

#include <string>

#include "core/base/status.h"
#include "storage/config/schema.h"

namespace zum {

/// What a usage text does with the keywords whose names begin with '_'.
enum class HiddenKeywords : bool { kOmit, kShow };

/// Appends a template of the files that `keywords` accepts, followed by the words of each enumeration in it.
[[nodiscard]] StatusCode CDB_usage(GlobalState* gsv, CdbSchema keywords, HiddenKeywords hidden, std::string* out);

}  // namespace zum
