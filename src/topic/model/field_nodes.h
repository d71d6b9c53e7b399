#pragma once

// Nodes whose text has a structure: field tests, which hold "name value", and In nodes, which hold "zone" or
// "(zone, zone)". A routine that makes a node leaves none behind when it fails. A null set is the default set.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "topic/model/topic_set.h"

namespace zum {

struct FieldTest {
  std::string name;
  TopicOp op;
  std::string value;
};

std::string TopFieldText(std::string_view field, std::string_view value);

/// Fills in the name and the value.
void TopFieldSplit(std::string_view text, FieldTest* test);

/// `topic_name` may be null. `kFailed` unless `op` is a field operator.
[[nodiscard]] StatusCode TopFieldNew(GlobalState* gsv, TopicSet* set, TopicId* id, const char* topic_name,
                                     std::string_view field, TopicOp op, std::string_view value);

/// `kFailed` for a node that is no field test.
[[nodiscard]] StatusCode TopFieldGet(GlobalState* gsv, TopicId id, FieldTest* test);

/// Changes those of the three parts that are given.
[[nodiscard]] StatusCode TopFieldSet(GlobalState* gsv, TopicId id, const char* field, std::optional<TopicOp> op,
                                     const char* value);

using ZoneNames = std::vector<std::string>;

/// Empty for no names.
std::string TopZoneListStr(std::span<const std::string> names);

/// One name more than there are commas. A name ends at white space.
ZoneNames TopZoneListParse(const GlobalState* gsv, std::string_view text);

/// `topic_name` may be null. `kFailed` unless `op` is In.
[[nodiscard]] StatusCode TopInNew(GlobalState* gsv, TopicSet* set, TopicId* id, const char* topic_name, TopicOp op,
                                  std::span<const std::string> names);
[[nodiscard]] StatusCode TopInGet(GlobalState* gsv, TopicId id, ZoneNames* names);

/// `kFailed` for a node that is not In. The change tracker is not told.
[[nodiscard]] StatusCode TopInSet(GlobalState* gsv, TopicId id, std::span<const std::string> names);

}  // namespace zum
