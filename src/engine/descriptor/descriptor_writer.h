// Writes the descriptor of a set of partitions, NAME.pdd, and gives their documents primary ids.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/status.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

enum class PrtiCreate : std::int8_t {
  kNew = -1,
  kUpdate = 0,          ///< The descriptor must exist.
  kNewInDirectory = 1,  ///< Unless the descriptor is found, it is made in a directory of its name.
};

enum class PrtiAssistMode : std::uint8_t { kNone = 0, kAdd = 1, kRebuild = 2, kDelete = 3 };

/// The relative paths of `add_list` and `style_base` start from the descriptor's directory, the others from the
/// current.
struct PrtiRequest {
  const char* descriptor = nullptr;  ///< "pdd" is the default extension.
  const char* add = nullptr;         ///< A path, a wildcard pattern or "@list".
  const char* remove = nullptr;
  std::span<const char* const> remove_list;  ///< In place of `remove`.
  PrtiCreate create = PrtiCreate::kUpdate;
  bool verbose = false;
  bool numbering = true;                           ///< Whether documents without a primary id are given one.
  std::uint32_t numbering_base = 0;                ///< New ids lie above this, and above all that are in use.
  const char* style_base = nullptr;                ///< By default fashion/fashion beside the descriptor.
  PrtiAssistMode words = PrtiAssistMode::kNone;    ///< What becomes of words.wld.
  const char* further_words = nullptr;             ///< The word list to add to it.
  PrtiAssistMode choices = PrtiAssistMode::kNone;  ///< What becomes of choices.chd.
  std::span<const char* const> choice_fields;      ///< For a rebuild; by default those of the style's chd file.
  std::span<const char* const> add_list;           ///< In place of `add`.
  bool no_list_file = false;                       ///< Otherwise NAME.pil gets the path of each partition.
  CollectionHandle* collection = nullptr;          ///< Its style describes a new descriptor.
};

/// After a failure, what has been written of a new descriptor is the caller's to discard.
[[nodiscard]] StatusCode PrtiRun(GlobalState* gsv, const PrtiRequest& request);

/// Writes the layout of a descriptor without partition fields.
[[nodiscard]] StatusCode PrtiDefaultDescriptor(GlobalState* gsv, const char* path);

}  // namespace zum
