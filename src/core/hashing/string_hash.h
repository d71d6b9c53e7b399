#pragma once

#include <cstdint>
#include <string_view>

namespace zum {

struct GlobalState;

/// A 16-bit hash of the text: two passes of Pearson's hash.
std::uint16_t UTL_hash(std::string_view text);
/// The hash of the text in the current language's upper case, up to the first byte that maps to 0.
std::uint16_t UTL_hash_fold(GlobalState* gsv, std::string_view text);

}  // namespace zum
