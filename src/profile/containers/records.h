// The records of a profile's node network: every node starts with the same header, and links join parents to children.
// Leaves, criteria and zones carry what a document's words and fields leave in them for one pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/flags.h"
#include "core/values/operator.h"
#include "storage/database/types.h"
#include "zum/profiles.h"

namespace zum {

struct NtabLink;

enum class NodeKind : std::uint8_t { kQuery = 1, kAccrue = 2, kProximity = 3, kWord = 4, kField = 5, kZone = 6 };

// A node's percent byte holds a score of 0 to 100 once it is known in the pass, else one of these.
inline constexpr std::uint8_t kPercentHit = 101;      ///< A leaf with an instance, not yet scored.
inline constexpr std::uint8_t kPercentReached = 102;  ///< An operator that the marking reached, not yet computed.

/// Parent counts stop here and never come down again, so that a node so widely shared is never freed early.
inline constexpr std::uint16_t kMostParents = 65520;

/// Bit 0 of a leaf's stamp says that its instances have been put in ascending order in the stamp's pass.
inline constexpr std::uint32_t kSortedMark = 1;

/// The head of every node. A query's head is the reserved part of its `ProfileQuery`.
struct PrfNode {
  TopicOp op() const { return TopicOp::from_bits(op_bits); }
  void set_op(TopicOp value) { op_bits = value.bits(); }

  NtabLink* parents;   ///< Chained through `NtabLink::next_parent`.
  NtabLink* children;  ///< Chained through `NtabLink::next_sibling`, in argument order.
  std::uint32_t stamp;
  std::uint16_t op_bits;
  std::uint16_t parent_count;
  NodeKind kind;
  std::uint8_t percent;
};

enum class LinkFlag : std::uint8_t { kNot = 0x01, kMany = 0x02 };
ZUM_FLAG_SET(LinkFlags, LinkFlag)

enum class LinkAttach : std::uint8_t { kUnderParent = 0x01, kToChild = 0x02 };
ZUM_FLAG_SET(LinkAttachments, LinkAttach)

/// The weight of a link that the query left open; the operator above gives it one.
inline constexpr std::uint8_t kWeightNotGiven = 255;

struct NtabLink {
  PrfNode* child;
  NtabLink* next_sibling;
  PrfNode* parent;
  NtabLink* next_parent;
  std::uint8_t weight;    ///< 0 to 100, or `kWeightNotGiven` (127 means the same).
  std::int8_t threshold;  ///< Of a query's own link.
  LinkFlags flags;
  LinkAttachments attach;
};

/// A query root, which the application sees as its `ProfileQuery`.
struct PrfQuery {
  PrfNode node;  ///< Its percent is the score of the last evaluation.
  void* user_data;
  PrfQuery* next_hit;
};
static_assert(sizeof(PrfQuery) == sizeof(ProfileQuery));
static_assert(offsetof(PrfQuery, node.kind) == offsetof(ProfileQuery, kind));
static_assert(offsetof(PrfQuery, node.percent) == offsetof(ProfileQuery, score));
static_assert(offsetof(PrfQuery, user_data) == offsetof(ProfileQuery, user_data));
static_assert(offsetof(PrfQuery, next_hit) == offsetof(ProfileQuery, next));

inline PrfQuery* QueryOf(ProfileQuery* query) { return reinterpret_cast<PrfQuery*>(query); }
inline ProfileQuery* PublicOf(PrfQuery* query) { return reinterpret_cast<ProfileQuery*>(query); }

struct XpxeProgram;

/// An accrue or proximity operator (kinds 2 and 3). 0x8000 is 1.0 in `score`.
struct PrfOpNode {
  PrfNode node;
  std::int32_t parameter;    ///< Near's distance (-1 none), Phrase's length in words, else 0.
  std::int16_t child_count;  ///< Of the links without Not.
  std::int16_t hits;         ///< In this pass.
  std::uint16_t score;
  std::uint8_t all;      ///< 1: every child without Not must be hit before the node is worth evaluating.
  XpxeProgram* program;  ///< A proximity node's evaluation program, made when it is first scored.
};

/// A word's occurrence: its position and length. A zone's instance is a boundary, whose length is its end mark.
struct LtabInstance {
  LtabInstance* next;
  std::uint32_t position;
  std::uint16_t length;
};

/// What a leaf is filed under: a text, or a soundex code.
union LtabKey {
  const char* text;
  std::uint32_t code;
};

/// A word, stem, soundex or zone leaf (kinds 4 and 6). Hash tables chain leaves through `chain` and keep `hash`.
struct LtabLeaf {
  PrfNode node;
  LtabKey key;
  LtabLeaf* chain;
  std::uint16_t hash;  ///< Of a wildcard leaf, its pattern flags.
  LtabInstance* first;
  // Once sorted in the pass, a word leaf's positions may also lie in an array of the leaf table, to be bisected.
  std::uint32_t sorted_from;
  std::uint32_t sorted_count;  ///< 0: not in the array.
};

/// A wildcard leaf: the pattern's analysis, by which most words are turned away before they are matched.
struct WildLeaf {
  LtabLeaf leaf;
  WildLeaf* next;              ///< In its first-character list.
  std::int8_t fixed_position;  ///< > 0 from the start, < 0 from the end (-1 the last), 0 anywhere.
  std::uint8_t padding;
  std::uint8_t minimum_length;   ///< Held at 255 for longer patterns, which is still a lower bound.
  std::uint8_t maximum_length;   ///< 127: no limit.
  std::uint8_t pattern_length;   ///< Held at 255.
  std::uint8_t fixed_character;  ///< 0: none.
};

struct FtabAttr;

/// A field criterion (kind 5): the field's value compared with `value` by the node's operator.
struct FtabCrit {
  PrfNode node;
  FtabCrit* next;  ///< Of the same field.
  FtabAttr* attribute;
  char* value_text;
  QdbValue value;
};

/// A field that some criterion tests, and its value in the current document.
struct FtabAttr {
  FtabAttr* next;
  FtabCrit* criteria;
  char* name;  ///< In upper case.
  std::uint16_t hash;
  QdbValueType type;
  std::uint32_t stamp;  ///< The pass in which the value was loaded.
  char* value_text;
  QdbValue value;
};

}  // namespace zum
