/*
 * Checks Qfloat, a number kept as eight big-endian bytes laid out like an IEEE double, against the
 * processor's own doubles. FromDouble makes stored values and Bits turns them into integers, so
 * that arithmetic is judged by its bytes and not by printed text. Overflow and division by zero
 * give one special value, the bytes of infinity, and results too small to hold give zero.
 */
#include "core/numbers/qfloat.h"

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/base/global_state.h"
#include "support/test_state.h"

namespace zum {
namespace {

Qfloat FromDouble(double value) {
  Qfloat stored;
  // Shifting makes this independent of the machine's byte order: the top byte lands in bytes[0],
  // so 1.0 starts with 3F F0.
  for (int i = 0; i < 8; ++i)
    stored.bytes[7 - i] = std::bit_cast<std::uint64_t>(value) >> (8 * i) & 0xFF;
  return stored;
}

// Neighbouring doubles of one sign are neighbouring integers, so the difference of two results
// counts units in the last place.
std::int64_t Bits(const Qfloat& value) {
  std::uint64_t bits = 0;
  for (const std::uint8_t byte : value.bytes)
    bits = bits << 8 | byte;
  return static_cast<std::int64_t>(bits);
}

const Qfloat kSpecial = FromDouble(std::numeric_limits<double>::infinity());

class QfloatTest : public testing::Test {
 protected:
  Qfloat Parse(const std::string& text) {
    Qfloat value;
    EXPECT_EQ(QFLOAT_parse(gsv, text.c_str(), &value), kOk) << text;
    return value;
  }
  std::string Print(const Qfloat& value, std::size_t size = kQfloatTextSize) {
    // The filler would show up if the terminator were missing. The status is dropped because "ERR"
    // is printed along with a failure.
    std::string text(size, 'x');
    QFLOAT_format(gsv, value, text.data(), size);
    return text.c_str();
  }

  test::TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(QfloatTest, TextsAreReadAndPrinted) {
  // Both decimal signs are read, and text after the number is ignored except for a percent sign,
  // which divides by 100. The exponent has to be joined with the digits before the range is
  // judged: 1e20 * 1e-310 is 1e-290, though 1e-310 alone lies below the normal doubles. An
  // exponent with too many digits for an integer must not wrap.
  const std::pair<std::string, const char*> cases[] = {
      {"12,5", "12.5"},
      {" - 12.5kg", "-12.5"},
      {"25 %", "0.25"},
      {"1.5e3", "1500.0"},
      {"7e", "7.0"},
      {"1e-3", "0.001"},
      {"-0", "0.0"},
      {"0.9999999999", "1.0"},
      {"2147483647.5", "2147483647.5"},
      {"12345678901", "1.23456789e10"},
      {"3000000000", "3.0e09"},
      {"9.99999999999e20", "1.0e21"},
      {"-2.5E-12", "-2.5e-12"},
      {"1.7e308", "1.7e308"},
      {"1e999", "ERR"},
      {"1e-400", "0.0"},
      {"0e999", "0.0"},
      {"1e-99999999999999999999999", "0.0"},
      {"100000000000000000000e-310", "1.0e-290"},
      {"0." + std::string(400, '3'), "0.333333333"},
  };
  for (const auto& [text, printed] : cases)
    EXPECT_EQ(Print(Parse(text)), printed) << text;

  gsv->language.decimal = ',';
  EXPECT_EQ(Print(Parse("1.5")), "1,5");
  // Five bytes hold four characters and the terminator; the rest is cut.
  EXPECT_EQ(Print(Parse("3e9"), 5), "3,0e");
}

TEST_F(QfloatTest, WhatIsNoNumberGivesZero) {
  for (const char* text : {"", "-", ".", "1.2.3", "1,2.3", "e5"}) {
    // Starting from another value proves that the failed parse writes the zero.
    Qfloat value = kSpecial;
    EXPECT_EQ(QFLOAT_parse(gsv, text, &value), kFailed) << text;
    EXPECT_EQ(value, Qfloat{}) << text;
  }
}

TEST_F(QfloatTest, StoredBytesAreBigEndianAndTruncated) {
  EXPECT_EQ(Parse("1"), (Qfloat{{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}}));
  // Rounding would end in 0x9A.
  EXPECT_EQ(Parse("0.1"), (Qfloat{{0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99}}));
}

TEST_F(QfloatTest, ArithmeticIsWithinOneUnitOfTheProcessors) {
  std::mt19937 random(1);
  const auto draw = [&] {
    // Powers of two from -40 to 39 keep all four results far from overflow and underflow.
    return std::ldexp(std::uniform_real_distribution(-1.0, 1.0)(random), static_cast<int>(random() % 80) - 40);
  };
  const auto distance = [](const Qfloat& a, double b) { return std::abs(Bits(a) - Bits(FromDouble(b))); };
  for (int round = 0; round < 20000; ++round) {
    const double x = draw();
    const double y = draw();
    const Qfloat a = FromDouble(x);
    const Qfloat b = FromDouble(y);
    // One unit is allowed because stored results are cut where the processor rounds.
    ASSERT_LE(distance(QFLOAT_add(a, b), x + y), 1) << x << " + " << y;
    ASSERT_LE(distance(QFLOAT_sub(a, b), x - y), 1) << x << " - " << y;
    ASSERT_LE(distance(QFLOAT_mul(a, b), x * y), 1) << x << " * " << y;
    ASSERT_LE(distance(QFLOAT_div(a, b), x / y), 1) << x << " / " << y;
    ASSERT_EQ(QFLOAT_compare(a, b), x < y ? -1 : 1) << x << " <=> " << y;
  }
}

TEST_F(QfloatTest, EndsOfTheRange) {
  const Qfloat huge = FromDouble(1e300);
  const Qfloat tiny = FromDouble(1e-300);
  EXPECT_EQ(QFLOAT_mul(huge, huge), kSpecial);
  EXPECT_EQ(QFLOAT_div(huge, {}), kSpecial);
  // IEEE arithmetic would give a NaN here; the special value simply stays.
  EXPECT_EQ(QFLOAT_mul(kSpecial, {}), kSpecial);
  EXPECT_EQ(QFLOAT_div(tiny, huge), Qfloat{});
  EXPECT_EQ(QFLOAT_sub(huge, huge), Qfloat{});
  EXPECT_EQ(QFLOAT_negate(FromDouble(-0.0)), Qfloat{});
  // The sign bit counts, so zero and minus zero differ. That is why the results above must be zero
  // without a sign.
  EXPECT_EQ(QFLOAT_compare({}, FromDouble(-0.0)), 1);
  // Overflow in a text is no parse failure, and it keeps its sign, so the value sorts below
  // -1e300.
  EXPECT_EQ(QFLOAT_compare(Parse("-1e999"), QFLOAT_negate(huge)), -1);
  char text[kQfloatTextSize];
  EXPECT_EQ(QFLOAT_format(gsv, kSpecial, text, sizeof text), kFailed);
}

TEST_F(QfloatTest, IntegersConvertBothWays) {
  std::int32_t number = 0;
  for (const std::int32_t value : {0, 1, -7, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(QFLOAT_from_int(value), FromDouble(value));
    // The fraction is cut toward zero before the range is judged: 2147483647.9 still fits, and
    // -7.9 gives -7.
    EXPECT_EQ(QFLOAT_to_int(FromDouble(value < 0 ? value - 0.9 : value + 0.9), &number), kOk);
    EXPECT_EQ(number, value);
  }
  EXPECT_EQ(QFLOAT_to_int(FromDouble(4294967296.0), &number), kFailed);
  EXPECT_EQ(number, 0);
}

}  // namespace
}  // namespace zum
