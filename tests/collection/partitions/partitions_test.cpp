/*
 * Lets two sessions in one process share a collection directory and checks that what one commits
 * the other finds. The writer builds partition files with make, puts them into its descriptor with
 * PddAppend or PddReplace, and commit writes and installs a new generation; the reader takes it up
 * with PddRefresh, after which ids maps keys to document numbers. Numbers run on from one add to
 * the next, so the tests can predict them. Set file times, injected faults and direct writes to
 * the tables stand in for coarse clocks, full disks and deletions.
 */
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "collection/assists/assist_record.h"
#include "collection/partitions/descriptor.h"
#include "collection/partitions/keys.h"
#include "collection/partitions/release.h"
#include "collection/queue/commit.h"
#include "collection/record/search_services.h"
#include "core/base/scope_guard.h"
#include "engine/partition/partition_set.h"
#include "platform/file_system.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "support/collection_fixture.h"
#include "support/faults.h"
#include "text/documents/document_table.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Texts = std::vector<std::string>;

/// One instance's view of a collection, whose partitions have keys but no words.
struct User {
  User(const TempDir& dir, const std::string& name = "c", const char* path = nullptr)
      : handle(session, dir, name, [path](ZumCollectionOpenArgs& args) {
          args.service_mode = 0;
          if (path != nullptr) args.path = path;
        }) {}

  /// The documents have the primary ids from `first_id` on; with 0 the descriptor numbers them.
  std::string make(const Texts& keys, std::uint32_t first_id = 0) const {
    // The number only names the files: the partition is not part of the collection until its path
    // goes into a descriptor that is committed.
    std::string path = PddPartitionPath(gsv, collection, PddNewPartNumber(collection));
    ScopedQdb ddd(gsv);
    ScopedQdb did(gsv);
    EXPECT_EQ(ddd.create((path + ".ddd").c_str(), "../style/style.ddd"), kOk);
    EXPECT_EQ(did.create((path + ".did").c_str(), "../style/style.did"), kOk);
    for (RecNo row = 0; row < std::ssize(keys); ++row) {
      EXPECT_EQ(QDBN_write_string(gsv, ddd.get(), kKeyField, row, keys[row].c_str()), kOk);
      // With first_id 4 the rows 0, 1 and 2 get the ids 4, 5 and 6, which is how a merge keeps its
      // documents' numbers.
      EXPECT_EQ(QDBN_set_int(gsv, ddd.get(), kDocIdField, row, first_id != 0 ? static_cast<RecNo>(first_id) + row : 0),
                kOk);
    }
    return path;
  }

  void commit(Renumbered renumbered = Renumbered::kNo) const {
    ASSERT_EQ(PddWrite(gsv, collection, renumbered), kOk) << session.complaints();
    ASSERT_EQ(InstallDescriptor(gsv, collection), kOk) << session.complaints();
  }

  // Refreshes first, so that the new descriptor and its numbering go on from what other users have
  // committed in the meantime.
  std::string add(const Texts& keys) const {
    EXPECT_EQ(refresh(), kOk) << session.complaints();
    std::string path = make(keys);
    EXPECT_EQ(PddAppend(gsv, collection, {&path, 1}), kOk);
    commit();
    return path;
  }

  StatusCode refresh() const { return PddRefresh(gsv, collection); }

  KeyMatches match(const std::vector<const char*>& keys, UnknownKeys unknown = UnknownKeys::kIgnore) const {
    KeyMatches matches;
    EXPECT_EQ(KeyDocsFind(gsv, collection, keys, unknown, &matches), kOk) << session.complaints();
    return matches;
  }
  std::vector<DocId> ids(const std::vector<const char*>& keys) const { return match(keys).by_key; }

  // Writes to the partition's table on disk without changing a descriptor, so a test whose reader
  // has already loaded the partition must touch or add a generation before the reader is expected
  // to notice.
  void protect(const std::string& partition, RecNo row, std::uint32_t security) const {
    ScopedQdb ddd(gsv);
    ASSERT_EQ(ddd.open((partition + ".ddd").c_str(), QdbOpenFlag::kUpdate), kOk);
    EXPECT_EQ(QDBN_set_int(gsv, ddd.get(), kSecurityField, row, static_cast<std::int32_t>(security)), kOk);
  }

  TestSession session;
  TestCollection handle;
  GlobalState* gsv = session.gsv();
  CollectionHandle* collection = handle.record();
};

int forgotten = 0;
int restarted = 0;
constexpr SearchServices kCountingSearches = {[](GlobalState*, CollectionHandle*) { ++forgotten; },
                                              [](GlobalState*, CollectionHandle*) { ++restarted; }};

class PartitionListTest : public ::testing::Test {
 protected:
  PartitionListTest() { reader.gsv->search_services = &kCountingSearches; }

  /// What the refresh told the reader's searches: how often to forget the collection, and how often to restart.
  std::pair<int, int> refresh_reader() const {
    forgotten = restarted = 0;
    EXPECT_EQ(reader.refresh(), kOk) << reader.session.complaints();
    return {forgotten, restarted};
  }

  // Sets a file's time an hour back, so that a later write to it, or a new file of the same name,
  // has a different stamp.
  void age(const std::string& file) const { fs::last_write_time(file, kLongAgo); }
  const fs::file_time_type kLongAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);

  TempDir dir;
  User writer{dir};
  User reader{dir};
};

TEST_F(PartitionListTest, CommitIsSeenThoughTheLoadedGenerationKeepsItsTime) {
  writer.add({"a", "b"});
  refresh_reader();
  writer.add({"c"});
  // add refreshes before it appends, so this user takes up c as 3 and numbers d as 4; the writer
  // then has to notice a generation that it did not write itself.
  reader.add({"d"});
  ASSERT_EQ(writer.refresh(), kOk);
  EXPECT_THAT(writer.ids({"a", "b", "c", "d"}), ElementsAre(1, 2, 3, 4));
  EXPECT_EQ(writer.session.complaints() + reader.session.complaints(), "");

  const ScopedFault opens({Operation::kOpen}, 0);
  ASSERT_EQ(writer.refresh(), kOk);
  EXPECT_LE(opens.count(), 1) << "an unchanged descriptor is not read";
}

TEST_F(PartitionListTest, SettledDescriptorDirectoryIsNotListedAgainUntilItChanges) {
  const char* directory = reader.collection->paths.pdd_directory.c_str();
  // Counts how often one refresh inspects the descriptor directory: 1 means that just its stamp
  // was read, more that it was listed.
  const auto inspections = [&] {
    const ScopedFault inspect({Operation::kInspect}, 0, FaultAction::kFailOnce, EIO, directory);
    EXPECT_EQ(reader.refresh(), kOk) << reader.session.complaints();
    return inspect.count();
  };
  // Until the directory's stamp lies further back than a later change's could, every refresh lists it.
  const auto settle = [&] {
    const std::optional<platform::ChangeStamp> stamp = platform::ChangeStampOf(directory);
    ASSERT_TRUE(stamp.has_value());
    // A stamp that is not a multiple of a hundredth of a second shows a fine clock, for which 100
    // ms suffice. A multiple suggests coarse stamps and gets 3.1 s; a fine clock that hits one by
    // chance merely waits longer.
    const bool fine = stamp->changed % (kFileStampsPerSecond / 100) != 0;
    std::this_thread::sleep_for(fine ? std::chrono::milliseconds(100) : std::chrono::milliseconds(3100));
  };

  writer.add({"a"});
  EXPECT_GT(inspections(), 1);
  EXPECT_GT(inspections(), 1);
  settle();
  // The earlier listings were made while the stamp was still young, so one more is needed after
  // the wait before the stamp alone will do.
  EXPECT_GT(inspections(), 1);
  EXPECT_EQ(inspections(), 1) << "only the directory's stamp is read";

  writer.add({"b"});
  EXPECT_GT(inspections(), 1);
  EXPECT_THAT(reader.ids({"a", "b"}), ElementsAre(1, 2));
  settle();
  inspections();
  ASSERT_EQ(inspections(), 1);
  // A directory put in the place of the old one is listed, though nothing in it changes after.
  fs::remove_all(dir / "c/pdd");
  fs::create_directory(dir / "c/pdd");
  RvyCollectionReset(writer.gsv, writer.collection, SessionDefaults::kKeep);
  writer.collection->descriptor = {};
  writer.add({"c"});
  EXPECT_GT(inspections(), 1);
  EXPECT_THAT(reader.ids({"a", "c"}), ElementsAre(0, ::testing::Gt(0)));
  EXPECT_EQ(reader.ids({"c"}), writer.ids({"c"}));
}

TEST_F(PartitionListTest, MergeKeepsIdsAndRestartsSearchesOnlyForUnseenDocuments) {
  // Braced initialisers run left to right, so a is 1, b and c are 2 and 3, and d below is 4.
  const Texts first = {writer.add({"a"}), writer.add({"b", "c"})};
  const std::string last = writer.add({"d"});
  EXPECT_EQ(refresh_reader(), std::pair(0, 3));
  const std::string merged = writer.make({"a", "b", "c"}, 1);
  ASSERT_EQ(PddReplace(writer.gsv, writer.collection, merged, first), kOk);
  writer.commit();
  // The merged partition holds 1 to 3, which the reader already knows, so no search is restarted,
  // unlike the three restarts for the three new partitions above.
  EXPECT_EQ(refresh_reader(), std::pair(0, 0));
  EXPECT_THAT(IdxPartitionPaths(reader.gsv, reader.collection), ElementsAre(merged, last));

  const Texts second = {last, writer.add({"e", "f"})};
  ASSERT_EQ(PddReplace(writer.gsv, writer.collection, writer.make({"d", "e", "f"}, 4), second), kOk);
  writer.commit();
  writer.add({"g"});
  // Two partitions bring documents that the reader has not seen: the merged one has 5 and 6 beside
  // the known 4, and g is 7.
  EXPECT_EQ(refresh_reader(), std::pair(0, 2));
  EXPECT_THAT(reader.ids({"a", "c", "d", "f", "g"}), ElementsAre(1, 3, 4, 6, 7));
  EXPECT_EQ(PrtSetTotals(reader.gsv).partitions, 3U);
  EXPECT_EQ(PddReplace(writer.gsv, writer.collection, writer.make({"a"}), first), kFailed);
}

TEST_F(PartitionListTest, SqueezeStartsAfreshAndTheCountFollows) {
  writer.add({"a", "b", "c"});
  refresh_reader();
  const std::string squeezed = writer.make({"a", "c"});
  // Drops the writer's list of partitions, so that the squeezed one takes the place of the old one
  // instead of joining it.
  RvyCollectionReset(writer.gsv, writer.collection, SessionDefaults::kKeep);
  ASSERT_EQ(PddAppend(writer.gsv, writer.collection, {&squeezed, 1}), kOk);
  writer.commit(Renumbered::kYes);
  EXPECT_EQ(refresh_reader().first, 1);
  // The numbering goes on after 3: a and c become 4 and 5, and b is gone.
  EXPECT_THAT(reader.ids({"a", "b", "c"}), ElementsAre(4, 0, 5));
  EXPECT_EQ(reader.handle.document_count(), 2);
  EXPECT_EQ(writer.handle.document_count(), 2);
}

TEST_F(PartitionListTest, PurgeByAnotherUserIsSeenEvenWhenNamesComeAgain) {
  // Empties both directories, so that the next add uses the names of the old partition and
  // generation again.
  const auto purge = [&] {
    RvyCollectionReset(writer.gsv, writer.collection, SessionDefaults::kKeep);
    writer.collection->descriptor = {};
    for (const char* directory : {"c/pdd", "c/parts"}) {
      fs::remove_all(dir / directory);
      fs::create_directory(dir / directory);
    }
  };
  // The old files are aged so that those that come later under the same names differ from them in
  // their stamps.
  age(writer.add({"old"}) + ".did");
  age(dir / "c/pdd/00000000.pdd");
  refresh_reader();
  purge();
  writer.add({"new"});
  EXPECT_EQ(refresh_reader().first, 1);
  EXPECT_THAT(reader.ids({"old", "new"}), ElementsAre(0, 2));
  purge();
  refresh_reader();
  EXPECT_EQ(reader.handle.document_count(), 0);
}

TEST_F(PartitionListTest, StateFileOrDamageClosesThePartitionsUntilItIsGone) {
  writer.add({"a"});
  // The text of collectn.stp decides between the first two statuses. The third case is a
  // descriptor with a higher number than the real one; it is not passed over for the older one
  // that can be read.
  for (const auto& [file, text, status] : {std::tuple{"c/collectn.stp", "DOWN\n", kCollectionDown},
                                           {"c/collectn.stp", "other", kCollectionInRepair},
                                           {"c/pdd/00000007.pdd", "junk", kDescriptorUnreadable}}) {
    // From the second round on this also shows that the partitions come back once the file of the
    // round before is removed.
    refresh_reader();
    EXPECT_EQ(reader.handle.document_count(), 1);
    dir.write(file, text);
    EXPECT_EQ(reader.refresh(), status);
    EXPECT_EQ(PrtSetTotals(reader.gsv).partitions, 0U);
    EXPECT_EQ(User(dir).handle.open_status(), ZUM_OPENED_UNAVAILABLE);
    fs::remove(dir / file);
  }
}

TEST_F(PartitionListTest, RefreshThatFailsAnywhereLeavesNothingHalfOpen) {
  writer.add({"a"});
  writer.add({"b"});
  FailEach({Operation::kHeapBlock, Operation::kOpen, Operation::kRead}, [&](const ScopedFault&) {
    const StatusCode status = reader.refresh();
    EXPECT_EQ(PrtSetTotals(reader.gsv).partitions, status == kOk ? 2U : 0U);
    // Closed after each run, so that the next one opens everything anew and can meet a fault
    // anywhere on the way.
    PddClose(reader.gsv, reader.collection);
  });
}

TEST_F(PartitionListTest, KeysFindTheOldestDocumentThatAnybodyMaySee) {
  const std::string first = writer.add({"twice", "twice", "gone", "secret", "Case", "case"});
  writer.add({"gone", "case"});
  age(first + ".ddd");
  age(dir / "c/pdd/00000001.pdd");
  refresh_reader();
  EXPECT_THAT(reader.ids({"gone"}), ElementsAre(3));
  writer.protect(first, 0, kDeletedBit);
  writer.protect(first, 2, kDeletedBit);
  writer.protect(first, 3, 5);
  // The deletions changed no descriptor; fresh times on the generations make the reader look at
  // the tables again.
  ASSERT_EQ(PddTouchGenerations(writer.gsv, writer.collection), kOk);
  refresh_reader();

  const KeyMatches found = reader.match({"twice", "gone", "secret", "case", "Case", "gone"}, UnknownKeys::kReport);
  // twice skips the deleted 1 for 2, gone moves to 7 in the second partition, and secret is
  // hidden. The repeated gone gets 0 here, but its document stands twice in documents.
  EXPECT_THAT(found.by_key, ElementsAre(2, 7, 0, 6, 5, 0));
  EXPECT_THAT(found.documents, ElementsAre(6, 5, 2, 7, 7));
  EXPECT_TRUE(reader.session.reported("No document has the key secret"));

  const TestCollection other(reader.session, dir, "other");
  KeyMatches none;
  const char* key = "case";
  ASSERT_EQ(KeyDocsFind(reader.gsv, other.record(), {&key, 1}, UnknownKeys::kIgnore, &none), kOk);
  EXPECT_THAT(none.documents, IsEmpty());
}

// Each partition is passed over for a key outside its first and last key, which must themselves be found.
TEST_F(PartitionListTest, KeysAreFoundAtTheEndsOfEachPartitionsRangeAndOutsideTheOthers) {
  writer.add({"m", "c", "x"});
  writer.add({"a", "z", "n"});
  writer.add({"M"});
  // The ranges are c to x, a to z, and M alone. d lies inside two of them and is still absent; 0
  // and zz lie outside all three.
  EXPECT_THAT(writer.ids({"c", "x", "a", "z", "n", "M", "d", "0", "zz", "m"}),
              ElementsAre(2, 3, 4, 5, 6, 7, 0, 0, 0, 1));
}

// A file system that stamps in whole seconds gives a table that changes again within a second the stamp that it had.
// The reader is to see the deletions that come with a new partition all the same.
TEST_F(PartitionListTest, DeletionsCommittedWithANewPartitionAreSeenThoughTheirTableKeepsItsStamp) {
  const std::string first = writer.add({"a", "b", "c"});
  // A second that is not over yet when the reader looks, however slowly the test runs.
  const auto coarse = std::chrono::ceil<std::chrono::seconds>(fs::file_time_type::clock::now()) + std::chrono::hours(1);
  fs::last_write_time(first + ".ddd", coarse);
  refresh_reader();
  EXPECT_THAT(reader.ids({"a", "b", "c"}), ElementsAre(1, 2, 3));

  for (const RecNo row : {0, 2}) {
    writer.protect(first, row, kDeletedBit);
    // Puts the same stamp back after the change, so that the time cannot give the deletion away.
    fs::last_write_time(first + ".ddd", coarse);
    writer.add({row == 0 ? "a" : "c"});
    refresh_reader();
    EXPECT_THAT(reader.ids({"a", "b", "c"}), ElementsAre(4, 2, row == 0 ? 3 : 5)) << row;
  }
  EXPECT_EQ(writer.session.complaints() + reader.session.complaints(), "");
}

// Taking up a new generation reads every kept document table again; what the reader itself has written to one and
// not yet stored is stored first, not lost.
TEST_F(PartitionListTest, AReadersOwnChangeToATableOutlivesTheTakingUpOfANewGeneration) {
  const std::string first = writer.add({"a", "b"});
  refresh_reader();
  QdbHandle* table = reader.collection->partitions[0].partition->ddd;
  // Goes through the reader's own open table and changes row 1, which is b's; the add below brings
  // the generation that makes the refresh read this table again.
  ASSERT_EQ(QDBN_set_int(reader.gsv, table, kDocIdField, 1, 77), kOk) << reader.session.complaints();
  writer.add({"c"});
  refresh_reader();

  ScopedQdb ddd(writer.gsv);
  ASSERT_EQ(ddd.open((first + ".ddd").c_str()), kOk);
  std::int32_t stored = 0;
  EXPECT_EQ(QDBN_get_int(writer.gsv, ddd.get(), kDocIdField, 1, &stored), kOk);
  EXPECT_EQ(stored, 77);
  EXPECT_EQ(writer.session.complaints() + reader.session.complaints(), "");
}

TEST_F(PartitionListTest, AKeysHiddenOrDeletedRowsLeaveItsVisibleOneFound) {
  const std::string first = writer.add({"k", "k", "k", "j", "j"});
  writer.add({"j"});
  writer.protect(first, 0, 5);
  writer.protect(first, 1, kDeletedBit);
  writer.protect(first, 3, kDeletedBit);
  writer.protect(first, 4, 5);
  refresh_reader();
  // Of k, 1 is hidden, 2 deleted and 3 free. Both rows of j in the first partition, 4 and 5, are
  // barred, so the search must go on to 6 in the second.
  EXPECT_THAT(reader.ids({"k", "j"}), ElementsAre(3, 6));
}

TEST_F(PartitionListTest, ADocumentWhoseProtectionCannotBeReadIsLeftOut) {
  const std::string damaged = writer.add({"k", "j"});
  writer.add({"k"});
  writer.protect(damaged, 0, 5);
  {
    // A key whose document has no record, so that its protection cannot be read.
    ScopedQdb ddd(writer.gsv);
    ASSERT_EQ(ddd.open((damaged + ".ddd").c_str(), QdbOpenFlag::kUpdate), kOk);
    EXPECT_EQ(QDBN_write_string(writer.gsv, ddd.get(), kKeyField, 2, "k"), kOk);
  }
  refresh_reader();
  // The hidden 1 and the row without a record are both skipped, so k comes from the next partition
  // as 3; j in the damaged one is still found.
  EXPECT_THAT(reader.ids({"k", "j"}), ElementsAre(3, 2));
}

TEST_F(PartitionListTest, OnlyTheNewestGenerationsAreTouchedAndTheNewestIsNeverDeleted) {
  const auto touched = [&](const Texts& numbers) {
    fs::remove_all(dir / "c/pdd");
    for (const std::string& number : numbers)
      age(dir.write("c/pdd/" + number + ".pdd", "x"));
    EXPECT_EQ(PddTouchGenerations(writer.gsv, writer.collection), kOk);
    Texts fresh = numbers;
    std::erase_if(
        fresh, [&](const auto& number) { return fs::last_write_time(dir / ("c/pdd/" + number + ".pdd")) <= kLongAgo; });
    return fresh;
  };
  EXPECT_THAT(touched({"00000007", "00000008", "00000012"}), ElementsAre("00000008", "00000012"));
  // Numbers wrap round after 99999999, so 00000002 counts as newer than 99999997, and 99999996 is
  // the one left untouched.
  EXPECT_THAT(touched({"99999996", "99999997", "00000002"}), ElementsAre("99999997", "00000002"));
  const ScopedFault full_disk({Operation::kWrite}, 1, FaultAction::kFailFromThen, ENOSPC);
  EXPECT_EQ(PddTouchGenerations(writer.gsv, writer.collection), kFailed);
  EXPECT_TRUE(dir.has("c/pdd/00000002.pdd"));
}

TEST_F(PartitionListTest, PreferencesFileAndSingleIndexShowPartitionsReadOnly) {
  writer.add({"a", "b"});
  dir.write("p.prf", "$control: 1\npreferences: 1\ndata_path: \"c/pdd\"\npart_index: 00000000\n");
  fs::create_directory(dir / "c/one.ft");
  fs::copy_file(dir / "c/pdd/00000000.pdd", dir / "c/one.ft/partind.pdd");
  for (const auto& [name, kind] :
       {std::pair{"p.prf", ZUM_COLLECTION_PREFERENCES_FILE}, {"c/one.ft", ZUM_COLLECTION_SINGLE_INDEX}}) {
    const User user(dir, name);
    ASSERT_EQ(user.handle.open_status(), ZUM_OK) << user.session.complaints();
    EXPECT_THAT(user.ids({"b"}), ElementsAre(2));
    EXPECT_EQ(user.handle.document_count(), 2);
    RvyCollectionReset(user.gsv, user.collection, SessionDefaults::kKeep);
    const CollectionInfo info = InfoOf(user.handle);
    EXPECT_EQ(info->kind, static_cast<std::uint32_t>(kind));
    EXPECT_STREQ(info->schema[0]->name, kKeyField);
    EXPECT_EQ(user.handle.submit(ZUM_SUBMIT_ADD, {"x"}), ZUM_ERROR_READ_ONLY_KIND);
  }
}

TEST_F(PartitionListTest, CollectionMayHaveARelativePath) {
  const fs::path before = fs::current_path();
  // Declared before user, so it runs after user is destroyed: the relative path stays valid while
  // the collection closes, also when an ASSERT ends the test early.
  const ScopeGuard go_back([&] { fs::current_path(before); });
  fs::current_path(dir.path());
  const User user(dir, "unused", "near");
  user.add({"a"});
  PddClose(user.gsv, user.collection);
  ASSERT_EQ(user.refresh(), kOk);
  EXPECT_EQ(user.handle.document_count(), 1);
  EXPECT_EQ(user.session.complaints(), "");
}

TEST_F(PartitionListTest, WordListIsTheNewestGenerationThatHasWords) {
  const auto install = [&](const std::string& number, int words) {
    ScopedQdb list(writer.gsv);
    ASSERT_EQ(list.create((dir / ("c/assists/" + number + ".wld")).c_str(), "../style/style.wld"), kOk);
    for (RecNo row = 0; row < words; ++row)
      EXPECT_EQ(QDBN_write_string(writer.gsv, list.get(), "FWWORD", row, "word"), kOk);
  };
  const auto open = [&] {
    const StatusCode status = AstWordListOpen(reader.gsv, reader.collection);
    return std::pair<int, int>(status, reader.collection->assists.word_count);
  };
  EXPECT_EQ(open(), std::pair(0, 0));
  install("00000000", 1);
  EXPECT_EQ(open(), std::pair(0, 1));
  install("00000001", 2);
  EXPECT_EQ(open(), std::pair(0, 2));
  // A newest list without rows is an error with a count of 0; the two words of 00000001 do not
  // stand in for it.
  install("00000002", 0);
  EXPECT_EQ(open(), std::pair(int{kFailed}, 0));
}

}  // namespace
}  // namespace zum::test
