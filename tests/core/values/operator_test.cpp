/*
 * Checks the operator table and the text form of operators. The fixture tests print with TpopToStr
 * and read back with TpopFromStr, both of which work on names kept in the global state, so each
 * test gets a state of its own and its overrides cannot leak into the next. The OperatorTable
 * tests need no state and ask about nesting, modifiers and score kinds directly.
 */
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "core/runtime/message_text.h"
#include "core/values/operator_names.h"
#include "support/faults.h"
#include "support/test_state.h"

namespace zum {
namespace {

using enum Operator;

class OperatorTest : public testing::Test {
 protected:
  // Must stay above gsv, whose initializer calls into it; members are built in the order of
  // declaration.
  test::TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(OperatorTest, ShippedNamesAreTheCanonicalOnes) {
  std::size_t position = 0;
  // Both names start as empty strings because the failure message streams them even when the call
  // left them alone.
  const char* canonical = "";
  const char* display = "";
  EXPECT_EQ(TpopNextRenamed(gsv, &position, &canonical, &display), kFailed) << canonical << ' ' << display;
}

TEST_F(OperatorTest, EveryOperatorIsReadBackWithTheModifiersItAllows) {
  for (std::uint32_t bits = 0; bits < 0x1000; ++bits) {
    const TopicOp op = TopicOp::from_bits(bits);
    // The code is compared with kOperatorCount before its row is looked up, so TpopRow is not
    // asked about numbers beyond the table. Modifiers that the row does not allow are skipped,
    // since reading would not give them back.
    if (ToNumber(op.code) >= kOperatorCount || !TpopRow(op).allowed_modifiers.has_all(op.modifiers)) continue;
    EXPECT_EQ(TpopFromStr(gsv, TpopToStr(gsv, op)).bits(), bits) << TpopToStr(gsv, op);
  }
}

TEST_F(OperatorTest, Printing) {
  // The distance is printed for a plain kNear if it is not 0, and dropped once kOrder is set. The
  // 0xF2F case is cut after 31 characters, which with the terminator makes 32 bytes.
  const std::tuple<TopicOp, int, const char*> cases[] = {
      {{kEqual, Modifier::kNot | Modifier::kCase}, 0, "<Case>!="},
      {{kWord, Modifier::kCase | Modifier::kMany}, 0, "<Many><Case><Word>"},
      {kNear, 5, "<Near/5>"},
      {kNear, 0, "<Near>"},
      {{kNear, Modifier::kOrder}, 5, "<Order><Near>"},
      {kSecurity, 0, "<_Sec>"},
      {TopicOp::from_bits(0xF2F), 0, "<Not><Many><Case><Order><Comple"},
      {TopicOp::from_bits(200), 0, "<None>"},
  };
  for (const auto& [op, distance, text] : cases)
    EXPECT_STREQ(TpopToStr(gsv, op, distance), text);

  // A returned text has to survive three further calls, so four results can be used side by side.
  const char* first = TpopToStr(gsv, kAnd);
  for (const Operator later : {kOr, kAny, kAll})
    TpopToStr(gsv, later);
  EXPECT_STREQ(first, "<And>");
}

TEST_F(OperatorTest, Reading) {
  const std::tuple<const char*, TopicOp, int> cases[] = {
      {"<Near/5>", kNear, 5},  {"near 5", kNear, 5},    {"order-Near-12", {kNear, Modifier::kOrder}, 12},
      {"and 5", kAnd, 0},      {"not", kNot, 0},        {"not not", kNone, 0},
      {"not !=", kNone, 0},    {"case many", kNone, 0}, {"stem word", kNone, 0},
      {"case stem", kStem, 0}, {"case and", kNone, 0},  {"wordgroup", kAny, 0},
      {"FILTER", kField, 0},   {"<and", kNone, 0},      {"an", kNone, 0},
      {"<>", kNone, 0},        {"", kNone, 0},          {nullptr, kNone, 0},
  };
  for (const auto& [text, op, distance] : cases) {
    // Starts at -1 so that a call which leaves the distance unset is noticed; even unreadable and
    // null texts must store 0.
    std::int32_t found = -1;
    EXPECT_EQ(TpopFromStr(gsv, text, &found).bits(), op.bits()) << text;
    EXPECT_EQ(found, distance) << text;
  }
}

TEST_F(OperatorTest, OverridesChangeReadingButNotPrinting) {
  TpopUseCanonicalNames(gsv);
  // The override replaces the name for reading: "Und" is found regardless of case and "and" is
  // unknown until the display names are cleared.
  TpopSetDisplayName(gsv, "AND", "und");
  EXPECT_EQ(TpopFromStr(gsv, "Und"), kAnd);
  EXPECT_EQ(TpopFromStr(gsv, "and"), kNone);
  EXPECT_STREQ(TpopToStr(gsv, kAnd), "<And>");
  TpopClearDisplayNames(gsv);
  EXPECT_EQ(TpopFromStr(gsv, "and"), kAnd);
}

TEST_F(OperatorTest, NamesAreLoadedWhollyOrNotAtAll) {
  MSG_text(gsv, TpopRow(kAnd).display_name);  // Whatever the message layer keeps is in place before counting.
  const std::size_t blocks = state.blocks_in_use();
  test::FailEach({test::Operation::kHeapBlock}, [&](const test::ScopedFault& fault) {
    const std::string text = TpopToStr(gsv, kAnd);
    EXPECT_EQ(text, fault.struck() ? "???" : "<And>");
    EXPECT_EQ(state.blocks_in_use() == blocks, fault.struck());
  });
}

TEST(OperatorTable, Nesting) {
  const std::tuple<Operator, Operator, bool> cases[] = {
      {kAnd, kTopic, false},  {kAnd, kEqual, true},    {kAll, kEqual, false},    {kAll, kAll, true},
      {kNear, kNear, false},  {kNear, kPhrase, true},  {kAny, kParagraph, true}, {kPhrase, kAny, true},
      {kPhrase, kNone, true}, {kPhrase, kNear, false}, {kWord, kNone, false},    {kTopic, kWord, false}};
  for (const auto& [parent, child, allowed] : cases) {
    EXPECT_EQ(TpopMayContain(parent, child), allowed) << TpopRow(parent).name << ' ' << TpopRow(child).name;
  }
}

TEST(OperatorTable, OnlyAllowedModifiersAreTaken) {
  const TopicOp many_word(kWord, Modifier::kMany);
  // Setting a modifier that is not allowed yields kNone, not the unchanged operator, whereas
  // TpopKeepModifiers further down drops what does not fit and keeps the rest.
  EXPECT_EQ(TpopSetModifier(kAnd, kNot, ModifierChange::kSet), kNone);
  EXPECT_EQ(TpopSetModifier(kWord, kMany, ModifierChange::kSet), many_word);
  EXPECT_EQ(TpopSetModifier(many_word, kMany, ModifierChange::kKeep), many_word);
  EXPECT_EQ(TpopSetModifier(many_word, kMany, ModifierChange::kClear), kWord);
  EXPECT_EQ(TpopKeepModifiers(kWord, Modifier::kNot | Modifier::kMany), many_word);
  EXPECT_EQ(TpopScoreKind(kWord), ScoreKind::kHitBit);
  EXPECT_EQ(TpopScoreKind(many_word), ScoreKind::kScoreByte);
}

}  // namespace
}  // namespace zum
