// Tests of a run of bytes at once. Each gives a bit for each of `kMaskBytes` bytes, the first byte's the lowest. Where
// the machine has vector instructions that every processor of its kind has, they are used; elsewhere a plain loop.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zum {

inline constexpr std::size_t kMaskBytes = 16;

/// The bytes that are at least `least`.
inline std::uint32_t BytesAtLeast(const std::uint8_t* bytes, std::uint8_t least) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i floor = _mm_set1_epi8(static_cast<char>(least));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, floor), v)));
#else
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < kMaskBytes; ++i) {
    mask |= std::uint32_t{bytes[i] >= least} << i;
  }
  return mask;
#endif
}

/// The bytes that are 0.
inline std::uint32_t BytesZero(const std::uint8_t* bytes) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
#else
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < kMaskBytes; ++i) {
    mask |= std::uint32_t{bytes[i] == 0} << i;
  }
  return mask;
#endif
}

}  // namespace zum
