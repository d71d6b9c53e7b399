// The library's own text output. A write that fails gives `kFailed` and reports nothing.
#pragma once

#include <string_view>

#include "core/base/status.h"
#include "core/runtime/format.h"

namespace zum {

struct OutputStream;

/// While it has no stream, the first goes to standard output and the others go to standard error.
enum class Display { kOutput = 1, kErrors = 2, kDebug = 3 };

/// Writes `text` in the external character set; with a character map, at most 255 characters of it.
StatusCode display_string(GlobalState* gsv, std::string_view text, Display display);

inline StatusCode IO_display(GlobalState* gsv, std::string_view text, Display display = Display::kOutput) {
  return display_string(gsv, text, display);
}
StatusCode IO_display_line(GlobalState* gsv, std::string_view text);

/// Displays at most 255 formatted characters.
StatusCode DisplayFormatted(GlobalState* gsv, Display display, const char* format, FormatArgs args);

template <typename... Args>
StatusCode IO_printf_stream(GlobalState* gsv, Display display, const char* format, const Args&... args) {
  return DisplayFormatted(gsv, display, format, MakeFormatArgs(args...));
}
template <typename... Args>
StatusCode IO_printf(GlobalState* gsv, const char* format, const Args&... args) {
  return DisplayFormatted(gsv, Display::kOutput, format, MakeFormatArgs(args...));
}

/// The stream that is set at shut-down is closed then; one that is replaced remains its maker's.
void IO_set_stream(GlobalState* gsv, Display display, OutputStream* stream);
/// The clean-up routine: closes each stream once, however many displays it serves.
StatusCode IO_std_term(GlobalState* gsv);

/// A stream that gathers text and displays it on `Display::kOutput`.
[[nodiscard]] StatusCode OSTR_console_new(GlobalState* gsv, OutputStream** out);

/// Writes to standard output for `Display::kOutput`, else to standard error, past any stream and character map.
StatusCode CON_write(std::string_view bytes, Display display);

}  // namespace zum
