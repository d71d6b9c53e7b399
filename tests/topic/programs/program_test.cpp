/*
 * Checks the programs that EvprogNew compiles from query topics, word by word where the layout
 * matters. Topics come from parsed queries or, for shapes that a query cannot easily give, from
 * nodes linked by hand. Each is compiled through the fixture, which also checks for nodes left
 * behind, and then compared as a listing or by the fields of the program. Further tests cover the
 * terms a document must have, the modes an evaluation context can ask for, and the limits beyond
 * which compiling is refused.
 */
#include <gmock/gmock.h>

#include "messages/programs.h"
#include "messages/queries.h"
#include "messages/topics.h"
#include "program_fixture.h"
#include "support/faults.h"
#include "topic/model/node_values.h"

namespace zum::test {
namespace {

using testing::ElementsAre;

class ProgramTest : public ProgramFixture {
 protected:
  // The same child may be given several times and is then linked several times. The tests use this
  // to share a node and to reach the size limits with few nodes.
  TopicId over(Operator op, const std::vector<TopicId>& children) {
    TopicId id = kNoTopic;
    EXPECT_EQ(TopNew(gsv, nullptr, &id, nullptr, op), kOk);
    for (const TopicId child : children)
      EXPECT_EQ(TopLinkChecked(gsv, nullptr, id, child, kFirstPosition, nullptr, false), kOk);
    return id;
  }

  /// "group:cell" for each term.
  std::string required(const std::string& query) {
    // The score part is read without a check, so the query has to compile to a score program, not
    // to a single word or a proximity tree. A g before the cell marks a graded leaf.
    EXPECT_EQ(compile(parse(query)), kOk);
    std::string text = std::to_string(program->score->group_count) + " groups";
    for (const RequiredTerm& term : program->score->required) {
      text += " " + std::to_string(term.group) + (term.leaf.kind() == CellKind::kGraded ? ":g" : ":") +
              std::to_string(term.leaf.index());
    }
    return text;
  }
};

TEST_F(ProgramTest, QueriesCompileToTheirExactCode) {
  // Score code is a run of numbers closed by 0, with weights in parts of 32768. In "a, b" the
  // words 13 0 16384 take plain leaf 0 at weight one half, and 10 2 32768 joins two results; [.1]
  // becomes 3277. A repeated word uses its leaf again, as in "a or b or a". In a proximity listing
  // the root is node 1. For "a b" it spans 2 positions, has no next node and starts its children
  // at node 2, whose next is 3.
  const std::pair<const char*, const char*> cases[] = {
      {"a, b", "13 0 16384 13 1 16384 10 2 32768 0 [Stem:a][Stem:b]"},
      {"a or b or a", "13 0 32768 13 1 32768 13 0 32768 6 3 32768 0 [Stem:a][Stem:b]"},
      {"a not c", "13 0 32768 13 1 32768 1 32768 4 2 32768 0 [Stem:a][Stem:c]"},
      {"not <Many> a, [.1] <Sum>(b, t = x)",
       "14 0 32768 1 16384 13 0 32768 13 1 32768 18 2 3277 10 2 32768 0 [Stem:b][t=x][Stem+Many:a]"},
      {"<Product>(<YesNo>(a), [.5] <Complement>(a), <Or>(a))",
       "13 0 32768 25 1 32768 13 0 32768 22 1 16384 13 0 32768 12 1 32768 21 3 32768 0 [Stem:a]"},
      {"a and not ({x} or {y})", "13 0 32768 12 1 32768 0 [Stem:a]"},
      {"{x} or {y}", ""},
      {"a b", "Phrase 2 0 2, Stem:a 1 3 -1, Stem:b 1 0 -2"},
      {"a <Phrase> (b or c d)",
       "Phrase 3 0 2, Stem:a 1 3 -1, Any 2 0 4, Stem:b 1 5 -2, Phrase 2 0 6, Stem:c 1 7 -3, Stem:d 1 0 -4"},
      {"a <Near/5> b", "Near 5 0 2, Stem:a 1 3 -1, Stem:b 1 0 -2"},
      {"<All>(a, a, a [2], \"a\")", "All 0 0 2, Stem:a 1 3 -1, Stem:a 1 4 -1, Stem:a 1 5 -2, Word:a 1 0 -3"},
      {"a <In> (body, title)", "In 0 0 2, None:{title,body} 0 3 -1, Stem:a 1 0 -2"},
      {"a <In> title", "In 0 0 2, None:title 0 3 -1, Stem:a 1 0 -2"},
      {"a <Phrase> <Sum>(b, c)", "failed"},
      {"a <Near> t = x", "failed"},
      {"<Wildcard> do*", "Wildcard:do*"},
      {"<Wildcard>`[-]do`", "Wildcard:[-]do"},
      {"<Wildcard>`a[-]b;c`", "Wildcard:a[-]b;c"},
      {"<Wildcard>`e[-]mail`",
       "Any 0 0 2, Stem:email 1 3 -1, Phrase 2 6 4, Stem:e 1 5 -2, Stem:mail 1 0 -3, Stem:e-mail 1 0 -4"},
      {"<Case><Many><Wildcard>`a[-]b*[-]`",
       "Any+Many 0 0 2, Wildcard:ab* 1 3 -1, Phrase 2 6 4, Word+Case:a 1 5 -2, Wildcard:b* 1 0 -3, Wildcard:a-b* 1 0 "
       "-4"},
      // Within a phrase the spellings span as many positions as the longest of them.
      {"<Wildcard>`e[-]mail` b",
       "Phrase 3 0 2, Any 2 8 3, Stem:email 1 4 -1, Phrase 2 7 5, Stem:e 1 6 -2, Stem:mail 1 0 -3, Stem:e-mail 1 0 -4, "
       "Stem:b 1 0 -5"},
      {"<Wildcard>`e[-]mail` <Near/3> b",
       "Near 3 0 2, Any 0 8 3, Stem:email 1 4 -1, Phrase 2 7 5, Stem:e 1 6 -2, Stem:mail 1 0 -3, Stem:e-mail 1 0 -4, "
       "Stem:b 1 0 -5"},
  };
  for (const auto& [query, code] : cases)
    EXPECT_EQ(compiled(query), code) << query;

  EXPECT_EQ(compiled("title = x"), "title=x");
  // The stored length is one more than the five letters of title.
  EXPECT_EQ(program->field->name_length, 6);
  EXPECT_EQ(compiled("a [3]"), "Stem:a");
  // The listing does not show the argument of a single word, so it is checked here.
  EXPECT_EQ(program->word->argument, 3);

  const TopicId hyphens = parse("<Wildcard>`a[-]b[-]c`");
  ASSERT_EQ(compile(hyphens), kOk);
  EXPECT_EQ(program->topic, hyphens);
  const auto& pool = program->proximity->pool;
  // The pool starts with an empty text, and the texts after it end in a zero byte. The length is
  // passed because the literal contains zeros: 1+4+3+2+2+3+2+6 = 23. The spellings abc, ab c, a
  // bc, a b c and a-b-c share their parts, so b and c are stored once.
  EXPECT_EQ(std::string(pool.begin(), pool.end()), std::string("\0abc\0ab\0c\0a\0bc\0b\0a-b-c\0", 23));

  // Each hyphen is optional: of five parts the sixteen ways of joining or spacing them, then all of them hyphenated.
  state.take_codes();
  const std::string five = compiled("<Wildcard>`a[-]b[-]c[-]d[-]e`");
  EXPECT_THAT(five, testing::AllOf(testing::StartsWith("Any 0 0 2, Stem:abcde 1 3 -1, Phrase 2 6 4, Stem:abcd 1 5 -2, "
                                                       "Stem:e 1 0 -3, Phrase 2 9 7, Stem:abc 1 8 -4, Stem:de"),
                                   testing::HasSubstr("Phrase 5 65 60, Stem:a 1 61 -11, Stem:b 1 62 -15, Stem:c 1 63 "
                                                      "-10, Stem:d 1 64 -6, Stem:e 1 0 -3, "),
                                   testing::EndsWith("Stem:a-b-c-d-e 1 0 -16")));
  // Of the sixteen spellings one is a single joined word, and the other fifteen are phrases. No
  // other operator in this listing has a capital P.
  EXPECT_EQ(std::count(five.begin(), five.end(), 'P'), 15);
  config.autohyphen = true;
  // The last number is the count of different texts. Four parts have 4*5/2 = 10 runs of
  // neighbours, and the hyphenated form makes 11. For the nine parts below it is 45+1 = 46.
  EXPECT_THAT(compiled("state-of-the-art"),
              testing::AllOf(testing::StartsWith("Any 0 0 2, Stem:stateoftheart 1"), testing::HasSubstr("Phrase 4 "),
                             testing::EndsWith("Stem:state-of-the-art 1 0 -11")));
  EXPECT_THAT(compiled("a-b-c-d-e-f-g-h-i"), testing::EndsWith("Stem:a-b-c-d-e-f-g-h-i 1 0 -46"));
  EXPECT_THAT(state.take_codes(), ElementsAre());
  EXPECT_THAT(state.take_codes(), ElementsAre());
}

TEST_F(ProgramTest, ASharedNodeIsComputedOnceAndANumberedOneIsALeaf) {
  const TopicId shared = parse("a or b");
  const TopicId root = over(Operator::kAccrue, {shared, shared});
  ASSERT_EQ(compile(root), kOk);
  // The or is computed once: 15 0 keeps its result in slot 0, and 16 0 uses it for the second
  // link.
  EXPECT_EQ(listing(*program), "13 0 32768 13 1 32768 6 2 32768 15 0 16384 16 0 16384 10 2 32768 0 [Stem:a][Stem:b]");
  const ScoreLayout& layout = program->score->layout;
  // Offsets in bytes: two plain leaves take 40 to 48, there are no graded ones, and one slot takes
  // 48 to 50. The 19 code words of two bytes each then end at 88.
  EXPECT_THAT((std::array{layout.plain_table, layout.graded_table, layout.slots, layout.code, layout.total}),
              ElementsAre(40, 48, 48, 50, 88));

  // With a number of its own the shared node becomes a nested program, held as a graded leaf. Both
  // links refer to that leaf, and no slot is needed.
  ASSERT_EQ(TopSetInt(gsv, shared, TopicAttr::kIid, 9), kOk);
  ASSERT_EQ(compile(root), kOk);
  EXPECT_EQ(listing(*program),
            "14 0 16384 14 0 16384 10 2 32768 0 [13 0 32768 13 1 32768 6 2 32768 0 [Stem:a][Stem:b]]");
  EXPECT_EQ(program->score->graded[0]->iid, 9);
}

TEST_F(ProgramTest, RequiredTermsAreTheGroupsOfAConjunction) {
  // The alternatives a and b form group 0 and c forms group 1, while the negated d is not
  // required. In the next query the Sum demands neither of its operands, so just c is left. In the
  // third, an or with a negated side and an or of unknown topics add no group.
  EXPECT_EQ(required("(a or b) and c and not d"), "2 groups 0:0 0:1 1:2");
  EXPECT_EQ(required("<Sum>(a, b) and c"), "1 groups 0:2");
  EXPECT_EQ(required("(a or not b) and ((c, <Many> d) and e) and ({x} or {y})"), "2 groups 0:2 0:g0 1:3");
  EXPECT_EQ(required("a or b"), "0 groups");
}

TEST_F(ProgramTest, AContextAsksForTheOperandsOrForEveryNode) {
  EvalContext operands{.mode = EvalMode::kDeliverOperands};
  ASSERT_EQ(compile(parse("a or b"), &operands), kOk);
  EXPECT_EQ(listing(*program), "13 0 32768 13 1 32768 17 2 32768 0 [Stem:a][Stem:b]");
  EXPECT_EQ(operands.operand_count, 2);
  // The first compile fixed the operand count of this context at two, so a query with three
  // operands does not fit it.
  EXPECT_EQ(compile(parse("a or b or c"), &operands), kFailed);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kProgramOperandsDiffer));

  EvalContext nodes{.mode = EvalMode::kKeepNodes};
  ASSERT_EQ(TopTempNew(gsv, &nodes.cells, nullptr, 2), kOk);
  ASSERT_EQ(compile(parse("a or b or c"), &nodes), kOk);
  const TopicId root = parse("c and d");
  ASSERT_EQ(compile(root, &nodes), kOk);
  EXPECT_EQ(listing(*program), "13 0 32768 13 1 32768 4 2 32768 15 0 32768 0 0 0 0 [Stem:c][Stem:d]");
  // The table was filled while compiling and outlives the program, so it is freed by the test.
  // Parsing d again gives the node already used under root, because equal words are shared, and so
  // its cell can be looked up.
  EXPECT_EQ(TopTempGet(gsv, nodes.cells, root), 0x6000U);
  EXPECT_EQ(TopTempGet(gsv, nodes.cells, parse("d")), 0x8001U);
  TopTempFree(gsv, nodes.cells);
}

TEST_F(ProgramTest, WhatAProgramCannotHoldIsRefused) {
  const auto expect_refusal = [&](TopicId topic, MessageCode code) {
    EXPECT_NE(compile(topic), kOk);
    EXPECT_THAT(state.take_codes(), ElementsAre(code));
  };
  expect_refusal(parse("(a or not b) <Near> c"), msg::kQueryMisplacedNot);
  expect_refusal(parse("a <Near/65537> b"), msg::kProximityTooFar);
  // Past nine parts the spellings of a word with optional hyphens are too many, also within a phrase.
  expect_refusal(parse("<Wildcard>`a[-]b[-]c[-]d[-]e[-]f[-]g[-]h[-]i[-]j`"), msg::kProgramTooManySpellings);
  expect_refusal(parse("x <Wildcard>`a[-]b[-]c[-]d[-]e[-]f[-]g[-]h[-]i[-]j`"), msg::kProgramTooManySpellings);

  const TopicId word = parse("a");
  const TopicId widest = over(Operator::kOr, std::vector(kMaxScoreStack, word));
  // The widest node just fits, and one word more beside it is refused.
  EXPECT_EQ(compile(widest), kOk);
  expect_refusal(over(Operator::kOr, {widest, word}), msg::kProgramStackTooDeep);
  // The operands need three code words each, 15999 in all, so this has to be refused for its size.
  expect_refusal(over(Operator::kOr, std::vector(5333, word)), msg::kProgramTooLarge);

  // Fifteen rounds of doubling give 2 to the 15th, or 32768, paths to one word from just fifteen
  // added nodes. The tree written out in full is what breaks the limit.
  TopicId doubled = word;
  for (int level = 0; level < 15; ++level)
    doubled = over(Operator::kAny, {doubled, doubled});
  expect_refusal(doubled, msg::kProximityTooLarge);

  std::vector<TopicId> long_words;
  // The leading number makes the words differ, so none is shared. There are few nodes, but their
  // texts come to 68200 characters.
  for (int i = 0; i < 270; ++i)
    long_words.push_back(parse(std::to_string(i) + std::string(250, 'w')));
  expect_refusal(over(Operator::kAny, long_words), msg::kProximityTooLarge);
}

TEST_F(ProgramTest, RunningOutOfMemoryLeaksNothing) {
  const TopicId topic = parse("(a or <Many> b) and t = x and c d <In> z");
  ASSERT_EQ(compile(topic), kOk);
  // Lets the allocations fail one after another. A run that still succeeds must give the same
  // program as the undisturbed one, and other is freed after success and failure alike.
  FailEachAllocation(state, [&](const ScopedFault&) {
    EvalProgram* other = nullptr;
    if (EvprogNew(gsv, &other, topic) == kOk) {
      EXPECT_EQ(listing(*other), listing(*program));
    }
    EvprogFree(gsv, other);
  });
}

}  // namespace
}  // namespace zum::test
