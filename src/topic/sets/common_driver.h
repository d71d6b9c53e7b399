#pragma once

// The operations that all kinds of set share. They work through the set's other driver slots alone.

#include <array>
#include <string_view>

#include "topic/model/topic_set.h"

namespace zum {

inline constexpr std::array kTopicStringAttrs = {TopicAttr::kText, TopicAttr::kAnnotation, TopicAttr::kDate,
                                                 TopicAttr::kAuthor, TopicAttr::kName};

/// The text that a `SetData` is given, without its NUL.
constexpr std::string_view TdrvText(const char* text, std::size_t length) {
  const std::string_view bytes = text != nullptr ? std::string_view(text, length) : std::string_view();
  return bytes.substr(0, bytes.find('\0'));
}

constexpr bool TdrvLooksUpText(TopicLookup mode) {
  return mode == TopicLookup::kPositionOfName || mode == TopicLookup::kIdOfName;
}
/// Makes the result of a lookup from the position or row that an index gave.
[[nodiscard]] StatusCode TdrvLookupResult(const TopicSet* set, TopicLookup mode, std::int32_t found,
                                          std::uint32_t* result);

/// A stored value of `attribute` as callers see it: a row becomes an id of `set`.
std::uint32_t TdrvValueOut(const TopicSet* set, TopicAttr attribute, std::uint32_t stored);
/// The part of `value` that is stored for `attribute`: the row of an id, or as many bits as the attribute has.
std::uint32_t TdrvValueIn(TopicAttr attribute, std::uint32_t value);

/// Reports a node or link that a free list leads to although it is not among the free ones of the first `rows` rows.
[[nodiscard]] StatusCode TdrvCheckRowFree(GlobalState* gsv, TopicSet* set, TopicId id, std::uint32_t rows);

[[nodiscard]] StatusCode TdrvCreateTopic(GlobalState* gsv, TopicSet* set, TopicId* id, const char* name, TopicOp op);
[[nodiscard]] StatusCode TdrvRemoveTopic(GlobalState* gsv, TopicSet* set, TopicId id, bool recursive);
/// After a failure both chains are as they were.
[[nodiscard]] StatusCode TdrvInsertLink(GlobalState* gsv, TopicSet* set, TopicId* link, TopicId parent, TopicId child,
                                        int position, TopicOp parent_op, TopicOp child_op);
/// A link that is missing from either chain is reported, and nothing changes.
[[nodiscard]] StatusCode TdrvUnlink(GlobalState* gsv, TopicSet* set, TopicId link);

[[nodiscard]] StatusCode TdrvTextIsEmpty(GlobalState* gsv, TopicSet* set, TopicId id, TopicAttr attribute, bool* empty);
[[nodiscard]] inline StatusCode TdrvNameIsEmpty(GlobalState* gsv, TopicSet* set, TopicId id, bool* empty) {
  return TdrvTextIsEmpty(gsv, set, id, TopicAttr::kName, empty);
}

/// The internal error for an information item that a set does not serve.
StatusCode TdrvBadInfoItem(GlobalState* gsv, TopicSetInfo item);

}  // namespace zum
