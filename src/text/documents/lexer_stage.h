// The stream that cuts the text of its upstream stream into tokens.
#pragma once

#include "core/streams/stream.h"

namespace zum {

/// Opening the stage takes up the lexer of the document's style, and opens the upstream stream. Characters, lines and
/// blocks then go through that lexer; any other item ends the token before it and is passed on with its value.
[[nodiscard]] StatusCode DstrLexNew(GlobalState* gsv, Dstr** out);

}  // namespace zum
