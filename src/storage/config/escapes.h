// Backslash escapes, as quoted values hold them.
#pragma once

#include <cstddef>

namespace zum {

/// The value of a hexadecimal digit, or `kFailed`.
int STR_hexval(int c);

/// Decodes at most `size` characters and adds a NUL, so the buffer holds `size` + 1. Returns the characters written.
int STR_decode_escapes(char* buffer, std::size_t size, const char* text);

/// Writes as much of `text` as fits into `size` characters, the NUL included, with escapes for quotes, backslashes and
/// control characters. Returns the rest of the text.
const char* STR_encode_escapes(char* buffer, std::size_t size, const char* text);

}  // namespace zum
