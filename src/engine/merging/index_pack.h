// Copies a word index without its deleted documents. The words keep their rows, even those that no document is left
// for.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/status.h"
#include "engine/word_merge/index_parts.h"

namespace zum {

struct GlobalState;
struct QdbHandle;

struct PpckArgs {
  const char* source = nullptr;  ///< The partition's path.
  QdbHandle* target = nullptr;   ///< Empty, and laid out like the source; flushed, and left open.
  std::uint32_t did_stamp = 0;
  std::uint32_t ddd_stamp = 0;
  std::span<const std::uint8_t> deleted;  ///< A bit for each document of the source.
  IndexParts options = kWordIndexParts;   ///< Only the clusters and the word counts can be left out.
  IndexParts options_off;
};

[[nodiscard]] StatusCode PpckRun(GlobalState* gsv, const PpckArgs& args);

}  // namespace zum
