// Filters: streams that rewrite their upstream stream. A filter is built in or comes from a driver. Making one can be
// costly, so a freed filter is kept for the next user of the same specification.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/flags.h"
#include "core/streams/stream.h"

namespace zum {

enum class FilterFlag : std::uint32_t {
  kWantsFile = 0x1,  ///< Its upstream is to give the name of the document's file, not the document's bytes.
};
ZUM_FLAG_SET(FilterFlags, FilterFlag)

struct DstrFilter : Dstr {
  char* spec = nullptr;  ///< The filter's own copy, with single blanks between its words.
  void (*free_private)(GlobalState* gsv, DstrFilter* filter) = nullptr;
  void* private_data = nullptr;  ///< Survives between uses, so the open routine resets it.
  FilterFlags flags;
};

/// Gives the opened filter of a specification: the start of a built-in filter's name and its options, or else a
/// driver's specification. The caller stores the upstream stream, which is then freed with the filter. Every failure
/// gives `kFailed` and null.
[[nodiscard]] StatusCode DstrFilterNew(GlobalState* gsv, const char* spec, Dstr** out);

/// Whether the stream is a filter with `FilterFlag::kWantsFile`.
bool DstrFilterWantsFile(const Dstr* stream);

/// Makes the cache of filters, or empties it.
[[nodiscard]] StatusCode FltCacheInit(GlobalState* gsv);
/// The clean-up routine, to run while the drivers are still open: ends the idle filters, and the cache.
StatusCode FltCacheTerm(GlobalState* gsv);

/// Reports the built-in filters' names as status messages.
void FltListNames(GlobalState* gsv);

// For the routines that set up a kind of filter.

/// Gives the filter its routines, of which `open` may be null, and zeroed private data that a plain free releases.
[[nodiscard]] StatusCode FltSetup(GlobalState* gsv, DstrFilter* filter, DstrOpenFn open, DstrNextFn next,
                                  std::size_t private_bytes);
/// Replaces the filter's specification with a copy of `spec`.
[[nodiscard]] StatusCode FltSetSpec(GlobalState* gsv, DstrFilter* filter, std::string_view spec);

}  // namespace zum
