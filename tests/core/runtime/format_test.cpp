/*
 * Checks the formatter and the scanner that share a printf-like pattern language with extensions
 * such as roman numerals, message texts, elapsed times and numbered arguments. Most formatting
 * tests go through one helper that turns a result or a refusal into a single string, so valid and
 * invalid patterns are compared alike. Scanning tests call the scanner directly and look at its
 * return value and the stored items.
 */
#include "core/runtime/format.h"

#include <string>

#include <gtest/gtest.h>

#include "core/numbers/qfloat.h"
#include "core/runtime/message.h"
#include "core/runtime/scan.h"
#include "platform/clock.h"
#include "support/test_state.h"

namespace zum {
namespace {

class Text : public testing::Test {
 protected:
  // A negative length means the pattern was refused. The helper then consumes the internal error,
  // so that the next call starts with no text pending, and returns what was written before the
  // fault plus a marker: "x%q" gives "x<invalid>".
  template <typename... Args>
  std::string format(const char* pattern, const Args&... args) {
    char out[64];
    const int length = STR_snprintf(gsv, out, sizeof out, pattern, args...);
    if (length >= 0) return std::string(out, length);
    EXPECT_EQ(state.take_text(), "Internal error: STR_sprintf: Invalid format (" + std::string(pattern) + ")\n");
    return std::string(out) + "<invalid>";
  }

  test::TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(Text, NumbersFollowFlagsWidthAndPrecision) {
  struct Case {
    const char* pattern;
    std::int32_t value;
    const char* text;
  };
  // Precision fills with zeros before width fills with blanks, so 7 in "%5.3d" becomes "007" and
  // then "  007". For numbers the zero flag beats left alignment, "l" stays at 32 bits, and roman
  // numerals fall back to decimal for 0 and 65536.
  const Case cases[] = {{"%5.3d", 7, "  007"},     {"%-5d", 7, "7    "},       {"%05d", -7, "-0007"},
                        {"%-05d", 7, "00007"},     {"%+i", 7, "+7"},           {"% d", 7, " 7"},
                        {"%lu", -1, "4294967295"}, {"%#o", -1, "37777777777"}, {"%7.7lx", 255, "00000ff"},
                        {"%X", 255, "FF"},         {"%3.0c", 'a', "  a"},      {"%ld%%", INT32_MIN, "-2147483648%"},
                        {"%r", 1994, "mcmxciv"},   {"%-3R", 4, "IV "},         {"%r", 0, "0"},
                        {"%R", 65536, "65536"},    {"%.6m", 19, "Out of"}};
  for (const Case& test : cases)
    EXPECT_EQ(format(test.pattern, test.value), test.text) << test.pattern;
  // A negative width from an argument means left alignment in that width; a negative precision
  // counts as none.
  EXPECT_EQ(format("%*d|%.*d", -3, 1, -3, 2), "1  |2");
}

TEST_F(Text, TextsAreCutFilledAndMapped) {
  const char* none = nullptr;
  // Without a terminating zero, the precision of 2 is what must stop the reading.
  const char unterminated[] = {'a', 'b'};
  EXPECT_EQ(format("%s|%v|%v", none, none, "a/b"), "<nil>||a/b");
  EXPECT_EQ(format("%.2s|%4s|%04s|%0-4s|", &unterminated[0], "ab", "ab", "ab"), "ab|  ab|00ab|ab  |");
  EXPECT_EQ(format("%s", std::string_view("abc").substr(0, 2)), "ab");
  gsv->language.charmap_import = gsv->language.ToupperTable;
  EXPECT_EQ(format("%S %s", "ab", "ab"), "AB ab");
}

TEST_F(Text, FloatsAndElapsedTimesArePrinted) {
  const Qfloat value = QFLOAT_div(QFLOAT_from_int(5), QFLOAT_from_int(2));
  EXPECT_TRUE(format("%10.3f", &value).starts_with("2.5"));

  const std::uint32_t now = platform::Ticks();
  // One million milliseconds is 1000 seconds, which puts four digits before the point.
  TickCount since{now - 1'000'000};
  EXPECT_EQ(format("%t", &since).find('.'), 4U);
  EXPECT_EQ(format("%0t", &since).size(), 8U);
  // Formatting moves the mark forward to the current time. The signed difference stays right if
  // the tick counter wraps.
  EXPECT_GE(static_cast<std::int32_t>(since.milliseconds - now), 0);
}

TEST_F(Text, NumberedArgumentsComeInAnyOrder) {
  EXPECT_EQ(format("%$2s %$1s %$2s", "a", "b"), "b a b");
  // Argument 1 is the value, 2 the width and 3 the precision.
  EXPECT_EQ(format("%$1*$2.*$3d", 7, 5, 3), "  007");
}

TEST_F(Text, AFormatThatDoesNotFitItsArgumentsIsInvalid) {
  for (const char* pattern :
       {"x%$2d", "x%d", "x%$3s%$1s%$2d", "x%q", "x%", "x%$1s%s", "x%$$s", "x%$0s", "x%f", "x%*d"}) {
    EXPECT_EQ(format(pattern, "a", 1), "x<invalid>") << pattern;
  }
  EXPECT_EQ(format("%s%s", "a"), "a<invalid>");
}

TEST_F(Text, OutputIsCutToTheBuffer) {
  char out[4] = "xyz";
  // The result counts the characters stored, not those the full text would need. Size 0 leaves the
  // buffer untouched, and size 1 leaves room for the terminator only.
  EXPECT_EQ(STR_snprintf(gsv, out, 0, "abc"), 0);
  EXPECT_STREQ(out, "xyz");
  EXPECT_EQ(STR_snprintf(gsv, out, 1, "abc"), 0);
  EXPECT_STREQ(out, "");
  // The width is too large for an integer, yet it must still just fill the buffer.
  EXPECT_EQ(STR_snprintf(gsv, out, sizeof out, "a%099999999999999999999d", 1), 3);
  EXPECT_STREQ(out, "a00");
}

TEST_F(Text, ScanningStoresEachKindOfItem) {
  std::int32_t number = 0;
  std::int16_t small = 0;
  std::uint32_t consumed = 0;
  char word[4];
  Qfloat real;
  EXPECT_EQ(STR_sscanf(gsv, "12 abc", "%d %s", &number, word), 2);
  EXPECT_EQ(number, 12);
  EXPECT_STREQ(word, "abc");

  // The width of 2 leaves out the sign, so -12 is stored and "%*d" skips 34. 0x1f gives 31, and
  // "longword" is read whole but cut to three characters plus the terminator. "%n" stores 25, the
  // offset of the semicolon, and counts towards the result of 5.
  EXPECT_EQ(
      STR_sscanf(gsv, " -1234%0x1f longword -3e1;", "%2ld%*d%%%hx%s%f%n", &number, &small, word, &real, &consumed), 5);
  EXPECT_EQ(number, -12);
  EXPECT_EQ(small, 31);
  EXPECT_STREQ(word, "lon");
  EXPECT_EQ(real, QFLOAT_from_int(-30));
  EXPECT_EQ(consumed, 25U);
}

TEST_F(Text, ScanningTellsWhereItStopped) {
  std::int32_t number = 0;
  // A failed conversion gives 0, whereas a pattern that stores nothing or a literal that does not
  // match gives kEnd.
  EXPECT_EQ(STR_sscanf(gsv, "x", "%d", &number), 0);
  EXPECT_EQ(STR_sscanf(gsv, "x", "x"), kEnd);
  EXPECT_EQ(STR_sscanf(gsv, "x1", "y%d", &number), kEnd);
  for (const char* pattern : {"%q", "%s", "%hd", "%d%d", "%"}) {
    EXPECT_EQ(STR_sscanf(gsv, "1 2", pattern, &number), kFailed);
    EXPECT_EQ(state.take_text(), "Internal error: STR_sscanf: Invalid format (" + std::string(pattern) + ")\n");
  }
}

}  // namespace
}  // namespace zum
