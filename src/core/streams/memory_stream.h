#pragma once

#include <string_view>

#include "core/streams/stream.h"

namespace zum {

/// How a memory stream treats the bytes that it is given.
enum class DstrMemMode {
  kBorrow,     ///< Reads them in place; the caller keeps them alive.
  kCopy,       ///< Reads a private copy.
  kAdopt,      ///< They are a block of the root heap, which is freed with the stream. On failure the caller keeps it.
  kScrambled,  ///< Reads the complement of each byte, up to the end mark 0xFF.
};

/// Makes a stream of the characters of `bytes`. Opening it starts it again. Without memory: `kFailed` and null.
[[nodiscard]] StatusCode DstrMemNew(GlobalState* gsv, std::string_view bytes, DstrMemMode mode, Dstr** out);

}  // namespace zum
