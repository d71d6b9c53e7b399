// The preferences of the library itself: data_path, tmp_dir, charmap, datefmt, date_export, _debug, _max_files, nice,
// _free_files, _pwd_file, USER, _gmtoff and _max_allocs.
#pragma once

#include "core/base/status.h"

namespace zum {

struct GlobalState;

/// The value of data_path, tmp_dir, charmap or datefmt could not be applied. The other preferences have been.
inline constexpr StatusCode kPreferenceRefused = 1;

/// Registers the library's keys, and applies those that have been set since the last call. Gives `kOk`,
/// `kPreferenceRefused` or `kFailed`.
[[nodiscard]] StatusCode UTL_apply_prefs(GlobalState* gsv);

/// Takes preferences out of the arguments ("-key value", "-_pref 'key: value'") and the environment (ZUM10<KEY>), and
/// then answers as `UTL_apply_prefs` does.
[[nodiscard]] StatusCode UTL_load_pref_args(GlobalState* gsv, int* argc, char** argv);

}  // namespace zum
