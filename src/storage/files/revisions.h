// Files that are named by an eight-digit revision number. The numbers lie on a ring: 00000000 follows 99999999.
// `pattern` is a directory scan's, such as "????????.pdd", and `extension` comes without its '.'.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/base/status.h"
#include "storage/paths/path_buffer.h"

namespace zum {

inline constexpr std::int32_t kNoRevision = -3;
inline constexpr std::int32_t kRevisionScanFailed = -4;

/// The newest number, `kNoRevision` or `kRevisionScanFailed`. `upper_case` tells whether the files were found only with
/// their extension in upper case.
[[nodiscard]] std::int32_t UTL_rev_latest(GlobalState* gsv, const char* directory, const char* pattern,
                                          bool* upper_case = nullptr);
/// The number after the newest, 0 when there is none, or `kRevisionScanFailed`.
[[nodiscard]] std::int32_t UTL_rev_next_number(GlobalState* gsv, const char* directory, const char* pattern);

/// The path of the newest revision. When there is none, `out` stays as it was and the answer is still `kOk`.
[[nodiscard]] StatusCode UTL_rev_current(GlobalState* gsv, const char* directory, const char* pattern,
                                         std::string_view extension, PathBuffer* out);
/// The path that the next revision is to have.
[[nodiscard]] StatusCode UTL_rev_next(GlobalState* gsv, const char* directory, const char* pattern,
                                      std::string_view extension, PathBuffer* out);

/// Whether `number` comes after `than` on the ring.
bool UTL_rev_newer(std::int64_t number, std::int64_t than);

/// Whether `name` is not that of a revision: no digit stands before its last four characters.
bool UTL_rev_missing(std::string_view name);

}  // namespace zum
