// The output stream that writes a file. It is written to and closed like any other `OutputStream`.
#pragma once

#include <cstdint>

#include "core/base/flags.h"
#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct OutputStream;

enum class OutputFileFlag : std::uint16_t {
  kAppend = 0x1,
  kFlushLines = 0x2,
  kStampLines = 0x4,  ///< Each line starts with the program's name and the time.
};
ZUM_FLAG_SET(OutputFileFlags, OutputFileFlag)

/// Creates or empties the file, unless it is appended to. A null path gives a console stream. On failure: a report,
/// `kFailed` and null.
[[nodiscard]] StatusCode OSTR_open_file(GlobalState* gsv, const char* path, OutputFileFlags flags, OutputStream** out);

/// The size of a file stream's file with all that was written to it; 0 for a console stream.
std::int32_t OSTR_file_size(const OutputStream* stream);

}  // namespace zum
