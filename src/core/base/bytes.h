// Integers and bits as files hold them: little-endian unless a name says otherwise, at any alignment.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zum {

/// Settings and reports give sizes in kilobytes of this many bytes.
inline constexpr std::size_t kBytesPerKb = 1024;

/// The unsigned number in `width` bytes, 0 to 4.
constexpr std::uint32_t LoadUnsigned(const std::uint8_t* bytes, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value |= std::uint32_t{bytes[i]} << (8 * i);
  }
  return value;
}

/// Stores the low `width` bytes of `value`.
constexpr void StoreUnsigned(std::uint8_t* bytes, std::size_t width, std::uint32_t value) {
  for (std::size_t i = 0; i < width; ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

constexpr std::uint16_t LoadU16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}
constexpr std::uint32_t LoadU32(const std::uint8_t* bytes) {
  return LoadU16(bytes) | std::uint32_t{LoadU16(bytes + 2)} << 16;
}
constexpr std::uint32_t UTL_get_u24(const std::uint8_t* bytes) {
  return LoadU16(bytes) | std::uint32_t{bytes[2]} << 16;
}

constexpr void StoreU16(std::uint8_t* bytes, std::uint16_t value) { StoreUnsigned(bytes, 2, value); }
constexpr void StoreU32(std::uint8_t* bytes, std::uint32_t value) { StoreUnsigned(bytes, 4, value); }
/// Returns the part of `value` that was stored.
constexpr std::uint32_t UTL_put_u24(std::uint8_t* bytes, std::uint32_t value) {
  StoreUnsigned(bytes, 3, value);
  return value & 0xFFFFFF;
}

// In every bit array, bit i is bit i % 8 of byte i / 8.
constexpr std::size_t BitArrayBytes(std::size_t bits) { return (bits + 7) / 8; }
constexpr bool BitTest(const std::uint8_t* bits, std::size_t i) { return (bits[i / 8] >> (i % 8) & 1) != 0; }
constexpr void BitSet(std::uint8_t* bits, std::size_t i) { bits[i / 8] |= static_cast<std::uint8_t>(1U << (i % 8)); }
constexpr void BitClear(std::uint8_t* bits, std::size_t i) {
  bits[i / 8] &= static_cast<std::uint8_t>(~(1U << (i % 8)));
}

/// Takes fields from a buffer in order. Reading past the end gives zeros and makes `ok` false for good.
class ByteReader {
 public:
  explicit constexpr ByteReader(std::span<const std::uint8_t> bytes) : rest_(bytes) {}

  constexpr std::uint8_t u8() { return static_cast<std::uint8_t>(number(1)); }
  constexpr std::uint16_t u16() { return static_cast<std::uint16_t>(number(2)); }
  constexpr std::uint32_t u24() { return number(3); }
  constexpr std::uint32_t u32() { return number(4); }
  constexpr std::int16_t i16() { return static_cast<std::int16_t>(number(2)); }
  constexpr std::int32_t i32() { return static_cast<std::int32_t>(number(4)); }

  /// The next `count` bytes, or none when fewer are left.
  constexpr std::span<const std::uint8_t> bytes(std::size_t count) {
    if (count > rest_.size()) {
      ok_ = false;
      return rest_ = {};
    }
    const auto taken = rest_.first(count);
    rest_ = rest_.subspan(count);
    return taken;
  }

  constexpr std::size_t remaining() const { return rest_.size(); }
  constexpr bool ok() const { return ok_; }

 private:
  constexpr std::uint32_t number(std::size_t width) {
    const auto field = bytes(width);
    return field.empty() ? 0 : LoadUnsigned(field.data(), width);
  }

  std::span<const std::uint8_t> rest_;
  bool ok_ = true;
};

/// Puts fields into a buffer in order. A field that does not fit is dropped and makes `ok` false for good.
class ByteWriter {
 public:
  explicit constexpr ByteWriter(std::span<std::uint8_t> buffer) : buffer_(buffer) {}

  constexpr void u8(std::uint8_t value) { number(1, value); }
  constexpr void u16(std::uint16_t value) { number(2, value); }
  constexpr void u24(std::uint32_t value) { number(3, value); }
  constexpr void u32(std::uint32_t value) { number(4, value); }
  constexpr void bytes(std::span<const std::uint8_t> source) {
    if (claim(source.size())) std::copy(source.begin(), source.end(), buffer_.data() + size_ - source.size());
  }

  constexpr std::span<const std::uint8_t> written() const { return buffer_.first(size_); }
  constexpr bool ok() const { return ok_; }

 private:
  constexpr bool claim(std::size_t count) {
    ok_ = ok_ && count <= buffer_.size() - size_;
    if (ok_) size_ += count;
    return ok_;
  }
  constexpr void number(std::size_t width, std::uint32_t value) {
    if (claim(width)) StoreUnsigned(buffer_.data() + size_ - width, width, value);
  }

  std::span<std::uint8_t> buffer_;
  std::size_t size_ = 0;
  bool ok_ = true;
};

}  // namespace zum
