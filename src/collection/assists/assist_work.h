// What an assist does: browse a list of words or topics, find the forms of a word that exist, and expand a word or a
// query into a graph. The requests' texts are in the internal character set; the results' in the session's.
#pragma once

#include "collection/assists/assist.h"

namespace zum {

[[nodiscard]] StatusCode QastBrowse(GlobalState* gsv, AssistHandle* assist, const ZumAssistBrowseArgs& request,
                                    ZumAssistBrowseResult* result);
[[nodiscard]] StatusCode QastFind(GlobalState* gsv, AssistHandle* assist, const ZumAssistFindArgs& request,
                                  ZumAssistFindResult* result);
/// The result's graph is the caller's to free, whatever the status.
[[nodiscard]] StatusCode QastExpand(GlobalState* gsv, AssistHandle* assist, const ZumAssistExpandArgs& request,
                                    ZumAssistExpandResult* result);

/// The find modes, from a prefix such as "C:" of the word.
enum class FindMode { kName = 1, kContaining = 2, kParents = 3 };

/// Splits the prefix off. Fails with `ZUM_ERROR_BAD_ARGUMENT` for an unknown one.
[[nodiscard]] StatusCode QastFindMode(const char** word, FindMode* mode);

// Through a knowledge base.

/// Lists a window of the knowledge base's topics. `kQastNothing` leaves the result empty.
[[nodiscard]] StatusCode QastKbBrowse(GlobalState* gsv, AssistHandle* assist, const ZumAssistBrowseArgs& request,
                                      ZumAssistBrowseResult* result);
inline constexpr StatusCode kQastNothing = 1;

/// The words for which `kb` has topics, as `mode` asks: up to `maximum` in all, with the result's `found` counting
/// every match.
[[nodiscard]] StatusCode QastFndCollect(GlobalState* gsv, KBHandle* kb, ZumAssistFindResult* result,
                                        std::uint32_t maximum, const char* word, FindMode mode);
/// Adds one word, in the internal character set, with its source.
[[nodiscard]] StatusCode qastFndAdd(GlobalState* gsv, ZumAssistFindResult* result, const char* word, ZumKB source);

}  // namespace zum
