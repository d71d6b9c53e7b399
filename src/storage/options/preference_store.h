// The record behind the preferences. Nothing outside this folder includes it.
#pragma once

#include <array>
#include <cstdint>

#include "storage/config/cdb.h"
#include "storage/paths/path_buffer.h"

namespace zum {

struct PrefStore {
  CDB* cdb = nullptr;
  std::array<CdbSchema, 8> tables{};  ///< Filled from the first.
  PathBuffer file_name;
  std::uint32_t file_time = 0;  ///< The DATE of the file when it was loaded or saved; 0 when it is unknown.
  /// The `file` pointer of exactly those entries that have lines of their own in that file.
  const char* file_mark = nullptr;
};

}  // namespace zum
