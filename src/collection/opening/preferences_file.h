// A preferences file stands for a read-only collection, by naming a partition descriptor:
//
//     $control: 1
//     preferences: 1
//     data_path: "indexes"
//     part_index: letters
#pragma once

#include "core/base/status.h"
#include "storage/paths/path_buffer.h"

namespace zum {

struct PathList;

/// `descriptor` is to be looked for along `data_path`, which is the caller's to free also after a failure.
[[nodiscard]] StatusCode IdxReadPreferences(GlobalState* gsv, const char* path, PathList** data_path,
                                            PathBuffer* descriptor);

}  // namespace zum
