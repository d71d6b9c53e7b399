#pragma once

// The attributes of nodes and links. Writing one here checks no rule of topics and tells the change tracker nothing.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/status.h"
#include "core/values/operator.h"
#include "topic/model/topic.h"

namespace zum {

struct GlobalState;
struct TopicSet;

[[nodiscard]] StatusCode TopGetInt(GlobalState* gsv, TopicId id, TopicAttr attribute, std::uint32_t* value);
[[nodiscard]] StatusCode TopSetInt(GlobalState* gsv, TopicId id, TopicAttr attribute, std::uint32_t value);

/// 0 when the attribute cannot be read.
std::uint32_t TopAttr(GlobalState* gsv, TopicId id, TopicAttr attribute);

// `TopAttr` for the attributes that have a type of their own.
inline TopicOp TopOpOf(GlobalState* gsv, TopicId id) { return TopicOp::from_bits(TopAttr(gsv, id, TopicAttr::kOp)); }
inline std::int32_t TopArgOf(GlobalState* gsv, TopicId id) {
  return static_cast<std::int32_t>(TopAttr(gsv, id, TopicAttr::kOpArg));
}
inline NodeFlags TopFlagsOf(GlobalState* gsv, TopicId id) {
  return NodeFlags::from_bits(static_cast<std::uint16_t>(TopAttr(gsv, id, TopicAttr::kFlags)));
}

// The same where a failed read must not pass for an absent value.
[[nodiscard]] StatusCode TopGetOp(GlobalState* gsv, TopicId id, TopicOp* op);
[[nodiscard]] StatusCode TopGetFlags(GlobalState* gsv, TopicId id, NodeFlags* flags);

/// `*length` counts the NUL; an empty value gives null and 0. The string goes back through `TopFreeData`.
[[nodiscard]] StatusCode TopGetData(GlobalState* gsv, TopicId id, TopicAttr attribute, const char** text,
                                    std::size_t* length);
StatusCode TopFreeData(GlobalState* gsv, TopicId id, TopicAttr attribute, const char* text);
/// `length` counts the NUL; 0 clears the value.
[[nodiscard]] StatusCode TopSetData(GlobalState* gsv, TopicId id, TopicAttr attribute, const char* text,
                                    std::size_t length);

// The three above for a caller that works with a copy.
[[nodiscard]] StatusCode TopGetString(GlobalState* gsv, TopicId id, TopicAttr attribute, std::string* text);
[[nodiscard]] StatusCode TopSetString(GlobalState* gsv, TopicId id, TopicAttr attribute, const std::string& text);

/// Null for an empty value and on failure. Valid for the next three calls on the same set, or until the value changes.
const char* TopAttrStr(GlobalState* gsv, TopicId id, TopicAttr attribute);

/// For a driver that frees a string of its own which `TopAttrStr` may have handed out.
void TopForgetString(TopicSet* set, const char* text);

/// Fetches the attributes' display names unless that has been done. The two routines below do so themselves.
[[nodiscard]] StatusCode TopAttrLoadNames(GlobalState* gsv);
/// The display name, which is also that of the attribute's column in a set file; "???" without memory.
const char* TopAttrName(GlobalState* gsv, TopicAttr attribute);
/// `TopicAttr::kNone` when no attribute has that name in any case.
TopicAttr TopAttrByName(GlobalState* gsv, const char* name);

}  // namespace zum
