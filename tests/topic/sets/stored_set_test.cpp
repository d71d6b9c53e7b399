/*
 * Checks how a topic set behaves in its file: its kind and stamps, the reuse and the limits of its
 * rows, the sweep on opening for update, and its answer to damage. Several tests run the same
 * steps on an overlay or a scratch set, so that those keep the same rules. Damage is made by
 * writing reference fields with TopSetInt, after which calls have to fail with a message or at
 * least come to an end.
 */
#include "topic/sets/stored_set.h"

#include <random>

#include "messages/topics.h"
#include "support/topic_set_fixture.h"
#include "topic/outline/writer.h"

namespace zum {
namespace {

using testing::ElementsAre;
using enum TopicSetFlag;
using StoredSets = test::TopicSetTest;

TEST_F(StoredSets, AFileKeepsItsKindAndStamps) {
  TopicSet* set = open("a.std", kNewSystem);
  // A new file already has row 0 in both tables. It is no topic or link of the outline; the free
  // lists start from it, as ADamagedFreeListOverwritesNothing shows.
  EXPECT_EQ(info(set, TopicSetInfo::kNodeRows), 1U);
  EXPECT_EQ(info(set, TopicSetInfo::kLinkRows), 1U);
  // The value has its top bit set, so it survives reopening only if all 32 bits are kept and read
  // as unsigned.
  ASSERT_EQ(TopSetInfo(gsv, set, TopicSetInfo::kMajorStamp, 0xF0000001), kOk);
  open("b.utd", kUser | kCreate);
  close_all();

  EXPECT_EQ(TdbOpen(gsv, &set, (dir / "a.std").c_str(), kUser, true), kFailed);
  EXPECT_EQ(TdbOpen(gsv, &set, (dir / "b.utd").c_str(), kSystem, false), kFailed);
  // The first call, with true as its last argument, leaves its reason and a second message; the
  // other leaves the reason alone.
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kNotUserTopicSet, msg::kTopicSetNotOpened, msg::kNotSystemTopicSet));
  EXPECT_EQ(TdbOpen(gsv, &set, dir.write("c.std", "no database").c_str(), kSystem, false), kFailed);
  EXPECT_EQ(info(open("a.std", kSystem), TopicSetInfo::kMajorStamp), 0xF0000001);
}

TEST_F(StoredSets, AReusedRowShowsNothingOfItsLastNode) {
  const char* outline = "A <Or>\n/author = me\nB <Or>\n/author = you\n";
  for (TopicSet* set :
       {filled(open("a.std", kNewSystem), outline), overlay(filled(open("b.std", kNewSystem), outline))}) {
    const TopicId a = find(set, "a");
    const TopicId b = find(set, "b");
    ASSERT_EQ(TopDelete(gsv, a, true), kOk);
    ASSERT_EQ(TopDelete(gsv, b, true), kOk);
    // Freed rows come back last in, first out: b was deleted after a, so its row is used first.
    EXPECT_EQ(add(set, nullptr, Operator::kAnd), b);
    EXPECT_EQ(add(set, nullptr, Operator::kAnd), a);
    EXPECT_EQ(string_of(a, TopicAttr::kAuthor) + string_of(a, TopicAttr::kName), "");
    EXPECT_EQ(info(set, TopicSetInfo::kNameCount), 0U);
  }
}

TEST_F(StoredSets, OpeningForUpdateSweepsWhatNoNameReaches) {
  // Five nodes: the unnamed <And>, the unnamed <Or> with its leaf 'lost', and Kept with its leaf
  // 'dog'.
  TopicSet* set = filled(open("a.std", kNewSystem), "<And>\n* <Or>\n** 'lost'\n* Kept <Or>\n** 'dog'\n");
  const auto nodes = [&] {
    int count = 0;
    // The comma expression counts the node and returns kOk, which lets the walk go on.
    EXPECT_EQ(TopForEach(gsv, set, TopicSetInfo::kNodeRows, [&](TopicId) { return ++count, kOk; }), kOk);
    return count;
  };
  close_all();
  set = open("a.std", kSystem);
  // Opening without update keeps the unreachable nodes.
  EXPECT_EQ(nodes(), 5);
  close_all();
  set = open("a.std", kEditSystem);
  // Only Kept and its leaf can be reached from a name; the other three are gone, and with them
  // Kept's parent.
  EXPECT_EQ(nodes(), 2);
  EXPECT_EQ(tree(find(set, "kept")), "<Or>(<Stem>dog)");
  EXPECT_EQ(TopParentCount(gsv, find(set, "kept")), 0U);
}

TEST_F(StoredSets, RowsRunOutWithAnError) {
  for (TopicSet* set : {open("a.std", kNewSystem), scratch()}) {
    TopicId id = kNoTopic;
    StatusCode status = kOk;
    // The driver adds bare rows, so the table fills without names or links.
    while ((status = set->driver.NewTopic(gsv, set, &id)) == kOk) {
    }
    EXPECT_EQ(status, msg::kTooManyTopics);
    // The failing call also resets the id, which held the last good row until then.
    EXPECT_EQ(id, kNoTopic);
    while ((status = set->driver.NewLink(gsv, set, &id)) == kOk) {
    }
    EXPECT_EQ(status, msg::kTooManyTopicLinks);
    // The limit is met exactly, with row 0 included in the count.
    EXPECT_EQ(info(set, TopicSetInfo::kNodeRows), kMaxNodeRows);
    EXPECT_EQ(info(set, TopicSetInfo::kLinkRows), kMaxLinkRows);
  }
}

TEST_F(StoredSets, DamagedChainsAreReportedAndLeftAlone) {
  TopicSet* set = filled(open("a.std", kNewSystem), "A\n* 'one'\n* 'two'\n");
  const TopicId first = TopNthChild(gsv, find(set, "A"), 0);
  const TopicId second = TopNthChild(gsv, find(set, "A"), 1);
  // The leaf 'two' now claims to have no parent, so the second link cannot be found in its chain
  // of parents.
  ASSERT_EQ(TopSetInt(gsv, TopAttr(gsv, second, TopicAttr::kChild), TopicAttr::kFirstParent, 0), kOk);
  EXPECT_EQ(set->driver.Unlink(gsv, set, second), msg::kParentChainBroken);
  // The chains are checked before anything is changed, so both children are still there.
  EXPECT_EQ(tree(find(set, "A")), "<Accrue>(<Stem>one, <Stem>two)");

  // The first link now follows itself, and a walk along A's children would never reach the second
  // one.
  ASSERT_EQ(TopSetInt(gsv, first, TopicAttr::kNextOfParent, first), kOk);
  // The parent chain is still broken from before, so this code shows that the children's chain is
  // checked first.
  EXPECT_EQ(set->driver.Unlink(gsv, set, second), msg::kChildChainBroken);
}

TEST_F(StoredSets, ASetWithoutAFileIsEmptyAndTakesNothing) {
  TopicSet* set = open(nullptr, kUser | kWritable);
  std::uint32_t result = 0;
  // Unlike a new file, such a set does not even have row 0.
  EXPECT_EQ(info(set, TopicSetInfo::kNodeRows) + info(set, TopicSetInfo::kNameCount), 0U);
  EXPECT_EQ(TopLookup(gsv, set, TopicLookup::kIdOfName, "a", &result), kTopicNotFound);
  EXPECT_EQ(TopLookupText(gsv, set, "a", &result), kTopicNotFound);
  EXPECT_THAT(state.take_codes(), ElementsAre());
  // An empty key is an error of the caller and is reported, while a name that is merely absent
  // leaves no message.
  EXPECT_EQ(TopLookup(gsv, set, TopicLookup::kIdOfName, "", &result), msg::kTopicKeyEmpty);
  EXPECT_NE(TopNew(gsv, set, &result, "a", Operator::kOr), kOk);
  EXPECT_TRUE(state.reported(msg::kTopicSetHasNoFile));
}

TEST_F(StoredSets, ADamagedFreeListOverwritesNothing) {
  TopicSet* base = filled(open("a.std", kNewSystem), "A\n* 'one'\nB <Or>\n* 'two'\n");
  // The free list of nodes starts at row 0's kFirstParent and that of links at its kNextOfChild.
  // Both now point at rows in use, which a careless allocation would overwrite.
  ASSERT_EQ(TopSetInt(gsv, base->topic_base, TopicAttr::kFirstParent, find(base, "A")), kOk);
  ASSERT_EQ(TopSetInt(gsv, base->link_base, TopicAttr::kNextOfChild, TopNthChild(gsv, find(base, "A"), 0)), kOk);
  // The overlay comes first and meets the same damaged heads through its base.
  for (TopicSet* set : {overlay(base), base}) {
    TopicId id = kNoTopic;
    EXPECT_NE(TopNew(gsv, set, &id, nullptr, Operator::kAnd), kOk);
    EXPECT_NE(TopLink(gsv, nullptr, find(set, "B"), find(set, "A")), kOk);
    EXPECT_THAT(state.take_codes(), ElementsAre(msg::kTopicReadFailed, msg::kTopicReadFailed));
    EXPECT_EQ(tree(find(set, "A")), "<Accrue>(<Stem>one)");
  }
}

TEST_F(StoredSets, NoDamagedReferenceCrashesOrHangs) {
  using enum TopicAttr;
  filled(open("a.std", kNewSystem), "A\n* B <Or>\n** 'x'\n** <And>\n*** 'x'\n*** 'y'\n* 'y'\n<Or>\n* B\n");
  close_all();
  const std::string sound = dir.read("a.std");
  constexpr TopicAttr kDamaged[] = {kOp,     kFlags, kFirstChild,  kFirstParent,  kNameIndex,
                                    kParent, kChild, kNextOfChild, kNextOfParent, kTextIndex};
  // The fixed seed gives the same damage in every execution, so a failing run can be repeated.
  std::mt19937 random(5);
  for (int run = 0; run < 60; ++run) {
    dir.write("a.std", sound);
    TopicSet* base = open("a.std", kEditSystem);
    const TopicAttr attribute = kDamaged[random() % std::size(kDamaged)];
    // Row 0 is included, which damages the heads of the free lists too.
    const auto row = static_cast<std::uint32_t>(random() % 6);
    // Three values in four are below 8 and so tend to name a row that exists; the others range up
    // to 0xFFFF and mostly point outside.
    const auto value = static_cast<std::uint32_t>(random() % 4 == 0 ? random() % 0x10000 : random() % 8);
    (void)TopSetInt(gsv, base->topic_base | row, attribute, value);

    // Printing, reading, deleting and committing may each fail here. Their results are ignored, as
    // only a crash or a hang counts.
    TopicSet* set = overlay(base);
    (void)TopPrint(gsv, set, kNoTopic, [](std::string_view) { return kOk; });
    (void)read(set, "B <And>\n* 'y'\n* 'z'\n");
    if (const TopicId top = find(set, "A"); top != kNoTopic) TopDelete(gsv, top, true);
    (void)EdtCommit(gsv, set);
    close_all();
    state.clear_messages();
  }
}

TEST_F(StoredSets, IndexModeLeavesTheIndexesAlone) {
  for (TopicSet* set : {open("a.std", kNewSystem), scratch()}) {
    const TopicId id = add(set, "A", Operator::kOr);
    // From here on string changes bypass the indexes: the new text is not counted, and the emptied
    // name still is.
    ASSERT_EQ(TopSetInfo(gsv, set, TopicSetInfo::kIndexMode, 1), kOk);
    ASSERT_EQ(TopSetString(gsv, id, TopicAttr::kText, "text"), kOk);
    ASSERT_EQ(TopSetString(gsv, id, TopicAttr::kName, ""), kOk);
    EXPECT_EQ(info(set, TopicSetInfo::kNameCount), 1U);
    EXPECT_EQ(info(set, TopicSetInfo::kTextCount), 0U);
  }
}

}  // namespace
}  // namespace zum
