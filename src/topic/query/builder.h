// Makes topics of a parse tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "topic/model/topic.h"
#include "topic/query/parse_tree.h"

namespace zum {

struct TopicSet;

/// In the text of a Wildcard leaf: a hyphen, a blank or nothing.
inline constexpr std::string_view kOptionalHyphen = "[-]";

/// Builds the parser's result in `set` by the parser's configuration. Topic names are qualified with `prefix`, which
/// may be null. The root's weight and negation are left to the caller, and so is holding it. Parts that cannot be
/// searched for are left out with a warning, so `*topic` may be `kNoTopic` after a success. What it created is deleted
/// again when it fails, also when it throws `PqUnwind` (after a report) or `std::bad_alloc` for its caller to catch.
[[nodiscard]] StatusCode PqBuild(GlobalState* gsv, const PqParse* parser, TopicSet* set, const char* prefix,
                                 TopicId* topic);

/// Builds one node of the parser's tree and all below it, as `PqBuild` does, but with `config` in place of the
/// parser's. It catches what it throws, so `*topic`, which the caller holds if it is to keep it, is all that it leaves.
[[nodiscard]] StatusCode PqBuildNode(GlobalState* gsv, const PqParse* parser, const PqNode& node,
                                     const ParserConfig& config, TopicSet* set, TopicId* topic);

/// The weight of each of the `count` children of an Accrue node: the more there are, the less each counts.
std::uint8_t PqAutoMatch(std::size_t count);

inline bool PqHasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

}  // namespace zum
