// Whole-array operations on plain bit arrays. Single bits are reached through "core/base/bytes.h".
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/status.h"

namespace zum {

struct GlobalState;

/// A truth table over (destination, source): bits 0 to 3 give the result for (1, 1), (1, 0), (0, 1) and (0, 0).
enum class BitOp : std::uint8_t { kAnd = 1, kCopy = 5, kOr = 7, kNor = 8, kNand = 14 };

/// Combines the whole bytes that hold the first `bit_count` bits. A table without a name is an internal error.
StatusCode BIT_combine(GlobalState* gsv, std::uint8_t* destination, const std::uint8_t* source, std::size_t bit_count,
                       BitOp op);
/// Applies any truth table to one bit. Returns the bit's mask within its byte when it ends up set, else 0.
std::uint8_t BIT_combine_one(std::uint8_t* bits, std::size_t index, BitOp op, bool operand);

/// ANDs `byte_count` bytes into `destination`, after clearing the bits of the source's last byte that lie beyond
/// `bit_count`. Returns whether any bit remains.
bool BIT_and_mask(std::uint8_t* destination, std::uint8_t* source, std::size_t byte_count, std::size_t bit_count);

/// How many of the first `bit_count` bits are set.
std::uint32_t BIT_count(const std::uint8_t* bits, std::size_t bit_count);

// Runs of `count` bits at any offset. The bits around a run are left alone.
std::uint32_t BitsCount(const std::uint8_t* bits, std::size_t first, std::size_t count);
void BitsFill(std::uint8_t* bits, std::size_t first, std::size_t count, bool value);
/// The runs may overlap when the destination begins first.
void BitsCopy(std::uint8_t* destination, std::size_t to, const std::uint8_t* source, std::size_t from,
              std::size_t count);
/// How many bits at the start of the run equal `value`.
std::size_t BitsLeading(const std::uint8_t* bits, std::size_t first, std::size_t count, bool value);

}  // namespace zum
