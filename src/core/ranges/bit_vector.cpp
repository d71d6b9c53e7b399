/*
 * Combines, counts, fills, copies and scans bit arrays, working on words or whole bytes where it
 * can. Bit 0 is the lowest bit of the first byte, and on a little-endian machine a loaded word
 * continues that order across bytes. Runs that begin at any bit are read through LoadStep, up to
 * 56 bits at a time, and written through StoreInByte at their uneven ends.
 */
#include "core/ranges/bit_vector.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/base/bytes.h"
#include "core/base/flags.h"
#include "core/runtime/message.h"

namespace zum {
namespace {

using Word = std::uint64_t;
constexpr std::size_t kWordBits = 64;
// As many whole bytes as a word holds when they begin at any bit of its first byte.
constexpr std::size_t kStepBits = 56;
constexpr int kBadComboLevel = -2;

static_assert(std::endian::native == std::endian::little, "a word is read as consecutive bits of an array");

Word LoadWord(const std::uint8_t* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

void StoreWord(std::uint8_t* bytes, Word word) { std::memcpy(bytes, &word, sizeof word); }

// The count must stay below 64, since a shift by the full width of the word is undefined.
constexpr Word LowBits(std::size_t count) { return (Word{1} << count) - 1; }

// The first bits of a run, at most `kStepBits` of them. No byte beyond the run is touched.
Word LoadStep(const std::uint8_t* bits, std::size_t first, std::size_t run) {
  Word word = 0;
  // With 64 bits or more left, eight bytes from the first one all hold bits of the run. A shorter
  // run loads just the bytes it needs: 10 bits from bit 5 take two bytes, a shift by 5 and a
  // 10-bit mask.
  if (run >= kWordBits) {
    word = LoadWord(bits + first / 8);
  } else {
    std::memcpy(&word, bits + first / 8, BitArrayBytes(first % 8 + std::min(run, kStepBits)));
  }
  return word >> (first % 8) & LowBits(std::min(run, kStepBits));
}

// Stores `count` bits that lie within one byte.
void StoreInByte(std::uint8_t* bits, std::size_t first, std::size_t count, Word value) {
  // With nothing to store, the byte at this position may lie past the end of the array.
  if (count == 0) return;
  const Word mask = LowBits(count) << (first % 8);
  bits[first / 8] = static_cast<std::uint8_t>((bits[first / 8] & ~mask) | (value << (first % 8) & mask));
}

// How many bits of a run lie before its first byte boundary.
constexpr std::size_t HeadBits(std::size_t first, std::size_t count) { return std::min(count, (8 - first % 8) % 8); }

template <typename Operation>
StatusCode Combine(std::uint8_t* destination, const std::uint8_t* source, std::size_t bytes, Operation operation) {
  std::size_t i = 0;
  for (; i + sizeof(Word) <= bytes; i += sizeof(Word)) {
    StoreWord(destination + i, operation(LoadWord(destination + i), LoadWord(source + i)));
  }
  for (; i < bytes; ++i) {
    // The bytes widen to words for the operation, and the cast drops the high bits that an
    // inversion sets.
    destination[i] = static_cast<std::uint8_t>(operation(destination[i], source[i]));
  }
  return kOk;
}

}  // namespace

StatusCode BIT_combine(GlobalState* gsv, std::uint8_t* destination, const std::uint8_t* source, std::size_t bit_count,
                       BitOp op) {
  // Padding bits of the last byte are combined as well: for 10 bits, a NOR of zero padding sets
  // bits 10 to 15.
  const std::size_t bytes = BitArrayBytes(bit_count);
  switch (op) {
    case BitOp::kAnd:
      return Combine(destination, source, bytes, [](Word a, Word b) { return a & b; });
    case BitOp::kCopy:
      return Combine(destination, source, bytes, [](Word, Word b) { return b; });
    case BitOp::kOr:
      return Combine(destination, source, bytes, [](Word a, Word b) { return a | b; });
    case BitOp::kNor:
      return Combine(destination, source, bytes, [](Word a, Word b) { return ~(a | b); });
    case BitOp::kNand:
      return Combine(destination, source, bytes, [](Word a, Word b) { return ~(a & b); });
  }
  return MSG_internal(gsv, kBadComboLevel, "Bad bit combo %d", ToNumber(op));
}

std::uint8_t BIT_combine_one(std::uint8_t* bits, std::size_t index, BitOp op, bool operand) {
  // Picks the bit of the table for this pair. For kNand, 14 or binary 1110, two set bits choose
  // row 0 and give 0, while a clear bit with a set operand chooses row 2 and gives 1.
  const int row = (BitTest(bits, index) ? 0 : 2) + (operand ? 0 : 1);
  const unsigned result = ToNumber(op) >> row & 1U;
  StoreInByte(bits, index, 1, result);
  return static_cast<std::uint8_t>(result << (index % 8));
}

bool BIT_and_mask(std::uint8_t* destination, std::uint8_t* source, std::size_t byte_count, std::size_t bit_count) {
  // The source itself is changed, and it must happen first, or stray bits past the end would count
  // as remaining. For 12 bits in 2 bytes the last byte keeps its low 4.
  if (byte_count > 0 && bit_count % 8 != 0) source[byte_count - 1] &= static_cast<std::uint8_t>(LowBits(bit_count % 8));
  Word remaining = 0;
  Combine(destination, source, byte_count, [&](Word a, Word b) {
    remaining |= a & b;
    return a & b;
  });
  return remaining != 0;
}

std::uint32_t BIT_count(const std::uint8_t* bits, std::size_t bit_count) { return BitsCount(bits, 0, bit_count); }

std::uint32_t BitsCount(const std::uint8_t* bits, std::size_t first, std::size_t count) {
  std::uint32_t total = 0;
  for (std::size_t done = 0; done < count; done += kStepBits) {
    total += std::popcount(LoadStep(bits, first + done, count - done));
  }
  return total;
}

void BitsFill(std::uint8_t* bits, std::size_t first, std::size_t count, bool value) {
  const std::uint8_t pattern = value ? 0xFF : 0;
  // For 22 bits from bit 5, the head is bits 5 to 7, two whole bytes follow, and the tail is bits
  // 24 to 26.
  const std::size_t head = HeadBits(first, count);
  const std::size_t tail = (count - head) % 8;
  StoreInByte(bits, first, head, pattern);
  std::fill_n(bits + (first + head) / 8, (count - head) / 8, pattern);
  StoreInByte(bits, first + count - tail, tail, pattern);
}

void BitsCopy(std::uint8_t* destination, std::size_t to, const std::uint8_t* source, std::size_t from,
              std::size_t count) {
  std::size_t done = 0;
  const auto copy_within_byte = [&](std::size_t step) {
    if (step > 0) StoreInByte(destination, to + done, step, LoadStep(source, from + done, step));
    done += step;
  };

  // Brings the destination to a byte boundary, so that the steps below can store whole bytes. If
  // the source is then aligned too, a single move does the bulk.
  copy_within_byte(HeadBits(to, count));
  if (const std::size_t bytes = (count - done) / 8; bytes > 0 && (from + done) % 8 == 0) {
    std::memmove(destination + (to + done) / 8, source + (from + done) / 8, bytes);
    done += bytes * 8;
  }
  // Needs 64 bits left so that each load is one full word, though just its low 7 bytes are stored.
  // Going upwards, and loading before storing, keeps an overlapping source intact when the
  // destination begins first.
  for (; count - done >= kWordBits; done += kStepBits) {
    const Word word = LoadStep(source, from + done, kWordBits);
    std::memcpy(destination + (to + done) / 8, &word, kStepBits / 8);
  }
  while (done < count) {
    copy_within_byte(std::min<std::size_t>(count - done, 8));
  }
}

std::size_t BitsLeading(const std::uint8_t* bits, std::size_t first, std::size_t count, bool value) {
  for (std::size_t done = 0; done < count; done += kStepBits) {
    const Word word = LoadStep(bits, first + done, count - done);
    // LoadStep leaves zeros above the bits it returns. A step of all ones therefore counts exactly
    // its length, and one of all zeros counts 64, so a full match is never below 56 unless it is a
    // short last step of ones, where the sum reaches the end of the run.
    const std::size_t equal = value ? std::countr_one(word) : std::countr_zero(word);
    if (equal < kStepBits) return std::min(done + equal, count);
  }
  return count;
}

}  // namespace zum
