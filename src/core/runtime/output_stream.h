#pragma once

#include <cstdint>
#include <string_view>

#include "core/base/flags.h"
#include "core/base/status.h"

namespace zum {

struct GlobalState;

enum class OutputKind : std::int32_t { kFile = 0, kConsole = 1 };

enum class OutputFlag : std::uint16_t {
  kAppend = 0x0001,  ///< Asked of a file when it is opened; no stream keeps it.
  kFlushLines = 0x0002,
  kStampLines = 0x0004,
  kStampDue = 0x0008,  ///< The next text begins a line that has no stamp yet.
};
ZUM_FLAG_SET(OutputFlags, OutputFlag)

/// The head of every text output stream. Each kind derives its record from it.
struct OutputStream {
  OutputKind kind = OutputKind::kFile;
  OutputFlags flags;
  StatusCode (*close)(GlobalState* gsv, OutputStream* stream) = nullptr;  ///< Frees the record too.
  StatusCode (*write)(GlobalState* gsv, OutputStream* stream, std::string_view text) = nullptr;
  StatusCode (*flush)(GlobalState* gsv, OutputStream* stream) = nullptr;  ///< May be null.
};

}  // namespace zum
