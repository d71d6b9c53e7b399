/*
 * Opens the system set and the user set of one directory and checks what becomes of them as newer
 * system files appear. publish() writes a system set and closes it, outgrow_user_set() leaves the
 * user set a generation behind, and the next open_sets() has to carry the user's changes over.
 * Other tests cover failed openings, the naming of files, the stamps that tie an index to a set,
 * and a session that closes the sets.
 */
#include "topic/sets/knowledge_base.h"

#include <filesystem>

#include "messages/topics.h"
#include "storage/database/database.h"
#include "support/faults.h"
#include "support/topic_set_fixture.h"
#include "topic/sets/session.h"

namespace zum {
namespace {

using enum TopicSetRole;

class KnowledgeBase : public test::TopicSetTest {
 protected:
  KnowledgeBase() { std::filesystem::create_directories(dir / "kb/usrtop"); }

  void publish(const char* file, std::uint32_t major, const char* outline) {
    TopicSet* set = filled(open(file, kNewSystem), outline);
    ASSERT_EQ(TopSetInfo(gsv, set, TopicSetInfo::kMajorStamp, major), kOk);
    close_all();
  }

  // A user set with changes to the first generation, and a second generation that it does not know.
  void outgrow_user_set() {
    publish("kb/00000001.std", 1, "Pets <Or>\n* 'dog'\nFish <Or>\n* 'cod'\nTerm <Word>\n/wordtext = old\n");
    TopicSet* user = nullptr;
    ASSERT_EQ(TdbCreateUser(gsv, &user, open("kb/00000001.std", TopicSetFlag::kSystem), (dir / kUserFile).c_str()),
              kOk);
    ASSERT_EQ(TdbClose(gsv, user), kOk);
    close_all();

    ASSERT_EQ(open_sets(), kOk) << state.text();
    add(nullptr, "cat", Operator::kWord, find(nullptr, "Pets"));
    ASSERT_EQ(TopSetText(gsv, find(nullptr, "Term"), "mine"), kOk);
    ASSERT_EQ(TopLink(gsv, nullptr, add(nullptr, "Mine", Operator::kAnd), find(nullptr, "Fish")), kOk);
    ASSERT_EQ(EdtCommit(gsv, TopSetOfKind(gsv, kUserOverlay)), kOk) << state.text();
    ASSERT_EQ(TopCloseSets(gsv), kOk);
    publish("kb/00000002.std", 2, "Fish <Or>\n* 'eel'\nPets <Or>\n* 'dog'\nTerm <Word>\n/wordtext = new\n");
  }

  StatusCode open_sets() { return TopOpenSets(gsv, kb.c_str(), kb.c_str()); }
  std::string topics() {
    return tree(find(nullptr, "Pets")) + tree(find(nullptr, "Fish")) + tree(find(nullptr, "Mine")) +
           tree(find(nullptr, "Term"));
  }

  static constexpr char kUserFile[] = "kb/usrtop/kb.utd";
  // Topics that the user changed stand as the user left them, so Pets keeps dog and cat even when
  // a newer set has rat, and Term stays mine. Fish was only linked to, not changed, so it follows
  // the system from cod to eel.
  static constexpr char kMerged[] = "<Or>(<Stem>dog, <Word>cat)<Or>(<Stem>eel)<And>(Fish)<Word>mine";
  const std::string kb = dir / "kb";
};

TEST_F(KnowledgeBase, TheUsersChangesMoveOnToANewSystemSet) {
  outgrow_user_set();
  // A file named here is published at the end of its round, for the next one to open. The first
  // round therefore opens generation 2 and the second 00000003.std.
  for (const char* file : {"kb/00000003.std", "kb/00000004.std"}) {
    ASSERT_EQ(open_sets(), kOk) << state.text();
    EXPECT_TRUE(state.reported(msg::kUserTopicsRebuilt)) << state.text();
    EXPECT_EQ(topics(), kMerged);
    EXPECT_EQ(CurrentTopicState(gsv)->user_stamps, CurrentTopicState(gsv)->system_stamps);
    // The user's own topic must not end up among the system's.
    EXPECT_EQ(find(TopSetOfKind(gsv, kSystemOverlay), "Mine"), kNoTopic);
    ASSERT_EQ(TopCloseSets(gsv), kOk);

    // The next round has to make do without a backup.
    state.clear_messages();
    std::filesystem::remove(dir / "kb/usrtop/kb.ubk");
    publish(file, 3, "Pets <Or>\n* 'rat'\nFish <Or>\n* 'eel'\nTerm <Word>\n/wordtext = newer\n");
  }
}

TEST_F(KnowledgeBase, ATopicThatChangesAfterItsChildIsBackedUpToo) {
  outgrow_user_set();
  const char* const system_topics = "Life <Or>\n* Fish <Or>\n** 'eel'\nTerm <Word>\n/wordtext = new\n";
  publish("kb/00000003.std", 3, system_topics);
  ASSERT_EQ(open_sets(), kOk);
  add(nullptr, "ray", Operator::kWord, find(nullptr, "Fish"));
  // Life changes after its child Fish has changed. The system's own Life holds Fish alone, so Term
  // in the last check shows that this later link was carried over as well.
  ASSERT_EQ(TopLink(gsv, nullptr, find(nullptr, "Life"), find(nullptr, "Term")), kOk);
  ASSERT_EQ(EdtCommit(gsv, TopSetOfKind(gsv, kUserOverlay)), kOk);
  ASSERT_EQ(TopCloseSets(gsv), kOk);

  publish("kb/00000004.std", 4, system_topics);
  ASSERT_EQ(open_sets(), kOk);
  EXPECT_EQ(tree(find(nullptr, "Life")), "<Or>(Fish, Term)");
}

TEST_F(KnowledgeBase, ADamagedBackupLeavesTheUserSetAsItWas) {
  outgrow_user_set();
  dir.write("kb/usrtop/kb.ubk", "Pets <Or> <And> too many\n");
  ASSERT_EQ(open_sets(), kOk);
  EXPECT_TRUE(state.reported(msg::kTopicMajorStampDiffers));
  // The opening succeeds without the system set. Fish still shows cod, so the topics are those of
  // the user set from before generation 2.
  EXPECT_EQ(TopSetOfKind(gsv, kSystem), nullptr);
  EXPECT_EQ(topics(), "<Or>(<Stem>dog, <Word>cat)<Or>(<Stem>cod)<And>(Fish)<Word>mine");
  // These are the user set and the damaged backup; no half-made file may be left beside them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "kb/usrtop"), {}), 2);
}

TEST_F(KnowledgeBase, NoFailedWriteDuringARebuildLosesTheUsersChanges) {
  outgrow_user_set();
  const std::string old_file = dir.read(kUserFile);
  // Each pass lets a later write or rename fail, until a pass ends without reaching the fault.
  for (int nth = 1;; ++nth) {
    // Without this, a pass that follows a finished rebuild would have nothing left to rebuild.
    dir.write(kUserFile, old_file);
    {
      const test::ScopedFault fault({test::Operation::kWrite, test::Operation::kRename}, nth);
      (void)open_sets();
      // Closing is kept within the reach of the fault, while the opening after this block runs
      // without one and must recover everything.
      TopCloseSets(gsv);
      if (!fault.struck()) break;
    }
    ASSERT_EQ(open_sets(), kOk) << nth << state.text();
    ASSERT_EQ(topics(), kMerged) << nth;
    TopCloseSets(gsv);
  }
}

TEST_F(KnowledgeBase, AFailedOpenLeavesNothingOpen) {
  EXPECT_EQ(open_sets(), msg::kSystemTopicsNotOpened);
  publish("kb/00000001.std", 1, "Pets <Or>\n* 'dog'\n");
  // Now there is a system set but no user set, and the system set must not stay open by itself.
  EXPECT_EQ(open_sets(), msg::kUserTopicsNotOpened);
  EXPECT_EQ(TopSetOfKind(gsv, kSystem), nullptr);

  ASSERT_EQ(TopOpenSets(gsv, kb.c_str(), nullptr), kOk);
  // The first slot is free, so the failed openings above have kept none.
  EXPECT_EQ(TopSetOfKind(gsv, kSystem)->slot, kFirstTopicSlot);
  EXPECT_EQ(TopDefaultSet(gsv), TopSetOfKind(gsv, kUserOverlay));
  EXPECT_EQ(tree(find(nullptr, "Pets")), "<Or>(<Stem>dog)");
}

TEST_F(KnowledgeBase, FilesAreFoundAndNamed) {
  PathBuffer path;
  const std::string collection = dir / "coll";
  const TopicIndexCollection directory{TopicIndexCollection::kDirectory, collection};
  EXPECT_EQ(TopicSetRead(gsv, kb.c_str(), &path), kFailed);
  EXPECT_EQ(path.view(), kb + "/????????.std");
  EXPECT_EQ(TopIndexFileName(gsv, directory, kSystem, kb.c_str(), "part", &path, false), kFailed);

  // This file counts only as long as there is no numbered one. Among those the highest wins, 7
  // over 3, and the next name is one more, 8, with the gaps left unfilled.
  const std::string named = dir.write("kb/systop/kb.std", "");
  EXPECT_TRUE(TopFindSetFile(gsv, kSystem, kb.c_str(), &path));
  EXPECT_EQ(path.view(), named);
  dir.write("kb/00000003.std", "");
  const std::string newest = dir.write("kb/00000007.std", "");
  EXPECT_TRUE(TopFindSetFile(gsv, kSystem, kb.c_str(), &path));
  EXPECT_EQ(path.view(), newest);
  EXPECT_FALSE(TopFindSetFile(gsv, kUser, kb.c_str(), &path));
  ASSERT_EQ(TopNextSetFile(gsv, kb.c_str(), &path), kOk);
  EXPECT_EQ(path.view(), kb + "/00000008.std");
  EXPECT_FALSE(TopicSetMissing(gsv, named) || TopicSetMissing(gsv, newest));
  EXPECT_TRUE(TopicSetMissing(gsv, kb + "/????????.std"));

  std::filesystem::create_directories(collection + "/topicidx");
  ASSERT_EQ(TopIndexFileName(gsv, directory, kSystem, kb.c_str(), "part", &path, true), kOk);
  // The path takes in the number of the newest system file, so each generation has its own place
  // for indexes.
  EXPECT_EQ(path.view(), collection + "/topicidx/kb/00000007/part.sid");
  EXPECT_TRUE(dir.has("coll/topicidx/kb/00000007"));
  ASSERT_EQ(TopIndexFileName(gsv, {}, kUser, kb.c_str(), "part", &path, false), kOk);
  EXPECT_EQ(path.view(), kb + "/usrind/part.uid");
}

TEST_F(KnowledgeBase, StampsTieAnIndexToItsSet) {
  const std::string descriptor = dir.write("index.def",
                                           "$control: 1\ndescriptor:\n* data-table: inf\n"
                                           "** fixwidth: TOPSTAMP_MAJ 4 unsigned-integer\n"
                                           "** fixwidth: TOPSTAMP_MIN 4 unsigned-integer\n"
                                           "** fixwidth: _DIDSTAMP 4 unsigned-integer\n");
  publish("kb/00000001.std", 5, "");
  ASSERT_EQ(TopOpenSets(gsv, kb.c_str(), nullptr), kOk);
  ScopedQdb index(gsv);
  ASSERT_EQ(index.create((dir / "part.sid").c_str(), descriptor.c_str()), kOk) << state.text();
  // The new index has not been stamped yet, so it cannot match major stamp 5.
  EXPECT_EQ(TopStampCheck(gsv, index.get(), 0, kSystem), StampMatch::kMajorDiffers);
  ASSERT_EQ(TopStampWrite(gsv, index.get(), kSystem, 77), kOk);
  EXPECT_EQ(TopStampCheck(gsv, index.get(), 77, kSystem), StampMatch::kSame);
  EXPECT_EQ(TopStampCheck(gsv, index.get(), 78, kSystem), StampMatch::kDidDiffers);
  EXPECT_EQ(TopStampCheck(gsv, index.get(), 0, kUser), StampMatch::kMajorDiffers);
  ++CurrentTopicState(gsv)->system_stamps.minor;
  // The last stamp differs too, 0 against the 77 written above, yet the minor one is reported: it
  // takes precedence.
  EXPECT_EQ(TopStampCheck(gsv, index.get(), 0, kSystem), StampMatch::kMinorDiffers);
}

TEST_F(KnowledgeBase, ASessionOpensThePreferredSetsAndClosesThemLast) {
  publish("kb/00000001.std", 1, "Pets <Or>\n* 'dog'\n");
  ASSERT_EQ(KsvOpen(gsv, dir.write("prefs", "$control: 1\nsys_topics: " + kb + "\n").c_str()), kOk) << state.text();
  EXPECT_NE(find(nullptr, "Pets"), kNoTopic);

  // Being static, the counter can be used in the lambda without a capture. It is set to 0 apart
  // from its declaration, because a static keeps its value if the test is run again in the same
  // process.
  static std::size_t calls_with_sets;
  calls_with_sets = 0;
  const CleanupRoutine count = [](GlobalState* instance) {
    calls_with_sets += TopSetOfKind(instance, kSystem) != nullptr ? 1 : 0;
    // Closing from within a close must not start the routines over again.
    return KsvClose(instance);
  };
  // Starts at 1 because the open session has already taken one of the places.
  for (std::size_t i = 1; i < kMaxCloseCallbacks; ++i)
    ASSERT_EQ(KsvOnClose(gsv, count), kOk);
  EXPECT_EQ(KsvOnClose(gsv, count), kFailed);

  EXPECT_EQ(KsvClose(gsv), kOk);
  EXPECT_EQ(KsvClose(gsv), kOk);
  // Each routine added here ran once in all, despite the inner and the second close, and still
  // found the system set open.
  EXPECT_EQ(calls_with_sets, kMaxCloseCallbacks - 1);
  EXPECT_EQ(TopSetOfKind(gsv, kSystem), nullptr);
  EXPECT_EQ(KsvSetValue(gsv, KsvValue::kWarnedOnce, 1), kFailed);
}

}  // namespace
}  // namespace zum
