/*
 * Tests how values are compared under the topic operators. Holding tries one pair of operands with
 * the whole range of operators and lists the names of those that hold, so a single expected string
 * pins both what matches and what does not. Texts, numbers and dates go through it; the security
 * test and the splitting of conditions are checked directly.
 */
#include "core/values/comparison.h"

#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "core/base/function_ref.h"
#include "core/numbers/qfloat.h"
#include "support/test_state.h"

namespace zum {
namespace {

/// The names of the operators that hold.
std::string Holding(FunctionRef<bool(TopicOp)> compare, Modifiers modifiers = {}) {
  std::string names;
  // Operators are tried by rising number, which fixes the order of the names in the expected
  // strings.
  for (std::uint32_t bits = 0; bits < kOperatorCount; ++bits) {
    const Operator code = TopicOp::from_bits(bits).code;
    if (!compare({code, modifiers})) continue;
    names += (names.empty() ? "" : " ") + std::string(TpopRow(code).name);
  }
  return names;
}

class ComparisonTest : public testing::Test {
 protected:
  test::TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(ComparisonTest, Texts) {
  // The value comes first and the operand second. In the last row the plain comparison would give
  // < and <=, so under kNot those two are missing and the others appear.
  const std::tuple<std::string_view, std::string_view, Modifiers, const char*> cases[] = {
      {"York", "york", {}, "= >= <= Substring Starts Ends Matches Contains"},
      {"York", "york", Modifier::kCase, "< <="},
      {"New York", "york", {}, "< <= Substring Ends Contains"},
      {"Yorkshire", "York", Modifier::kCase, "> >= Substring Starts"},
      {"York", "Yorkshire", {}, "< <="},
      {"apple", "Bean", Modifier::kCase, "< <="},
      {"York", "y*k", {}, "> >= Matches Contains"},
      {{}, {}, {}, "= >= <= Substring Starts Ends Matches"},
      {{}, "a", Modifier::kNot, "= > >= Substring Starts Ends Matches Contains"},
  };
  for (const auto& test : cases) {
    const auto compare = [&](TopicOp op) { return TPOP_compare_text(gsv, op, std::get<0>(test), std::get<1>(test)); };
    EXPECT_EQ(Holding(compare, std::get<2>(test)), std::get<3>(test)) << std::get<0>(test) << ' ' << std::get<1>(test);
  }
}

TEST_F(ComparisonTest, Numbers) {
  const Qfloat seven = QFLOAT_from_int(7);
  EXPECT_EQ(Holding([](TopicOp op) { return TPOP_compare_signed(op, -1, 1); }), "< <=");
  // Equal numbers leave only > and < under kNot; operators such as Substring, which do not apply
  // to numbers, hold neither plain nor negated.
  EXPECT_EQ(Holding([](TopicOp op) { return TPOP_compare_signed(op, 1, 1); }, Modifier::kNot), "> <");
  EXPECT_EQ(Holding([](TopicOp op) { return TPOP_compare_unsigned(op, UINT32_MAX, 1); }), "> >=");
  EXPECT_EQ(Holding([](TopicOp op) { return TPOP_compare_unsigned(op, 5, 7); }), "< <= _Sec");
  EXPECT_EQ(Holding([&](TopicOp op) { return TPOP_compare_float(op, seven, seven); }), "= >= <= Contains");
}

TEST_F(ComparisonTest, LocalMidnightStandsForItsDay) {
  DT_set_gmtoff(gsv, 60);
  // Times count in UTC minutes, and local time is 60 minutes ahead, so local midnight comes 60
  // minutes before the UTC one.
  const std::uint32_t midnight = 20000 * kMinutesPerDay - 60;
  // An operand at local midnight equals the values from +0 to +1439 minutes; one minute later it
  // is an ordinary time, and +2 is greater than +1.
  const std::tuple<std::uint32_t, std::uint32_t, const char*> cases[] = {
      {midnight - 1, midnight, "< <="},
      {midnight, midnight, "= >= <= Contains"},
      {midnight + kMinutesPerDay - 1, midnight, "= >= <= Contains"},
      {midnight + kMinutesPerDay, midnight, "> >="},
      {midnight + 2, midnight + 1, "> >="},
  };
  for (const auto& test : cases) {
    const std::uint32_t value = std::get<0>(test);
    const std::uint32_t operand = std::get<1>(test);
    EXPECT_EQ(Holding([&](TopicOp op) { return TPOP_compare_xdate(gsv, op, value, operand); }), std::get<2>(test));
    EXPECT_EQ(Holding([&](TopicOp op) { return TPOP_compare_date(gsv, op, value * 60, operand * 60); }),
              std::get<2>(test));
  }
}

TEST(SecurityTest, GoesByGroupsBeforeLevels) {
  // Bits above the low eight are groups: 0x300 and 0x1FF share one, so the lower level does not
  // matter, while 0x2FF and 0x100 share none. Without groups the levels decide, and 3 is below 5.
  const std::tuple<std::uint32_t, std::uint32_t, bool> cases[] = {
      {0, 0, true},         {5, 5, true},          {3, 5, false},
      {0x300, 0x1FF, true}, {0x2FF, 0x100, false}, {UINT32_MAX, 0x80000000, false}};
  for (const auto& [clearance, protection, opens] : cases) {
    EXPECT_EQ(TPOP_security_test(clearance, protection), opens) << clearance << ' ' << protection;
  }
}

TEST_F(ComparisonTest, ConditionsAreSplit) {
  const auto split = [&](std::string text) -> std::string {
    // Five letters and the terminator fit, so title passes and titles fails.
    char name[6];
    TopicOp op;
    char* value = nullptr;
    if (TPOP_split(gsv, text.data(), name, sizeof name, &op, &value) != kOk) return "fails";
    return name + ('|' + std::to_string(op.bits()) + '|') + value;
  };
  // Matching single quotes around the value are removed; in the third case the two quotes differ,
  // so both stay.
  EXPECT_EQ(split(" title Starts 'new york' \n"), "title|29|new york");
  EXPECT_EQ(split("a != \"\""), "a|279|\"\"");
  EXPECT_EQ(split("a <= 'b\""), "a|27|'b\"");
  for (const char* text : {"", "title", "title =  ", "title and x", "titles = x"})
    EXPECT_EQ(split(text), "fails");
}

}  // namespace
}  // namespace zum
