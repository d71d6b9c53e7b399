// The grammar of a query:
//
//   list   = {","} expr {"," [expr]}
//   expr   = term | prefix expr | expr infix expr | expr NUMBER | expr IN zones
//   term   = words [THROUGH words] | [WORD] FIELDOP words | FIELD "(" WORD FIELDOP words ")"
//          | [groupop] "(" list ")" | unaryop "(" expr ")"
//   words  = leaf {leaf}
//   leaf   = WORD | LEAF | WORDOP WORD | WORDOP "(" WORD ")"
//   zones  = WORD | "(" WORD {"," WORD} ")"
//
// From the loosest, and grouping to the left: Or, Accrue, Any; And, All; Near, In; Paragraph; Sentence; Phrase.
// Tightest are Not, Case, Many, Order, weights and arguments, which do not group: `a <Not> b <Not> c` is a mistake.
#pragma once

#include <string_view>

#include "topic/query/parse_tree.h"

namespace zum {

/// Parses `text` into `parser->result`. Without a `config` that of the last run stays in force.
[[nodiscard]] StatusCode PqParseRun(GlobalState* gsv, PqParse* parser, const ParserConfig* config,
                                    std::string_view text);

}  // namespace zum
