/*
 * Edits topic sets through an overlay and checks what reaches the stored base, and when. Edits
 * made under the overlay's own ids stay there until EdtCommit moves them to the base; lookups in
 * the base, a.std and a.sbk are the witnesses. The fixture's base holds Pets, with Dogs below it,
 * and Fish, so that renames, deletions and new links have inherited rows to work on. Later tests
 * bring in a stop request, failed allocations and failed writes, and look at the indexes, the
 * result and the files afterwards.
 */
#include "topic/sets/overlay.h"

#include "messages/topics.h"
#include "support/faults.h"
#include "support/topic_set_fixture.h"
#include "topic/model/shared_leaves.h"
#include "topic/sets/common_driver.h"

namespace zum {
namespace {

using enum TopicSetFlag;

class Overlays : public test::TopicSetTest {
 protected:
  // GoogleTest builds a new fixture for each test, so every test begins with a fresh set. Tests
  // that call close_all() open the file again instead of using this pointer.
  TopicSet* base = filled(open("a.std", kNewSystem), "Pets <Or>\n* Dogs <Or>\n** 'dog'\nFish <Or>\n* 'cod'\n");
};

TEST_F(Overlays, ChangesReachTheBaseOnlyByACommit) {
  TopicSet* set = overlay(base);
  const TopicId dogs = find(set, "dogs");
  // An inherited node keeps its row in the overlay; only the set part of the id differs.
  EXPECT_EQ(dogs, set->topic_base | TopicRow(find(base, "dogs")));
  const TopicId pup = add(set, "pup", Operator::kWord, dogs);
  ASSERT_EQ(TopRename(gsv, dogs, "Hounds"), kOk);
  // New rows follow those of the base: the first one equals the base's row count, which has not
  // grown yet.
  EXPECT_EQ(TopicRow(pup), info(base, TopicSetInfo::kNodeRows));
  EXPECT_EQ(find(set, "Dogs"), kNoTopic);
  // A change below a node marks the node too, so Pets counts as changed although only Dogs was
  // edited.
  EXPECT_TRUE(EdtIsChanged(gsv, find(set, "Pets")));
  EXPECT_FALSE(EdtIsChanged(gsv, find(set, "Fish")));
  EXPECT_EQ(tree(find(base, "Dogs")), "<Or>(<Stem>dog)");

  ASSERT_EQ(EdtCommit(gsv, set), kOk) << state.text();
  EXPECT_EQ(tree(find(base, "Hounds")), "<Or>(<Stem>dog, <Word>pup)");
  EXPECT_FALSE(EdtIsChanged(gsv, dogs));
  EXPECT_EQ(TopAttr(gsv, pup, TopicAttr::kIid), 3U);
  EXPECT_EQ(info(base, TopicSetInfo::kMaxIid), 3U);
  // The commit also leaves an outline in a.sbk, already under the new name.
  EXPECT_THAT(dir.read("a.sbk"), testing::HasSubstr("* Hounds <Or>"));
}

TEST_F(Overlays, AReadOnlyBaseTakesNoCommit) {
  close_all();
  const std::string before = dir.read("a.std");
  TopicSet* set = overlay(open("a.std", kSystem));
  add(set, "New", Operator::kOr);
  // An overlay can be opened on a read-only base; the refusal comes at the commit.
  EXPECT_EQ(EdtCommit(gsv, set), msg::kOverlayBaseNotWritable);
  close_all();
  EXPECT_EQ(dir.read("a.std"), before);
}

TEST_F(Overlays, ProtectedNodesCanBeUsedButNotChanged) {
  TopicSet* set = overlay(base, kSystem | kTracked | kProtected);
  const TopicId dogs = find(set, "Dogs");
  const TopicId mine = add(set, "Mine", Operator::kAnd);
  ASSERT_EQ(TopLink(gsv, nullptr, mine, dogs), kOk) << state.text();

  // The new parent has copied the node into the overlay; its numbers stay the base's all the same.
  const std::uint32_t op = TopAttr(gsv, dogs, TopicAttr::kOp);
  // The driver is called directly here and below, because the protection has to hold beneath the
  // Top functions as well.
  EXPECT_NE(set->driver.SetInt(gsv, set, dogs, TopicAttr::kOp, op + 1), kOk);
  EXPECT_EQ(TopAttr(gsv, dogs, TopicAttr::kOp), op);
  EXPECT_NE(TopRename(gsv, dogs, "Hounds"), kOk);
  EXPECT_NE(TopDelete(gsv, dogs, true), kOk);
  EXPECT_NE(set->driver.RemoveTopic(gsv, set, dogs, true), kOk);
  // Taking the leaf away from Dogs would change the protected parent, so this is refused too.
  EXPECT_NE(set->driver.Unlink(gsv, set, TopNthChild(gsv, dogs, 0)), kOk);
  EXPECT_THAT(state.take_codes(), testing::Each(msg::kTopicProtected));
  EXPECT_EQ(tree(mine), "<And>(Dogs)");

  EXPECT_EQ(TopDelete(gsv, mine, true), kOk) << state.text();
  // With Mine gone, Pets is the only parent left.
  EXPECT_EQ(TopParentCount(gsv, dogs), 1U);
  EXPECT_EQ(tree(dogs), "<Or>(<Stem>dog)");
}

TEST_F(Overlays, ADeletedNodeKeepsNoStringAndTheIndexesStayRight) {
  TopicSet* set = overlay(base);
  const TopicId dogs = find(set, "Dogs");
  const std::uint32_t names = info(set, TopicSetInfo::kNameCount);
  const std::uint32_t texts = info(set, TopicSetInfo::kTextCount);
  ASSERT_EQ(TopRename(gsv, dogs, "Hounds"), kOk);
  ASSERT_EQ(TopSetString(gsv, dogs, TopicAttr::kAnnotation, "kept for a while"), kOk);
  ASSERT_EQ(TopDelete(gsv, dogs, true), kOk) << state.text();

  EXPECT_EQ(find(set, "Hounds"), kNoTopic);
  // Dogs leaves the name index under its new name. The text count stays, since neither the
  // annotation nor the loss of its parent affects the leaf 'dog'.
  EXPECT_EQ(info(set, TopicSetInfo::kNameCount), names - 1);
  EXPECT_EQ(info(set, TopicSetInfo::kTextCount), texts);
  for (const TopicAttr attribute : kTopicStringAttrs) {
    EXPECT_EQ(TopAttrStr(gsv, dogs, attribute), nullptr);
  }
  // TopNthChild yields a link, so the leaf is reached through the link's kChild.
  EXPECT_STREQ(
      TopAttrStr(gsv, TopAttr(gsv, TopNthChild(gsv, find(set, "Fish"), 0), TopicAttr::kChild), TopicAttr::kText),
      "cod");
  ASSERT_EQ(EdtCommit(gsv, set), kOk) << state.text();
  EXPECT_EQ(find(base, "Dogs"), kNoTopic);
  EXPECT_EQ(info(base, TopicSetInfo::kNameCount), names - 1);
  EXPECT_EQ(info(base, TopicSetInfo::kTextCount), texts);
}

TEST_F(Overlays, ANewLinkDoesNotInheritASecondWeight) {
  const LinkWeight weight{.weight = 50, .second = 9};
  const TopicId old_link = TopNthChild(gsv, find(base, "Fish"), 0);
  ASSERT_EQ(TopSetWeight(gsv, old_link, &weight), kOk);
  TopicSet* set = overlay(base);
  TopicId link = kNoTopic;
  ASSERT_EQ(TopUnlink(gsv, TopNthChild(gsv, find(set, "Fish"), 0)), kOk);
  ASSERT_EQ(TopLink(gsv, &link, find(set, "Pets"), find(set, "Fish"), kLastPosition, &weight), kOk);
  // The test depends on this: the new link takes the row that the unlinked one freed, where an old
  // second weight could show through.
  ASSERT_EQ(TopicRow(link), TopicRow(old_link));
  ASSERT_EQ(EdtCommit(gsv, set), kOk);
  // One sum checks both sets: neither the 9 stored in the base's old link nor the 9 handed to
  // TopLink may remain.
  EXPECT_EQ(TopAttr(gsv, link, TopicAttr::kWeight2) + TopAttr(gsv, old_link, TopicAttr::kWeight2), 0U);
}

TEST_F(Overlays, AStopRequestDoesNotSpoilTheIndex) {
  TopicSet* set = scratch();
  gsv->YieldFnc = [](void*, int) -> std::int16_t { return 1; };
  // The names arrive in descending order while the callback keeps asking to stop.
  for (const char* name : {"c", "b", "a"})
    add(set, name, Operator::kOr);
  EXPECT_EQ(TopDelete(gsv, find(set, "a"), true), kOk);
  gsv->YieldFnc = nullptr;
  EXPECT_EQ(info(set, TopicSetInfo::kNameCount), 2U);
  EXPECT_NE(find(set, "c"), kNoTopic);
}

TEST_F(Overlays, RunningOutOfMemoryIsAnErrorAndLeaksNothing) {
  // Returns false at the first call that fails, but closes the overlay in either case once it was
  // opened, so that a failed run leaves nothing behind by itself.
  const auto edit = [&] {
    TopicSet* set = nullptr;
    if (EdtOpen(gsv, &set, base, kSystem | kTracked) != kOk) return false;
    TopicId top = kNoTopic;
    TopicId leaf = kNoTopic;
    const bool done = TopNew(gsv, set, &top, "Top", Operator::kAnd) == kOk &&
                      TvalFindWord(gsv, set, &leaf, nullptr, "eel", Operator::kWord, 0) == kOk &&
                      TopLink(gsv, nullptr, top, leaf) == kOk && TopRename(gsv, top, "Apex") == kOk &&
                      TopDelete(gsv, top, true) == kOk;
    EdtClose(gsv, set);
    return done;
  };
  // Without a fault the sequence succeeds, so a later false can be put down to the failed
  // allocation.
  ASSERT_TRUE(edit());
  // A run may survive a failed allocation, but it may fail only if one was struck.
  test::FailEachAllocation(state, [&](const test::ScopedFault& fault) { EXPECT_TRUE(edit() || fault.struck()); });
}

TEST_F(Overlays, ACommitThatCannotWriteSaysSo) {
  close_all();
  const std::string before = dir.read("a.std");
  // Fails the first write or rename, then the second, and so on, until the commit finishes before
  // the nth is reached.
  for (int nth = 1;; ++nth) {
    dir.write("a.std", before);
    dir.write("a.sbk", "old");
    TopicSet* stored = nullptr;
    TopicSet* set = nullptr;
    ASSERT_EQ(TdbOpen(gsv, &stored, (dir / "a.std").c_str(), kEditSystem, true), kOk);
    ASSERT_EQ(EdtOpen(gsv, &set, stored, kSystem | kTracked), kOk);
    add(set, "eel", Operator::kWord, find(set, "Fish"));

    // Set up only after the files are opened and edited, so that nth counts from the start of the
    // commit.
    const test::ScopedFault fault({test::Operation::kWrite, test::Operation::kRename}, nth);
    const StatusCode status = EdtCommit(gsv, set);
    // Read before the sets are closed, so that only operations of the commit count.
    const bool struck = fault.struck();
    EXPECT_EQ(status != kOk, struck) << nth;
    // The old a.sbk is replaced exactly when the commit succeeds.
    EXPECT_EQ(dir.read("a.sbk") == "old", struck) << nth;
    EdtClose(gsv, set);
    TdbClose(gsv, stored);
    if (!struck) break;
  }
}

}  // namespace
}  // namespace zum
