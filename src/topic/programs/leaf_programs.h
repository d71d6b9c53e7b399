// The compilers of words and field tests, and the expansions that turn one word into a small query.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/base/function_ref.h"
#include "topic/programs/program.h"

namespace zum {

struct WordLeaf;

[[nodiscard]] StatusCode EvwrdCompile(GlobalState* gsv, EvalProgram* program, TopicId topic, EvalContext* context);
void EvwrdFree(GlobalState* gsv, EvalProgram* program);

[[nodiscard]] StatusCode EvfldCompile(GlobalState* gsv, EvalProgram* program, TopicId topic);
void EvfldFree(GlobalState* gsv, EvalProgram* program);

/// The answer for a word that stays a word.
inline constexpr StatusCode kNotExpanded = 1;

/// Reads the word node `topic`. When it is assisted and has an expansion, answers with what `compile` makes of that.
/// Otherwise gives `kNotExpanded` and the leaf to search for, in which Stem stands for an assisted operator.
[[nodiscard]] StatusCode ExpandOrReadWord(GlobalState* gsv, TopicId topic, WordLeaf* leaf,
                                          FunctionRef<StatusCode(TopicId expansion)> compile);

/// When `leaf` is a wildcard with optional hyphens, answers with what `compile` makes of its spellings; otherwise, or
/// when its spellings do not parse, gives `kNotExpanded`. Fails with a report when it has too many parts.
[[nodiscard]] StatusCode CompileHyphenSpellings(GlobalState* gsv, const WordLeaf& leaf,
                                                FunctionRef<StatusCode(TopicId spellings)> compile);

/// Makes the node's Stamp follow the word list of `op`, so that a topic index is outdated by a new list.
StatusCode EvprogStamp(GlobalState* gsv, TopicId topic, TopicOp op, bool expanded);

/// The spellings of a text with optional hyphens, under an Any node of the default set. May give `kNotExpanded`.
[[nodiscard]] StatusCode EvwrdHyphenExpand(GlobalState* gsv, TopicOp op, std::string_view text, std::int32_t argument,
                                           TopicId* topic);
void EvwrdExpandFree(GlobalState* gsv, TopicId topic);

}  // namespace zum
