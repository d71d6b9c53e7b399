/*
 * Packs little-endian fields into seven bytes until one overruns, then reads them back until the
 * reader overruns too.
 */
#include "core/base/bytes.h"

#include <array>

#include <gmock/gmock.h>

namespace zum {
namespace {

TEST(Bytes, FieldsAreLittleEndianAndOverrunsStick) {
  std::array<std::uint8_t, 7> buffer{};
  ByteWriter out(buffer);
  out.u16(0xFFFE);
  out.u24(0x12345678);
  out.u32(1);
  // This byte would fit in the two left, but the failed u32 blocks it.
  out.u8(2);
  EXPECT_FALSE(out.ok());
  EXPECT_THAT(buffer, testing::ElementsAre(0xFE, 0xFF, 0x78, 0x56, 0x34, 0, 0));

  ByteReader in(out.written());
  EXPECT_EQ(in.i16(), -2);
  EXPECT_EQ(in.u24(), 0x345678U);
  EXPECT_TRUE(in.ok());
  EXPECT_EQ(in.u8(), 0);
  EXPECT_FALSE(in.ok());
}

}  // namespace
}  // namespace zum
