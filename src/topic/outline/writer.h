#pragma once

// Writing topics as an outline, which `OtlParse` reads back. The format is described in syntax.h.

#include <string_view>

#include "core/base/function_ref.h"
#include "topic/model/topic_set.h"

namespace zum {

enum class OutlineOption : std::uint8_t {
  kChangesOnly = 1,  ///< Only the named topics that the user has changed.
  kStamps = 2,       ///< The set's stamps, and each node's numbers.
};
ZUM_FLAG_SET(OutlineOptions, OutlineOption)

/// Takes one line, without its end.
using OutlineSink = FunctionRef<StatusCode(std::string_view line)>;

/// Writes one named topic, or with `kNoTopic` the whole set (null for the default set). A topic that the format cannot
/// carry is an error; nothing is ever cut.
[[nodiscard]] StatusCode TopPrint(GlobalState* gsv, TopicSet* set, TopicId topic, OutlineSink sink,
                                  OutlineOptions options = {});

/// The same into a file. A failure leaves an older file as it was.
[[nodiscard]] StatusCode TopPrint(GlobalState* gsv, TopicSet* set, TopicId topic, const char* path,
                                  OutlineOptions options = {});

}  // namespace zum
