/*
 * Edits topic trees through the public calls and checks the printed form of the tree, the status
 * returned and the number of nodes in use. Refused edits must leave the tree as it was. Leaves are
 * shared between parents, so the tests on holding, releasing and deleting watch that a leaf goes
 * neither too early nor twice. Names, field tests and zone lists have their own rules for matching
 * and printing.
 */
#include <set>

#include "support/topic_fixture.h"
#include "topic/model/attributes.h"
#include "topic/model/errors.h"
#include "topic/model/holders.h"

namespace zum::test {
namespace {

using enum Operator;
using Editing = TopicTest;

TEST_F(Editing, LinksGoWhereTheyAreAskedWithTheirWeights) {
  const TopicId root = node(kOr, {word("a"), word("b")});
  const LinkWeight weight = {.negate = true, .weight = 30};
  TopicId link = kNoTopic;
  // Position 1 puts c between a and b; the d linked in front afterwards moves it to position 2,
  // which is where its link is looked up below.
  ASSERT_EQ(TopLink(gsv, &link, root, word("c"), 1, &weight), kOk);
  ASSERT_EQ(TopLink(gsv, nullptr, root, word("d"), kFirstPosition), kOk);
  EXPECT_EQ(text(root), R"(("d" <Or> "a" <Or> (<Not> [0.30]"c") <Or> "b"))");
  EXPECT_EQ(TopNthChild(gsv, root, 2), link);
  // Four children have positions 0 to 3, so 4 finds nothing and is no error.
  EXPECT_EQ(TopNthChild(gsv, root, 4), kNoTopic);

  // A null weight takes away both the negation and the 0.30.
  EXPECT_EQ(TopSetWeight(gsv, link, nullptr), kOk);
  // -1 counts from the end and finds the link to b.
  EXPECT_EQ(TopUnlink(gsv, TopNthChild(gsv, root, -1)), kOk);
  EXPECT_EQ(text(root), R"(("d" <Or> "a" <Or> "c"))");
  EXPECT_FALSE(TopIsEmptyOp(gsv, root));
  EXPECT_TRUE(TopIsEmptyOp(gsv, node(kAccrue)));
}

TEST_F(Editing, RefusesTreesThatCannotBeEvaluated) {
  const TopicId any = node(kAny, {word("a")});
  const TopicId phrase = node(kPhrase, {any});
  const TopicId root = node(kAnd, {phrase});
  const std::string before = text(root);

  EXPECT_EQ(TopLinkChecked(gsv, nullptr, word("a"), word("b"), 0, nullptr, false), msg::kTopicIsLeaf);
  EXPECT_EQ(TopLink(gsv, nullptr, any, node(kParagraph)), msg::kTopicBadNesting);
  // A cycle is refused both when a node is linked to itself and, in the next call, when an
  // ancestor is put below its descendant.
  EXPECT_EQ(TopLink(gsv, nullptr, root, root), msg::kTopicCycle);
  EXPECT_EQ(TopLinkChecked(gsv, nullptr, any, root, 0, nullptr, false), msg::kTopicCycle);
  EXPECT_EQ(TopChange(gsv, any, kSentence, std::nullopt, true), msg::kTopicOperatorMisfit);
  EXPECT_EQ(TopChange(gsv, phrase, kWord, std::nullopt, true), msg::kTopicOperatorMisfit);
  EXPECT_EQ(TopSetText(gsv, root, "x"), msg::kTopicBadWord);
  // None of the refused calls may have left a half-made change behind.
  EXPECT_EQ(text(root), before);
  // An operator can be exchanged for one that fits the same children: kNear still takes the kAny.
  EXPECT_EQ(TopChange(gsv, phrase, kNear, 4, true), kOk);
  EXPECT_EQ(text(root), R"((<Near/4>(<Any>("a"))))");
}

TEST_F(Editing, ASetThatIsNotWritableStaysAsItIs) {
  const TopicId leaf = word("a");
  const TopicId root = node(kAnd, {leaf});
  const TopicId link = TopNthChild(gsv, root, 0);
  // Done after the nodes are made, since making them would be refused too.
  TopDefaultSet(gsv)->flags.clear(TopicSetFlag::kTracked);
  TopicId made = kNoTopic;
  // The list is complete before the loop starts, and its calls run from left to right. Most name
  // the same root, so one that went through would show in the text below.
  for (const StatusCode status :
       {TopNew(gsv, nullptr, &made, "n", kOr), TopDelete(gsv, root, true), TopLink(gsv, nullptr, root, leaf),
        TopUnlink(gsv, link), TopRename(gsv, root, "n"), TopChange(gsv, root, kOr, 1, false),
        TopSetText(gsv, leaf, "b"), TopSetWeight(gsv, link, nullptr)}) {
    EXPECT_EQ(status, msg::kTopicSetNotWritable);
  }
  EXPECT_EQ(text(root), R"(("a"))");
}

TEST_F(Editing, NamesAreUniqueAndWellFormed) {
  const TopicId alpha = node(kOr, {}, "Alpha");
  TopicId made = kNoTopic;
  EXPECT_EQ(TopNew(gsv, nullptr, &made, "ALPHA", kOr), msg::kTopicNameTaken);
  EXPECT_EQ(TopRename(gsv, node(kOr), "alpha"), msg::kTopicNameTaken);
  // A node may take its own name in another case; only another node's name is in the way.
  EXPECT_EQ(TopRename(gsv, alpha, "ALPHA"), kOk);
  state.clear_messages();
  // These two return plain kFailed and put the reason in a message, unlike the calls above, whose
  // status is the reason itself.
  EXPECT_EQ(TopRename(gsv, alpha, "a b"), kFailed);
  EXPECT_EQ(TopRename(gsv, alpha, "@a"), kFailed);
  EXPECT_THAT(state.take_codes(), ::testing::ElementsAre(msg::kTopicNameHasBlank, msg::kTopicBadName));

  node(kAnd, {alpha});
  const TopicId second_parent = node(kAnd, {alpha});
  // With two parents the node needs its name. Once one parent is deleted the other holds it alone,
  // and the name can go.
  EXPECT_EQ(TopRename(gsv, alpha, nullptr), msg::kTopicNameNeeded);
  EXPECT_EQ(TopDelete(gsv, second_parent, true), kOk);
  EXPECT_STREQ(TopName(gsv, alpha), "ALPHA");
  EXPECT_EQ(TopRename(gsv, alpha, nullptr), kOk);
}

TEST_F(Editing, LeavesAreSharedOnlyWhenAllOfThemMatches) {
  const auto variants = [&] {
    return std::vector{word("dog"),
                       word("Dog"),
                       word("DOG"),
                       word("dog", kStem),
                       word("dog", kWord, 3),
                       word("do"),
                       word("dogs"),
                       field("t", kEqual, "x y"),
                       field("t", kEqual, "X y"),
                       field("t", kLess, "x y")};
  };
  const std::vector<TopicId> made = variants();
  // Asking again must find the same leaves, and the count below shows that the ten differ: case,
  // operator, the number given and field comparison all tell leaves apart.
  EXPECT_EQ(variants(), made);
  EXPECT_EQ(nodes_in_use(), made.size());

  TopicId named = kNoTopic;
  TopicId found = kNoTopic;
  EXPECT_EQ(TvalFindWord(gsv, nullptr, &named, "pet", "cat", kWord, 0), kOk);
  // kAnyLeafName accepts a leaf under whatever name it has; a given name must match, though in any
  // case, and belong to the same word.
  EXPECT_EQ(TvalFindWord(gsv, nullptr, &found, kAnyLeafName, "cat", kWord, 0), kLeafExisted);
  EXPECT_EQ(found, named);
  EXPECT_EQ(TvalFindWord(gsv, nullptr, &found, "PET", "cat", kWord, 0), kLeafExisted);
  EXPECT_EQ(TvalFindWord(gsv, nullptr, &found, "pet", "cow", kWord, 0), msg::kTopicNameTaken);
  EXPECT_EQ(TvalFindWord(gsv, nullptr, &found, "other", "two words", kWord, 0), kFailed);
  EXPECT_EQ(nodes_in_use(), made.size() + 1);
  // An unnamed request does not share a leaf that has a name.
  EXPECT_NE(word("cat"), named);
}

TEST_F(Editing, AHeldLeafOutlivesOtherHoldersAndParents) {
  const TopicId dog = word("dog");
  ASSERT_EQ(TopHold(gsv, dog), kOk);
  // Looks up the same leaf again, so dog now has two holds.
  ASSERT_EQ(TopHold(gsv, word("dog")), kOk);
  // Frees the operator and cat with it, but dog stays because it is held.
  EXPECT_EQ(TopRelease(gsv, node(kAnd, {dog, word("cat")})), kOk);
  EXPECT_EQ(TopRelease(gsv, dog), kOk);
  // One hold is left after the release above, and that is enough to refuse deletion.
  EXPECT_EQ(TopDelete(gsv, dog, true), msg::kTopicInUse);
  EXPECT_EQ(text(dog), "\"dog\"");
  EXPECT_EQ(nodes_in_use(), 1U);

  EXPECT_EQ(TopRelease(gsv, dog), kOk);
  EXPECT_EQ(nodes_in_use(), 0U);
  // Releasing or deleting a leaf that is already gone is accepted and must not give its row back
  // again.
  EXPECT_EQ(TopRelease(gsv, dog), kOk);
  EXPECT_EQ(TopDelete(gsv, dog, true), kOk);
  const std::set<TopicId> rows = {word("a"), word("b"), word("c"), word("d")};
  EXPECT_EQ(rows.size(), 4U) << "a row freed twice would be given out twice";
}

TEST_F(Editing, UnnumberedFieldLeavesGoWithTheirParent) {
  const TopicId transient = field("$score", kGreater, "5");
  EXPECT_EQ(static_cast<std::uint16_t>(TopAttr(gsv, transient, TopicAttr::kIid)), kUnnumberedIid);
  const TopicId numbered = word("kept");
  ASSERT_EQ(TopSetInt(gsv, numbered, TopicAttr::kIid, 7), kOk);
  // The leaf a is linked twice but is one leaf, and must be freed once. The leaf with number 7
  // stays, though its parent goes; the field leaf, marked kUnnumberedIid, does not.
  EXPECT_EQ(TopDeleteUnused(gsv, node(kAnd, {transient, numbered, word("a"), word("a")})), kOk);
  EXPECT_EQ(nodes_in_use(), 1U);
  EXPECT_EQ(text(numbered), "\"kept\"");
}

TEST_F(Editing, FieldTestsAndZoneListsKeepTheirParts) {
  const TopicId id = field("title", kEqual, "hello world");
  // Parts passed as null or nullopt keep their value: first the text stays, then the comparison.
  EXPECT_EQ(TopFieldSet(gsv, id, "TITLE", kContains, nullptr), kOk);
  EXPECT_EQ(text(id), "(title <Contains> `hello world`)");
  EXPECT_EQ(TopFieldSet(gsv, id, "#rank", std::nullopt, "3"), kOk);
  EXPECT_EQ(text(id), "(#rank <Contains> 3)");
  EXPECT_EQ(static_cast<std::uint16_t>(TopAttr(gsv, id, TopicAttr::kIid)), kUnnumberedIid);
  // kAnd compares nothing, so it cannot be the operator of a field test.
  EXPECT_EQ(TopFieldSet(gsv, id, nullptr, kAnd, nullptr), kFailed);

  // Each item keeps its first word, so "b c" becomes b. A single zone prints without parentheses,
  // and a trailing comma leaves an empty second item.
  for (const auto& [given, list] : std::vector<std::pair<const char*, const char*>>{
           {" ( a , b c,d )", "(a, b, d)"}, {"(a)", "a"}, {"a", "a"}, {"(", ""}, {"a,", "(a, )"}}) {
    EXPECT_EQ(TopZoneListStr(TopZoneListParse(gsv, given)), list) << given;
  }
}

}  // namespace
}  // namespace zum::test
