// Compiled lexers in files.
#pragma once

#include <cstdint>

#include "core/base/function_ref.h"
#include "core/base/status.h"
#include "storage/channels/channel_types.h"

namespace zum {

struct GlobalState;
struct Lexer;

/// Both advance `*offset` past the lexer, which may lie within a larger file. Only an empty lexer can be read into.
[[nodiscard]] StatusCode LEX_write(GlobalState* gsv, const Lexer* lexer, ChannelHandle channel, std::int32_t* offset);
[[nodiscard]] StatusCode LEX_read(GlobalState* gsv, Lexer* lexer, ChannelHandle channel, std::int32_t* offset);

/// A null or empty path, or "-", gives the built-in word lexer.
[[nodiscard]] StatusCode LEX_load(GlobalState* gsv, Lexer* lexer, const char* path);
/// A file that cannot be written whole is removed.
[[nodiscard]] StatusCode LEX_save(GlobalState* gsv, const Lexer* lexer, const char* path);

/// Reports a loaded lexer as damaged when it can give a token that its user does not expect. Files have no checksum.
[[nodiscard]] StatusCode LexCheckTokens(GlobalState* gsv, const Lexer& lexer, FunctionRef<bool(int token)> expected);

}  // namespace zum
