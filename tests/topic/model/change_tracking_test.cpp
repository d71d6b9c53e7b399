/*
 * Changes topics in a set that poses as a stored system or user set and checks the numbers, stamps
 * and change classes that result. System revisions count upwards from zero and user revisions
 * downwards, so the sign of a stamp tells who changed a node last. A change to a node also revises
 * the nodes above it. The last tests cover a set that is left as an overlay, which gets flags
 * instead of numbers, and the numbering of a whole set in one go.
 */
#include "topic/model/change_tracking.h"

#include "support/topic_fixture.h"
#include "topic/model/attributes.h"
#include "topic/model/errors.h"

namespace zum::test {
namespace {

using enum Operator;

/// The tracker goes by a set's kind and flags alone, so the overlay can stand in for any set.
class Tracking : public TopicTest {
 protected:
  // Runs before the destructor of the base fixture, which thus finds the set with its own kind
  // again.
  ~Tracking() override { set->kind = TopicSetKind::kOverlay; }

  // Replaces the flags as a whole, so a caller must name each flag it wants to keep.
  void act_as_stored(TopicSetFlags flags) {
    set->kind = TopicSetKind::kStored;
    set->flags = flags;
  }
  // Stamps are 16 bits wide; the cast brings back the sign, so that 0xFFFF reads as -1.
  int get(TopicId id, TopicAttr attribute) { return static_cast<std::int16_t>(TopAttr(gsv, id, attribute)); }
  std::pair<int, int> stamps(TopicId id) { return {get(id, TopicAttr::kStamp), get(id, TopicAttr::kStamp2)}; }
  void set_stamp(TopicId id, int stamp) {
    EXPECT_EQ(TopSetInt(gsv, id, TopicAttr::kStamp, static_cast<std::uint32_t>(stamp)), kOk);
  }

  TopicSet* set = TopDefaultSet(gsv);
};

TEST_F(Tracking, ASystemChangeRevisesEachAncestorOnce) {
  act_as_stored(TopicSetFlag::kSystem | TopicSetFlag::kTracked);
  TopicId leaf = kNoTopic;
  ASSERT_EQ(TopNew(gsv, set, &leaf, "a", kWord), kOk);
  EXPECT_EQ(TopChangeClass(gsv, leaf), ChangeClass::kSystemOriginal);
  const TopicId phrase = node(kPhrase, {leaf});
  // The root stands above the leaf twice, directly and through the phrase, so a walk that counted
  // paths would revise it twice.
  const TopicId root = node(kAnd, {phrase, leaf});
  EXPECT_EQ(get(leaf, TopicAttr::kIid), 1);
  EXPECT_EQ(get(phrase, TopicAttr::kIid), 2);
  EXPECT_EQ(get(root, TopicAttr::kIid), 0);

  // Close to the top of the 16-bit range: the next revision restarts at 101 instead of running
  // into the negative user stamps.
  set_stamp(phrase, 32752);
  ASSERT_EQ(TopSetText(gsv, leaf, "b"), kOk);
  // Setting the text it already has is no change; otherwise the leaf would be at 3 and the phrase
  // at 102.
  ASSERT_EQ(TopSetText(gsv, leaf, "b"), kOk);
  EXPECT_EQ(stamps(leaf), std::pair(2, 0));
  EXPECT_EQ(stamps(phrase), std::pair(101, 0));
  EXPECT_EQ(stamps(root), std::pair(4, 0));
  EXPECT_EQ(TopChangeClass(gsv, root), ChangeClass::kSystemRevised);

  // In a system set a negative stamp cannot be counted on, so the change is refused.
  set_stamp(leaf, -1);
  EXPECT_EQ(TopSetText(gsv, leaf, "c"), msg::kTopicStampNegative);
}

TEST_F(Tracking, AUserChangeRemembersTheSystemRevision) {
  act_as_stored(TopicSetFlag::kSystem | TopicSetFlag::kTracked);
  const TopicId leaf = word("a");
  const TopicId root = node(kAnd, {leaf});
  set_stamp(leaf, 7);

  act_as_stored(TopicSetFlag::kUser | TopicSetFlag::kTracked);
  ASSERT_EQ(TopSetText(gsv, leaf, "b"), kOk);
  // The first user change starts at -1 and moves the system stamp 7 to the second place, from
  // which the class kUserDerived follows.
  EXPECT_EQ(stamps(leaf), std::pair(-1, 7));
  EXPECT_EQ(get(leaf, TopicAttr::kIid), 1);
  EXPECT_EQ(TopChangeClass(gsv, leaf), ChangeClass::kUserDerived);
  EXPECT_EQ(TopChangeClass(gsv, root), ChangeClass::kChangedBelow);

  // The mirror image of the system limit: counting down, the stamp restarts at -101.
  set_stamp(root, -32753);
  ASSERT_EQ(TopSetText(gsv, leaf, "c"), kOk);
  EXPECT_EQ(stamps(root), std::pair(-101, 0));
  set->flags.set(TopicSetFlag::kRebuilding);
  ASSERT_EQ(TopSetText(gsv, leaf, "d"), kOk);
  ASSERT_EQ(TopRename(gsv, leaf, "mine"), kOk);
  // Three changes have followed the stamp -1, yet it is only at -2: those made under kRebuilding
  // are not counted.
  EXPECT_EQ(stamps(leaf), std::pair(-2, -1));
  EXPECT_EQ(TopChangeClass(gsv, leaf), ChangeClass::kUserOwn);
  // Without a set given, the mark still lands on the leaf, and no other flag comes with it.
  EXPECT_EQ(TopNoteChange(gsv, nullptr, leaf, TopicChange::kMarked), kOk);
  EXPECT_EQ(TopFlagsOf(gsv, leaf), NodeFlags(NodeFlag::kMarked));
}

TEST_F(Tracking, AnOverlayFlagsChangesAndLeavesNumbersToItsCommit) {
  const TopicId leaf = word("a");
  EXPECT_EQ(TopFlagsOf(gsv, leaf), NodeFlags(NodeFlag::kChanged));
  EXPECT_EQ(get(leaf, TopicAttr::kIid), 0);
}

TEST_F(Tracking, NumbersWhatTheNamedRootsReach) {
  // Without kTracked the new nodes get no numbers of their own, which leaves the work to
  // TopNumberSet.
  act_as_stored(TopicSetFlag::kSystem | TopicSetFlag::kWritable);
  const TopicId shared = word("a");
  const TopicId never = word("b");
  const TopicId stray = word("c");
  const TopicId phrase = node(kPhrase, {shared, never}, "second");
  const TopicId always = node(kOr, {shared}, "first");
  ASSERT_EQ(TopSetInt(gsv, never, TopicAttr::kFlags, ToNumber(NodeFlag::kNeverNumbered)), kOk);
  ASSERT_EQ(TopSetInt(gsv, always, TopicAttr::kFlags, ToNumber(NodeFlag::kAlwaysNumbered)), kOk);
  EXPECT_EQ(TopChangeClass(gsv, phrase), ChangeClass::kUntracked);

  // Numbers follow 50, the magnitude of the argument. The tree of "first" comes before that of
  // "second", though it was made later: always is 51, shared 52 and phrase 53. The shared leaf is
  // numbered once, never gets a stamp but no number, and stray, which no named root reaches, gets
  // neither.
  ASSERT_EQ(TopNumberSet(gsv, set, -50), kOk);
  for (const auto& [id, iid] : {std::pair(always, 51), {shared, 52}, {phrase, 53}, {never, 0}, {stray, 0}}) {
    EXPECT_EQ(get(id, TopicAttr::kIid), iid);
    EXPECT_EQ(get(id, TopicAttr::kStamp), id == stray ? 0 : 1);
  }
  std::uint32_t highest = 0;
  ASSERT_EQ(TopGetInfo(gsv, set, TopicSetInfo::kMaxIid, &highest), kOk);
  EXPECT_EQ(highest, 53U);

  node(kPhrase, {}, "third");
  EXPECT_EQ(TopNumberSet(gsv, set, 65534), kFailed);
  EXPECT_TRUE(state.reported(msg::kTopicIidsUsedUp));
}

}  // namespace
}  // namespace zum::test
