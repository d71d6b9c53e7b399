#pragma once

#include <cstdint>

namespace zum {

struct GlobalState;

/// The key that words of like sound share: the upper-case first letter, then three 4-bit digits. 0 for an empty word.
std::uint32_t SNDX_code(GlobalState* gsv, const char* word);

/// A key as text, such as "R-163". The text is valid until the next call.
const char* SNDX_print(GlobalState* gsv, std::uint32_t key);

}  // namespace zum
