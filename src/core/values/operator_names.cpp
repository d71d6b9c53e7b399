#include "core/values/operator_names.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/characters.h"
#include "core/runtime/heap.h"
#include "core/runtime/message_text.h"
#include "core/strings/strings.h"

namespace zum {

struct TpopNames {
  std::array<const char*, kOperatorCount> display{};    ///< Blocks of the root heap.
  std::array<const char*, kOperatorCount> overrides{};  ///< Borrowed; read in place of the display names.
  std::uint32_t printed = 0;
  std::array<std::array<char, 32>, 4> texts{};  ///< The results of `TpopToStr`, used in turn.
};

namespace {

constexpr TopicOp kNotEqual(Operator::kEqual, Modifier::kNot);
constexpr std::array kModifiersInPrintOrder = {Operator::kNot, Operator::kMany, Operator::kCase, Operator::kOrder};

/// Spellings that are read in every language.
constexpr std::pair<std::string_view, TopicOp> kAliases[] = {
    {"!=", kNotEqual}, {"Wordgroup", Operator::kAny}, {"Filter", Operator::kField}};

void FreeNames(GlobalState* gsv, TpopNames* names) {
  for (const char* name : names->display)
    HEAP_free(gsv, gsv->root_heap, name);
  HeapDelete(gsv, gsv->root_heap, names);
}

TpopNames* Names(GlobalState* gsv) { return TpopLoadNames(gsv) == kOk ? gsv->operator_names : nullptr; }

std::string DisplayName(const TpopNames& names, TopicOp op) { return names.display[&TpopRow(op) - TpopTable.data()]; }

/// Takes the next token off `text`, without its angle brackets; none at the end.
std::optional<std::string_view> TakeToken(const GlobalState* gsv, std::string_view& text) {
  const auto separates = [gsv](char c) { return IsSpace(gsv, c) || c == '-' || c == '/'; };
  const auto begin = std::find_if_not(text.begin(), text.end(), separates);
  if (begin == text.end()) return std::nullopt;

  // The first character may be a '>', as in ">=". A '<' that nothing closes stays, as in "<=".
  const auto end = std::find_if(begin + 1, text.end(), [&](char c) { return separates(c) || c == '>'; });
  const bool closed = end != text.end() && !IsSpace(gsv, *end);
  text = {closed ? end + 1 : end, text.end()};
  return std::string_view(closed && *begin == '<' ? begin + 1 : begin, end);
}

std::optional<TopicOp> FindOperator(GlobalState* gsv, const TpopNames& names, std::string_view token) {
  for (std::size_t row = 0; row < kOperatorCount; ++row) {
    const char* name = names.overrides[row] != nullptr ? names.overrides[row] : names.display[row];
    if (EqualIgnoringCase(gsv, token, name)) return static_cast<Operator>(row);
  }
  for (const auto& [alias, op] : kAliases) {
    if (EqualIgnoringCase(gsv, token, alias)) return op;
  }
  return std::nullopt;
}

/// Adds what one token names. False for a second operator or a repeated modifier.
bool Collect(TopicOp token, TopicOp& collected) {
  const Modifiers added = token.modifiers | TpopModifierBit(token);
  if (collected.modifiers.has(added)) return false;
  collected.modifiers.set(added);
  if (!TpopModifierBit(token).empty()) return true;
  if (collected.code != Operator::kNone) return false;
  collected.code = token.code;
  return true;
}

TopicOp Validated(TopicOp op) {
  if (op.code == Operator::kNone) {
    for (const Operator modifier : kModifiersInPrintOrder) {
      if (op.modifiers == TpopModifierBit(modifier)) return modifier;
    }
    return Operator::kNone;
  }
  if (op.code == Operator::kStem && op.has(Modifier::kCase)) return {op.code, op.modifiers.without(Modifier::kCase)};
  return TpopRow(op).allowed_modifiers.has_all(op.modifiers) ? op : Operator::kNone;
}

}  // namespace

StatusCode TpopLoadNames(GlobalState* gsv) {
  if (gsv->operator_names != nullptr) return kOk;
  auto* names = HeapNew<TpopNames>(gsv, gsv->root_heap);
  if (names == nullptr) return kFailed;
  for (std::size_t row = 0; row < kOperatorCount; ++row) {
    names->display[row] = HEAP_strdup(gsv, gsv->root_heap, MSG_text(gsv, TpopTable[row].display_name));
    if (names->display[row] == nullptr) {
      FreeNames(gsv, names);
      return kFailed;
    }
  }
  gsv->operator_names = names;
  return kOk;
}

const char* TpopToStr(GlobalState* gsv, TopicOp op, std::int32_t distance) {
  TpopNames* names = Names(gsv);
  if (names == nullptr) return "???";

  std::string name = DisplayName(*names, op);
  if (op.code == Operator::kEqual && op.has(Modifier::kNot)) {
    name = "!=";
    op.modifiers.clear(Modifier::kNot);
  }
  std::string text;
  for (const Operator modifier : kModifiersInPrintOrder) {
    if (TpopHasModifier(op, modifier)) text += '<' + DisplayName(*names, modifier) + '>';
  }
  if (!IsAlnum(gsv, name[0]) && name[0] != '_') {
    text += name;
  } else if (op == Operator::kNear && distance != 0) {
    text += '<' + name + '/' + std::to_string(distance) + '>';
  } else {
    text += '<' + name + '>';
  }

  auto& buffer = names->texts[names->printed++ % names->texts.size()];
  STR_copy(gsv, buffer.data(), text, buffer.size());
  return buffer.data();
}

TopicOp TpopFromStr(GlobalState* gsv, const char* text, std::int32_t* distance) {
  if (distance != nullptr) *distance = 0;
  const TpopNames* names = Names(gsv);
  if (names == nullptr || text == nullptr) return Operator::kNone;

  TopicOp collected;
  std::int32_t number = 0;
  std::string_view rest = text;
  while (const std::optional<std::string_view> token = TakeToken(gsv, rest)) {
    if (const std::optional<TopicOp> op = FindOperator(gsv, *names, *token)) {
      if (!Collect(*op, collected)) return Operator::kNone;
    } else if (!token->empty() && std::all_of(token->begin(), token->end(), IsAsciiDigit)) {
      number = STR_atoi(*token);
    } else {
      return Operator::kNone;
    }
  }
  if (distance != nullptr && collected.code == Operator::kNear) *distance = number;
  return Validated(collected);
}

void TpopUseCanonicalNames(GlobalState* gsv) {
  TpopNames* names = Names(gsv);
  if (names == nullptr) return;
  for (std::size_t row = 0; row < kOperatorCount; ++row)
    names->overrides[row] = TpopTable[row].name;
}

void TpopSetDisplayName(GlobalState* gsv, const char* canonical_name, const char* name) {
  TpopNames* names = Names(gsv);
  if (names == nullptr) return;
  for (std::size_t row = 0; row < kOperatorCount; ++row) {
    if (Stricmp(gsv, TpopTable[row].name, canonical_name) == 0) names->overrides[row] = name;
  }
}

void TpopClearDisplayNames(GlobalState* gsv) {
  if (gsv->operator_names != nullptr) gsv->operator_names->overrides = {};
}

StatusCode TpopNextRenamed(GlobalState* gsv, std::size_t* position, const char** canonical_name,
                           const char** display_name) {
  const TpopNames* names = Names(gsv);
  if (names == nullptr) return kFailed;
  for (std::size_t row = *position; row < kOperatorCount; ++row) {
    if (Stricmp(gsv, TpopTable[row].name, names->display[row]) != 0) {
      *canonical_name = TpopTable[row].name;
      *display_name = names->display[row];
      *position = row + 1;
      return kOk;
    }
  }
  return kFailed;
}

}  // namespace zum
