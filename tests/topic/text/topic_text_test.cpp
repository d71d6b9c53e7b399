/*
 * Turns topic nodes into query text and back. TopicText builds nodes with the fixture's helpers,
 * compares their printed forms, and then finds leaves and named nodes again from such text. The
 * cases centre on quoting, on what is left out of the text, and on length limits.
 */
#include "core/runtime/heap.h"
#include "support/topic_fixture.h"
#include "topic/text/leaf_text.h"

namespace zum::test {
namespace {

using enum Operator;
using TopicText = TopicTest;

TEST_F(TopicText, PrintsEachKindOfNode) {
  const TopicId a = word("a");
  const TopicId b = word("b");
  const TopicId exact = word("B", {kWord, Modifier::kCase | Modifier::kMany}, 2);
  // A word that its short quotes cannot hold, such as don't, falls back to the operator's name and
  // backquotes, inside which a backquote is doubled. Weights of 50 under <Accrue> and 100 under
  // <Or> are left out, while <Sum> prints its 0.50. A phrase of plain words is one quoted string;
  // a single other leaf turns it into a list. A named child appears as its name in braces.
  const std::vector<std::pair<TopicId, const char*>> cases = {
      {word("a", kSoundex, 123456789), "@a@[123456789]"},
      {word("don't", kStem), "<Stem>`don't`"},
      {word("a`*", kWildcard), "<Wildcard>`a``*`"},
      {exact, "<Many> <Case> <Word>`B`[2]"},
      {field("f", {kEqual, Modifier::kNot | Modifier::kCase}, "x1"), "<Case> (f != x1)"},
      {field("f", kStarts, "a`) or (b"), "(f <Starts> `a``) or (b`)"},
      {field("state", kEqual, "OR"), "(state = `OR`)"},
      {node(kAccrue, {{a, {.weight = 50}}, {b, {.weight = 80}}}), R"(<Accrue>("a", [0.80]"b"))"},
      {node(kOr, {{a, {.weight = 100}}, {b, {.negate = true}}}), R"(("a" <Or> (<Not> "b")))"},
      {node(kSum, {{word("a", kWord, 3), {.weight = 50}}}), R"(<Sum>([0.50]("a"[3])))"},
      {node({kPhrase, Modifier::kMany}, {a, b, a}), R"(<Many> "a b a")"},
      {node(kPhrase, {a, word("b", kStem)}), R"(<Phrase>("a", 'b'))"},
      {node(kPhrase, {a, exact}), R"(<Phrase>("a", <Many> <Case> <Word>`B`[2]))"},
      {in({"x", "y"}, a), R"(("a") <In> (x, y))"},
      {node(kAny, {node(kOr, {a}, "pets")}, "root"), "<Any>({pets})"},
      {node(kAnd), ""},
      {node(kSql), "(??? <_Sql>)"},
  };
  for (const auto& [id, expected] : cases)
    EXPECT_EQ(text(id), expected);
}

TEST_F(TopicText, DropsItsOwnQualifierAndTellsOfACut) {
  const TopicId named = node(kOr, {word("abcdef")}, ".kb.pets");
  std::string printed;
  // The size includes the terminating null: {pets} has six characters and just fits into 7.
  EXPECT_EQ(TvalToStr(gsv, named, &printed, 7, "kb", false), kOk);
  EXPECT_EQ(printed, "{pets}");
  // With another qualifier the full name stays, and {.kb.pets} is cut to its first six characters.
  EXPECT_EQ(TvalToStr(gsv, named, &printed, 7, "other", false), kTopicTextCut);
  EXPECT_EQ(printed, "{.kb.p");

  // This form gives null for a size of 260, while 0 yields the whole text.
  EXPECT_EQ(TvalToStr(gsv, named, 260, nullptr, true), nullptr);
  char* whole = TvalToStr(gsv, named, 0, nullptr, true);
  EXPECT_STREQ(whole, R"(("abcdef"))");
  // The text belongs to the caller and goes back to the heap it came from.
  HEAP_free_huge(gsv, state.heap(), whole);
}

TEST_F(TopicText, ReadsAPrintedLeafBack) {
  // The texts contain the characters that quoting itself uses. The last one looks like a leaf with
  // an argument, yet must come back as plain text beside the real argument 4.
  for (const char* given : {"a", "`", "a``b`", "a\\", "a\\`b", "(a)[1]"}) {
    const WordLeaf leaf = {given, {kWildcard, Modifier::kMany | Modifier::kCase}, 4};
    WordLeaf read;
    ASSERT_EQ(TvalLeafParse(gsv, TvalLeafStr(gsv, leaf), &read), kOk) << given;
    EXPECT_EQ(read.text, given);
    EXPECT_EQ(read.op, leaf.op);
    EXPECT_EQ(read.argument, 4);
  }
}

TEST_F(TopicText, FindsNodesByTheirTexts) {
  // The nodes are created while this table is built, before the first search. A text must match in
  // operator, modifiers and argument: 'dog' finds nothing, because the only stem leaf of that word
  // has the argument 3. PETS finds .kb.pets without regard to case, through the qualifier kb.
  const std::vector<std::pair<const char*, TopicId>> cases = {
      {"'dog'[3]", word("dog", kStem, 3)},
      {"\"dog\"", word("dog")},
      {"(<many> <Word>`a\\`b`)", word("a`b", {kWord, Modifier::kMany})},
      {"(<Case> <Not> <Field> title = big (red) dog)",
       field("title", {kEqual, Modifier::kNot | Modifier::kCase}, "big (red) dog")},
      {"PETS", node(kOr, {}, ".kb.pets")},
      {"'dog'", kNoTopic},
      {"(<Word>`dog", kNoTopic},
      {"(<Field> title <And> x)", kNoTopic},
      {"cats", kNoTopic}};
  for (const auto& [given, expected] : cases) {
    TopicId id = kNoTopic;
    // A text that is malformed and one that matches no node both give kFailed and leave the id at
    // kNoTopic.
    EXPECT_EQ(TvalFindText(gsv, nullptr, &id, given, "kb"), expected != kNoTopic ? kOk : kFailed) << given;
    EXPECT_EQ(id, expected) << given;
  }
}

}  // namespace
}  // namespace zum::test
