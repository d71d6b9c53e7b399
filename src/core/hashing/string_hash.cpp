/*
 * Turns a text into a 16-bit number by running two 8-bit table-driven passes over the same bytes
 * and joining the results. Both entry points share HashMapped and differ only in how a byte is
 * mapped first: one leaves it alone, the other looks it up in the current language's upper-case
 * table.
 */
#include "core/hashing/string_hash.h"

#include <array>

#include "core/base/global_state.h"

namespace zum {
namespace {

// clang-format off
constexpr std::array<std::uint8_t, 256> kPermutation = {
    166, 231, 148,  61,  50, 131,   0,  57, 126, 223,  44, 245, 138, 251,  24, 113,
     86, 215, 196, 173, 226, 115,  48, 169,  46, 207,  92, 101,  58, 235,  72, 225,
      6, 199, 244,  29, 146,  99,  96,  25, 222, 191, 140, 213, 234, 219, 120,  81,
    182, 183,  36, 141,  66,  83, 144, 137, 142, 175, 188,  69, 154, 203, 168, 193,
    102, 167,  84, 253, 242,  67, 192, 249,  62, 159, 236, 181,  74, 187, 216,  49,
     22, 151, 132, 109, 162,  51, 240, 105, 238, 143,  28,  37, 250, 171,   8, 161,
    198, 135, 180, 221,  82,  35,  32, 217, 158, 127,  76, 149, 170, 155,  56,  17,
    118, 119, 228,  77,   2,  19,  80,  73,  78, 111, 124,   5,  90, 139, 104, 129,
     38, 103,  20, 189, 178,   3, 128, 185, 254,  95, 172, 117,  10, 123, 152, 241,
    214,  87,  68,  45,  98, 243, 176,  41, 174,  79, 220, 229, 186, 107, 200,  97,
    134,  71, 116, 157,  18, 227, 224, 153,  94,  63,  12,  85, 106,  91, 248, 209,
     54,  55, 164,  13, 194, 211,  16,   9,  14,  47,  60, 197,  26,  75,  40,  65,
    230,  39, 212, 125, 114, 195,  64, 121, 190,  31, 108,  53, 202,  59,  88, 177,
    150,  23,   4, 237,  34, 179, 112, 233, 110,  15, 156, 165, 122,  43, 136,  33,
     70,   7,  52,  93, 210, 163, 160,  89,  30, 255, 204,  21,  42,  27, 184, 145,
    246, 247, 100, 205, 130, 147, 208, 201, 206, 239, 252, 133, 218,  11, 232,   1,
};
// clang-format on

template <typename Map>
std::uint16_t HashMapped(std::string_view text, Map map) {
  std::uint8_t high = 0;
  // The second pass starts from the first byte plus one, where 255 wraps to 0. For "a" (97), high
  // becomes entry 97, which is 135, and low becomes entry 98 ^ 97 = 3, which is 61, so the hash is
  // 0x873D.
  auto low = static_cast<std::uint8_t>(text.empty() ? 1 : map(text.front()) + 1);
  for (const char c : text) {
    const std::uint8_t byte = map(c);
    // A mapped 0 ends the text, so an empty text and one that starts with NUL both hash to 1.
    if (byte == 0) break;
    high = kPermutation[high ^ byte];
    low = kPermutation[low ^ byte];
  }
  return static_cast<std::uint16_t>(high << 8 | low);
}

}  // namespace

std::uint16_t UTL_hash(std::string_view text) {
  return HashMapped(text, [](char c) { return static_cast<std::uint8_t>(c); });
}

std::uint16_t UTL_hash_fold(GlobalState* gsv, std::string_view text) {
  // The table is read at each call, so a hash kept from one language may not match one computed
  // under another.
  const std::uint8_t* upper = gsv->language.ToupperTable;
  return HashMapped(text, [upper](char c) { return upper[static_cast<std::uint8_t>(c)]; });
}

}  // namespace zum
