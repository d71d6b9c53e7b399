// What the process around the library offers: its environment, and running commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/status.h"

namespace zum {

struct GlobalState;

/// Null when the variable is not set.
const char* UTL_getenv(GlobalState* gsv, const char* name);
std::int32_t IO_getpid(GlobalState* gsv);

/// Sets how many cached files are closed before a command is run, and returns the number as it was stored.
std::int16_t UTL_set_free_files(GlobalState* gsv, int count);
inline constexpr int kPreferredFreeFiles = -1;

/// Runs `command` in the shell and waits for it. An exit status other than 0 is reported and gives `kFailed`.
StatusCode UTL_system(GlobalState* gsv, const char* command, int files_to_free = kPreferredFreeFiles);

/// Reports that process priorities are not supported.
StatusCode UTL_nice(GlobalState* gsv, int value);

/// `text` as one word that the shell takes literally.
std::string ShellQuote(std::string_view text);
/// The same for a text that is to follow the unfinished `command`, which may have opened a quote. Nothing when the
/// place cannot be made safe: after a lone backslash or '$', and once a command substitution, a here-document or a
/// comment has begun.
std::optional<std::string> ShellQuoteAfter(std::string_view command, std::string_view text);

}  // namespace zum
