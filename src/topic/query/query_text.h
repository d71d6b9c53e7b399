// What the lexer alone can make of a query: its canonical text and its plain terms. A null `config` has no option set.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "topic/query/parser_config.h"

namespace zum {

/// Whether an operator is to be written as an escape instead of by name.
using PqEscapeTest = bool (*)(GlobalState* gsv, void* data, TopicOp op);

/// Rewrites the operators of `text` as their display names in upper case, or as escapes, which serve only those without
/// modifier or distance. The offsets in `positions` keep pointing at the same places. Reports nothing; after a failure
/// `out` is a copy of the text as it was, if there is memory for one.
[[nodiscard]] StatusCode PqCanonical(GlobalState* gsv, const ParserConfig* config, std::string_view text, char** out,
                                     std::span<std::int32_t> positions = {}, PqEscapeTest escape_test = nullptr,
                                     void* escape_data = nullptr);
/// A null text is ignored.
void PqCanonicalFree(GlobalState* gsv, char* text);

/// The runs of bare words in `text`, each joined by blanks. Without any, `terms` is null.
[[nodiscard]] StatusCode PqTermList(GlobalState* gsv, const ParserConfig* config, std::string_view text, char*** terms,
                                    int* count);
void PqTermListFree(GlobalState* gsv, char** terms, int count);

}  // namespace zum
