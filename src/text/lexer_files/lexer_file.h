// A style's own lexer: a definition file with the extension "lex", and its compiled form with the extension "lxt".
//
//     $control: 1
//     lex:
//     {
//       define: ALNUM "[A-Za-z0-9]"
//       token: WORD   "{ALNUM}+"
//       token: EOS    "[.?!]"
//       token: EOP    "\n\n+"
//       token: WHITE  "[ \t\n]"
//       token: PUNCT  "."
//     }
//
// WORD, EOS, EOP (or PARA) and WHITE are required; NEWLINE, TAB, PUNCT and MARKUP are the other tokens.
#pragma once

#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct Lexer;

/// Gives the macros and patterns of a definition file to `lexer`, in their order.
[[nodiscard]] StatusCode LexCdbRead(GlobalState* gsv, const char* path, Lexer* lexer);

/// Makes an empty lexer that of a style. The definition is compiled and saved unless its compiled form is newer. A
/// style with neither file, or with an empty path, has the built-in word lexer.
[[nodiscard]] StatusCode LexCdbLoad(GlobalState* gsv, Lexer* lexer, const char* style);

}  // namespace zum
