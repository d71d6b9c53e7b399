// From the text of a query to a topic. A null set is the default set. Names of topics are qualified with `prefix`,
// which may be null, and resolved by the set's reference callback. The topic is held for the caller, who gives it back
// with `TopFreeQuery`; after a failure it is `kNoTopic`.
#pragma once

#include "topic/model/topic.h"
#include "topic/query/parser_config.h"

namespace zum {

struct LinkWeight;
struct TopicSet;

/// A weight or negation of the whole query is not applied, but told through `root_weight`.
[[nodiscard]] StatusCode PqParseQuery(GlobalState* gsv, const char* text, const ParserConfig& config, TopicSet* set,
                                      const char* prefix, TopicId* topic, LinkWeight* root_weight = nullptr);

/// A query that is weighted or negated as a whole is put under an And node.
[[nodiscard]] StatusCode TopParseQuery(GlobalState* gsv, TopicSet* set, TopicId* topic, const char* text,
                                       const char* prefix, const ParserConfig& config);

/// The same with `gsv->parser_config`, which is read from the preferences while it is null.
[[nodiscard]] StatusCode TopParseBplus(GlobalState* gsv, TopicSet* set, TopicId* topic, const char* text,
                                       const char* prefix);

/// Gives up the hold, and so deletes all of the query that nothing else uses.
StatusCode TopFreeQuery(GlobalState* gsv, TopicId topic);

}  // namespace zum
