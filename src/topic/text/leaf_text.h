#pragma once

// Single leaves as text, and back.

#include <cstdint>
#include <string>
#include <string_view>

#include "topic/model/field_nodes.h"

namespace zum {

struct WordLeaf {
  std::string text;
  TopicOp op;
  std::int32_t argument = 0;
};

/// Each of the modifiers as its operator's text and a blank, in the order Many, Case, Not, Order.
std::string ModifierPrefixes(GlobalState* gsv, Modifiers modifiers);

/// "[n]"; empty for 0.
std::string ArgumentSuffix(std::int32_t argument);

/// Such as "<Many> <Word>`dog`[3]". A backquote in the text is doubled.
std::string TvalLeafStr(GlobalState* gsv, const WordLeaf& leaf);

/// Such as "<Case> (title <Contains> `big dog`)".
std::string TvalFieldStr(GlobalState* gsv, const FieldTest& test);

/// Reads the form of `TvalLeafStr`, in which a backslash may protect a backquote too. Reports nothing.
[[nodiscard]] StatusCode TvalLeafParse(GlobalState* gsv, std::string_view text, WordLeaf* leaf);

/// Reads such as "(<Case> <Not> <Field> title = big dog)". Reports nothing.
[[nodiscard]] StatusCode TvalFieldParse(GlobalState* gsv, std::string_view text, FieldTest* test);

/// Finds the node that a text stands for: a quoted word or one of the two forms above in parentheses, in the default
/// set; or a topic's name, qualified with `prefix`, in `set`. `kFailed` when there is none.
[[nodiscard]] StatusCode TvalFindText(GlobalState* gsv, TopicSet* set, TopicId* id, const char* text,
                                      const char* prefix);

}  // namespace zum
