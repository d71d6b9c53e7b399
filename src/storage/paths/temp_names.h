// Names for temporary files: 't', the instance's seed in hexadecimal, a three-letter code, '.' and another such code.
// A name is one that no file has yet; it is not reserved.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/base/status.h"
#include "storage/paths/path_buffer.h"

namespace zum {

/// Fails unless `directory` is one.
[[nodiscard]] StatusCode IO_set_tmpdir(GlobalState* gsv, const char* directory);
/// The temporary directory, ending in '/'; null when none is set.
const char* IO_get_tmpdir(GlobalState* gsv);

/// A name in the temporary directory, or a bare name when none is set.
[[nodiscard]] StatusCode IO_tmpname(GlobalState* gsv, PathBuffer* out);
/// A name in the directory of the file `path`.
[[nodiscard]] StatusCode IO_tmpname_beside(GlobalState* gsv, std::string_view path, PathBuffer* out);
/// A name in `directory`; as `IO_tmpname` when that is empty.
[[nodiscard]] StatusCode IO_tmpname_in(GlobalState* gsv, std::string_view directory, PathBuffer* out);

/// Orders two three-letter codes, each with or without a leading '.', on the ring on which they are counted: -1, 0
/// or 1. `to_upper` is a table of 256 characters.
int IO_tmpcode_cmp(const std::uint8_t* to_upper, std::string_view a, std::string_view b);

}  // namespace zum
