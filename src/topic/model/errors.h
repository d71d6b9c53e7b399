#pragma once

// Errors about a node or a link, which name it.

#include "core/runtime/message.h"
#include "messages/topics.h"
#include "topic/model/topic.h"

namespace zum {

struct TopicSet;

/// The node's name when it has one and `use_name` is set, else a text such as "[Topic: 0x2000001]". Two results can be
/// in use at once.
const char* TopName(GlobalState* gsv, TopicId id, bool use_name = true);

/// Whether `TopName` is reading a name, in which case no error about a node is reported.
bool TopFetchingName(const GlobalState* gsv);

/// Reports an error whose first argument is the `TopName` of `id`, and returns its code.
template <char... Kinds, typename... Args>
StatusCode TopError(GlobalState* gsv, TopicId id, Message<Kinds...> message, bool use_name, const Args&... args) {
  return TopFetchingName(gsv) ? message.code : ReportError(gsv, message, TopName(gsv, id, use_name), args...);
}

/// Reports that a protected record would be changed.
inline StatusCode TopReadOnlyError(GlobalState* gsv, TopicId id) {
  return TopError(gsv, id, msg::kTopicProtected, true);
}

/// Whether the node or link is a record that its overlay protects, or that cannot be told.
bool TopIsProtected(GlobalState* gsv, TopicId id, bool report);

/// Gives the set of `id` if it may be changed, and reports it otherwise.
[[nodiscard]] StatusCode TopWritableSet(GlobalState* gsv, TopicId id, TopicSet** set, bool use_name = true);

}  // namespace zum
