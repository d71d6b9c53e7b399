#pragma once

// Trees as query text.

#include <cstddef>
#include <string>

#include "core/base/status.h"
#include "topic/model/topic.h"

namespace zum {

struct GlobalState;

inline constexpr std::size_t kDefaultTopicTextSize = 8192;

/// The answer for a text that did not fit.
inline constexpr StatusCode kTopicTextCut = 1;

/// Prints the tree into at most `size` - 1 characters. A named node is printed as a reference, without its qualifier if
/// that is `prefix` (which may be null); with `expand` the root is printed itself even so. May give `kTopicTextCut`.
[[nodiscard]] StatusCode TvalToStr(GlobalState* gsv, TopicId id, std::string* text, std::size_t size,
                                   const char* prefix, bool expand);

/// The whole text in a block of the root heap, for `HEAP_free_huge`. Null on failure, and when the text comes within
/// 256 bytes of `size`, for which 0 means `kDefaultTopicTextSize`.
[[nodiscard]] char* TvalToStr(GlobalState* gsv, TopicId id, std::size_t size, const char* prefix, bool expand);

}  // namespace zum
