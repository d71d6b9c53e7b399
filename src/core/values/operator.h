// The operators of the query language. Their numbers and modifier bits are stored in topic sets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/base/flags.h"
#include "core/base/status.h"

namespace zum {

/// A row of `TpopTable`.
enum class Operator : std::uint8_t {
  kNone = 0,
  kAssign = 1,
  kNot = 2,
  kCase = 3,
  kMany = 4,
  kAccrue = 5,
  kOr = 6,
  kAverage = 7,
  kAnd = 8,
  kSystem = 9,
  kSql = 10,
  kAll = 11,
  kParagraph = 12,
  kSentence = 13,
  kPhrase = 14,
  kAny = 15,
  kTopic = 16,
  kField = 17,
  kWord = 18,
  kStem = 19,
  kSoundex = 20,
  kThesaurus = 21,
  kWildcard = 22,
  kEqual = 23,
  kGreater = 24,
  kLess = 25,
  kGreaterOrEqual = 26,
  kLessOrEqual = 27,
  kSubstring = 28,
  kStarts = 29,
  kEnds = 30,
  kMatches = 31,
  kSecurity = 32,
  kThrough = 33,
  kContains = 34,
  kTypo = 35,
  kSuggest = 36,
  kDefaultLeaf = 37,
  kDefaultCombiner = 38,
  kDefaultPhrase = 39,
  kNear = 40,
  kRecent = 41,
  kZoneType = 42,
  kIn = 43,
  kOrder = 44,
  kSum = 45,
  kProduct = 46,
  kComplement = 47,
  kYesNo = 48,
};
inline constexpr std::size_t kOperatorCount = 49;

enum class Modifier : std::uint16_t { kNot = 0x100, kCase = 0x200, kMany = 0x400, kOrder = 0x800 };
ZUM_FLAG_SET(Modifiers, Modifier)

/// An operator with its modifiers. `op == Operator::kNear` holds only without modifiers; `op.code` ignores them.
struct TopicOp {
  constexpr TopicOp() = default;
  constexpr TopicOp(Operator operator_code, Modifiers with = {}) : code(operator_code), modifiers(with) {}

  /// From the stored form: the operator in the low byte, the modifiers in the four bits above it.
  static constexpr TopicOp from_bits(std::uint32_t bits) {
    return {static_cast<Operator>(bits & 0xFF), Modifiers::from_bits(static_cast<std::uint16_t>(bits & 0xF00))};
  }
  constexpr std::uint16_t bits() const { return static_cast<std::uint16_t>(ToNumber(code) | modifiers.bits()); }

  constexpr bool has(Modifier modifier) const { return modifiers.has(modifier); }
  friend constexpr bool operator==(TopicOp, TopicOp) = default;

  Operator code = Operator::kNone;
  Modifiers modifiers;
};

enum class OperatorClass : std::int16_t {
  kPseudo = 0,     ///< Modifiers, references, and what the parser or the evaluator treats specially.
  kCombining = 1,  ///< Combines the scores of its children.
  kProximity = 2,  ///< Its children must occur together in a unit of text.
  kWord = 3,       ///< A leaf that matches words of the index.
  kField = 4,      ///< A leaf that compares a field with a value.
};

/// What a node gives for each document; the number is its width in bits.
enum class ScoreKind : std::int16_t { kNone = 0, kHitBit = 1, kScoreByte = 8 };

enum class OperatorTrait : std::uint16_t {
  kText = 1,      ///< The node carries a text.
  kAssisted = 2,  ///< The leaf is expanded through an assist word list.
  kInternal = 4,  ///< Not offered to users.
  kUnary = 8,
};
ZUM_FLAG_SET(OperatorTraits, OperatorTrait)

struct OperatorRow {
  const char* name;  ///< Canonical: the same in every language.
  std::int16_t precedence;
  OperatorClass operator_class;
  ScoreKind score_kind;
  MessageCode display_name;
  OperatorTraits traits;
  Modifiers allowed_modifiers;
  Modifiers modifier_bit;  ///< Set in the four rows that stand for a modifier.
};

extern const std::array<OperatorRow, kOperatorCount> TpopTable;

/// The row of `op`. A number beyond the table, which only a damaged file can hold, gets the row of `Operator::kNone`.
inline const OperatorRow& TpopRow(TopicOp op) {
  return TpopTable[ToNumber(op.code) < kOperatorCount ? ToNumber(op.code) : 0];
}

inline OperatorClass TpopClass(TopicOp op) { return TpopRow(op).operator_class; }
inline bool TpopIsCombining(TopicOp op) { return TpopClass(op) == OperatorClass::kCombining; }
inline bool TpopIsProximity(TopicOp op) { return TpopClass(op) == OperatorClass::kProximity; }
inline bool TpopIsWord(TopicOp op) { return TpopClass(op) == OperatorClass::kWord; }
inline bool TpopIsFieldOp(TopicOp op) { return TpopClass(op) == OperatorClass::kField; }
inline bool TpopIsSearchOp(TopicOp op) { return TpopIsCombining(op) || TpopIsProximity(op) || TpopIsWord(op); }

inline bool TpopHasText(TopicOp op) { return TpopRow(op).traits.has(OperatorTrait::kText); }
inline bool TpopIsAssisted(TopicOp op) { return TpopRow(op).traits.has(OperatorTrait::kAssisted); }
inline bool TpopIsPublic(TopicOp op) { return !TpopRow(op).traits.has(OperatorTrait::kInternal); }
inline bool TpopIsUnary(TopicOp op) { return TpopRow(op).traits.has(OperatorTrait::kUnary); }

/// 0 for a pseudo operator.
int TpopPrecedence(TopicOp op);
/// Many turns a hit bit into a score.
ScoreKind TpopScoreKind(TopicOp op);

/// The modifier that Not, Case, Many or Order stands for; none for any other operator.
inline Modifiers TpopModifierBit(TopicOp op) { return TpopRow(op).modifier_bit; }
inline bool TpopHasModifier(TopicOp op, Operator modifier) { return op.modifiers.has(TpopModifierBit(modifier)); }

enum class ModifierChange { kClear = -1, kKeep = 0, kSet = 1 };

/// `op` after the change, or `Operator::kNone` when it does not allow the modifier.
TopicOp TpopSetModifier(TopicOp op, Operator modifier, ModifierChange change);
/// `op` with those of `modifiers` added that it allows.
TopicOp TpopKeepModifiers(TopicOp op, Modifiers modifiers);

/// Whether a node of `parent` may have a child of `child`. A child that has no operator yet fits under any inner node.
bool TpopMayContain(TopicOp parent, TopicOp child);

}  // namespace zum
