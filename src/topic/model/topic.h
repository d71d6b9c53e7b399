#pragma once

// What topics are made of. A topic is a graph of nodes joined by weighted links; both are rows of a topic set, and are
// read and written only as numbered attributes. All numbers here are stored in set files.

#include <cstddef>
#include <cstdint>

#include "core/base/flags.h"

namespace zum {

/// Bits 0-23 are the row, bits 24-29 the slot of the set, and bit 30 marks a link.
using TopicId = std::uint32_t;

inline constexpr TopicId kNoTopic = 0;
inline constexpr TopicId kTopicRowMask = 0x00FFFFFF;
inline constexpr TopicId kTopicLinkBit = 0x40000000;
inline constexpr int kTopicSlotShift = 24;
inline constexpr TopicId kTopicSlotMask = 0x3F;

constexpr std::uint32_t TopicRow(TopicId id) { return id & kTopicRowMask; }
constexpr int TopicSlot(TopicId id) { return static_cast<int>(id >> kTopicSlotShift & kTopicSlotMask); }
constexpr bool IsTopicLink(TopicId id) { return (id & kTopicLinkBit) != 0; }

// Rows lie below these limits. Row 0 is never a node or a link.
inline constexpr std::uint32_t kMaxNodeRows = 20000;
inline constexpr std::uint32_t kMaxLinkRows = 32000;

enum class TopicAttr : std::int16_t {
  kNone = 0,
  kOp = 1,
  kOpArg = 2,   ///< The distance of Near, or a number given as "[n]".
  kIid = 3,     ///< The node's internal number, 16 bits; 0 is none.
  kStamp = 4,   ///< Signed 16 bits; see change_tracking.h.
  kStamp2 = 5,  ///< Likewise.
  kFlags = 6,   ///< `NodeFlags`.
  kFirstChild = 7,
  kFirstParent = 8,
  kName = 9,
  kNameIndex = 10,  ///< The node at a position of the name index; the position stands in place of the row.
  kText = 11,
  kTextIndex = 12,  ///< The same for the text index.
  kParent = 13,
  kChild = 14,
  kNextOfChild = 15,   ///< The next link in the child's chain of parents.
  kNextOfParent = 16,  ///< The next link in the parent's chain of children.
  kWeight = 17,        ///< Bit 7 negates; bits 0-6 are the weight.
  kWeight2 = 18,
  kAnnotation = 19,
  kAuthor = 20,
  kDate = 21,
};
inline constexpr std::size_t kTopicAttrCount = 22;

enum class AttrTrait : std::uint8_t { kLinkId = 1, kTopicId = 2, kOfLinks = 4, kString = 8 };
ZUM_FLAG_SET(AttrTraits, AttrTrait)

/// What kind of value an attribute holds, and whether it belongs to links.
constexpr AttrTraits TopAttrTraits(TopicAttr attribute) {
  using enum TopicAttr;
  switch (attribute) {
    case kFirstChild:
    case kFirstParent:
      return AttrTrait::kLinkId;
    case kNameIndex:
    case kTextIndex:
      return AttrTrait::kTopicId;
    case kParent:
    case kChild:
      return AttrTrait::kTopicId | AttrTrait::kOfLinks;
    case kNextOfChild:
    case kNextOfParent:
      return AttrTrait::kLinkId | AttrTrait::kOfLinks;
    case kWeight:
    case kWeight2:
      return AttrTrait::kOfLinks;
    case kName:
    case kText:
    case kAnnotation:
    case kAuthor:
    case kDate:
      return AttrTrait::kString;
    default:
      return {};
  }
}

enum class NodeFlag : std::uint16_t {
  kFree = 0x01,
  kAlwaysNumbered = 0x02,
  kNeverNumbered = 0x04,
  kMarked = 0x08,
  kChanged = 0x10,  ///< In an edit overlay.
};
ZUM_FLAG_SET(NodeFlags, NodeFlag)

/// The IID, -1 in 16 bits, of a node that is not to get a number. No topic index refers to such a node.
inline constexpr std::uint16_t kUnnumberedIid = 0xFFFF;

}  // namespace zum
