// Writing text to an `OutputStream`, and the stream that writes a file. Every failure gives `kFailed`.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/base/status.h"
#include "core/runtime/format.h"
#include "core/runtime/output_stream.h"

namespace zum {

/// Creates or empties the file, unless it is appended to. A null path gives a console stream. A failure is reported and
/// leaves `out` null.
[[nodiscard]] StatusCode OSTR_open_file(GlobalState* gsv, const char* path, OutputFlags flags, OutputStream** out);
/// Flushes the stream and ends it, even when that fails. A null stream is ignored.
StatusCode OSTR_close(GlobalState* gsv, OutputStream* stream);
[[nodiscard]] StatusCode OSTR_flush(GlobalState* gsv, OutputStream* stream);

/// Writes the text as it is, after the program's name and the time when it starts a line of a stamping stream.
[[nodiscard]] StatusCode OSTR_write(GlobalState* gsv, OutputStream* stream, std::string_view text);
/// Writes the text and ends the line.
[[nodiscard]] StatusCode OSTR_puts(GlobalState* gsv, OutputStream* stream, std::string_view text = {});
/// Writes a text that ends in a newline as a line of at most 255 characters, and any other as it is.
[[nodiscard]] StatusCode OSTR_print(GlobalState* gsv, OutputStream* stream, std::string_view text);

/// `OSTR_print` of at most 255 formatted characters.
[[nodiscard]] StatusCode OutputFormatted(GlobalState* gsv, OutputStream* stream, const char* format, FormatArgs args);

template <typename... Args>
[[nodiscard]] StatusCode OSTR_printf(GlobalState* gsv, OutputStream* stream, const char* format, const Args&... args) {
  return OutputFormatted(gsv, stream, format, MakeFormatArgs(args...));
}

/// The size of a file stream's file with all that was written to it; 0 for a console stream.
std::int32_t OSTR_file_size(const OutputStream* stream);

}  // namespace zum
