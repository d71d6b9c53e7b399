/*
 * Checks the work that keeps a collection in order: merging, squeezing, defragmenting, removing
 * replaced files, and repairing a damaged partition list. The merge choice is tested on partition
 * lists built in memory, the rest on collections on disk. Work there falls due by time, so tests
 * move the clock and then submit something harmless or call the optimizer. Some damage a file by
 * hand first, with the collection closed where its word index is changed. Searches must give the
 * same documents before and after, while partition sizes and file names show what was done.
 */
#include "collection/partitions/partition_list.h"
#include "collection/service/execution.h"
#include "collection/status/collection_files.h"
#include "collection/work/executors.h"
#include "engine/postings/access.h"
#include "engine/postings/columns.h"
#include "engine/postings/cursor.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "support/topic_set_fixture.h"
#include "work_fixture.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

TEST(MergeChoice, TakesNeighboursOfLikeSize) {
  // This size makes a node of one document that is marked as merging.
  constexpr int kBeingMerged = -1;
  struct Case {
    const char* name;
    std::vector<int> sizes;
    PolicyMode mode;
    std::vector<std::uint32_t> chosen;
  };
  // Partitions stand oldest first, and chosen holds their positions. With a goal of 120, two of 60
  // reach it and a third would make 180, so 0 and 1 are taken. Four of 5 make 20, which does not
  // exceed a merge_mindocs of 20, so nothing is. The partition being merged splits its list into
  // runs of two and three, and the longer run wins. Ahead of the 5000 two partitions suffice,
  // while the three newest behind it still wait for a fourth.
  const Case cases[] = {
      {"the newest wait until there are four", {100, 100, 100}, {}, {}},
      {"unless the merge is to be full", {100, 100, 100}, {.merge_fully = true}, {0, 1, 2}},
      {"a large one is not copied for small ones", {100, 100, 100, 100, 5000, 100}, {}, {0, 1, 2, 3}},
      {"older runs need only two", {100, 100, 5000, 100, 100, 100}, {.merge_maxdocs = 1000}, {0, 1}},
      {"the goal stands in for the limit",
       {60, 60, 60},
       {.goaldocs = 120, .merge_maxdocs = 0, .merge_fully = true},
       {0, 1}},
      {"merges share nothing", {5, 5, kBeingMerged, 5, 5, 5}, {.merge_fully = true}, {3, 4, 5}},
      {"the least total must be exceeded", {5, 5, 5, 5}, {.merge_mindocs = 20}, {}},
      {"the first of equals wins", {5, 5, 5, 5, 5}, {.merge_maxparts = 4}, {0, 1, 2, 3}},
  };
  TestState state;
  // Each case is copied because the collection takes a pointer to a mode that it may change, and
  // the table is const.
  for (Case each : cases) {
    CollectionHandle collection;
    collection.mode = &each.mode;
    collection.partitions = {state.gsv(), state.gsv()->root_heap};
    for (const int size : each.sizes) {
      // A node's number is its position in the list, so the numbers chosen can be compared with
      // the positions in the table.
      const PartitionNode node = {.number = static_cast<std::uint32_t>(collection.partitions.size()),
                                  .document_count = static_cast<std::uint16_t>(std::abs(size)),
                                  .merging = size == kBeingMerged};
      ASSERT_EQ(collection.partitions.push_back(node), kOk);
    }
    WorkBatch batch;
    EXPECT_EQ(PddChooseMerge(state.gsv(), &collection, &batch), kOk);
    std::vector<std::uint32_t> chosen(batch.items.size());
    // The batch names its partitions by path, and the numbers are read back from these paths.
    std::transform(batch.items.begin(), batch.items.end(), chosen.begin(), PddNumberOfPath);
    EXPECT_EQ(chosen, each.chosen) << each.name;
  }
}

// Tests here let maintenance run inside ordinary submissions, once serve_everything has switched
// the services on, or ask for it through optimize. Without either, added partitions stay as they
// are.
class Maintenance : public WorkTest {
 protected:
  /// But for defragmenting, which is due from the start.
  void serve_everything() {
    // A defragment would replace partitions and use up numbers, which would upset the file names
    // and counts that tests expect.
    mode().defragment_parts = false;
    auto args = ZUM_RECORD_INIT(ZumCollectionSetInfoArgs);
    args.service_mode = ZUM_SERVICE_ALL;
    EXPECT_EQ(ZumCollectionSetInfo(collection, &args), ZUM_OK);
  }
  /// Serves everything and adds three documents, one to a partition; their keys.
  Texts three_partitions() {
    serve_everything();
    Texts keys;
    // One submission for each text gives one partition for each. Three are still too few for a
    // merge of the newest, so a fourth submission sets it off.
    for (const char* text : {"red fox", "red hen", "red cow"})
      keys.push_back(collection.add({text}).front());
    return keys;
  }
  // Deleting an unknown key changes no document, but the submission gives maintenance that has
  // fallen due its chance to run.
  void work_after(int seconds) {
    clock.advance_seconds(seconds);
    EXPECT_EQ(collection.submit(ZUM_SUBMIT_DELETE, {"unknown"}), ZUM_OK);
  }
};
ZUM_WITH_AND_WITHOUT_THREADS(Maintenance);

TEST_P(Maintenance, MergedPartitionsAnswerAsBeforeAndGoWhenTheyAreOld) {
  Texts keys = three_partitions();
  EXPECT_EQ(collection.submit(ZUM_SUBMIT_DELETE, {keys[1]}), ZUM_OK);
  const TestSearch open(session, "red");
  collection.add({"grey wolf"});
  // The fourth partition sets off the merge. The merged one counts four documents, because a merge
  // carries the deleted "red hen" along and leaves its removal to a squeeze.
  EXPECT_THAT(SizesOf(collection), ElementsAre(4));
  EXPECT_THAT(found("red"), UnorderedElementsAre(keys[0], keys[2]));
  // This search was made on the partitions that the merge has since replaced, so their files must
  // still serve it.
  EXPECT_THAT(open.keys(), UnorderedElementsAre(keys[0], keys[2]));

  dir.write("c/parts/00000000.ddd", "never committed");
  dir.write("c/temp/stale.tmp", "x");
  // The six are the stray 00000000, the four merged partitions and their result 00000005. Replaced
  // files outlast this first round and go in the second.
  work_after(400);
  EXPECT_EQ(FilesIn(dir / "c/parts", ".ddd").size(), 6);
  work_after(400);
  EXPECT_THAT(FilesIn(dir / "c/parts", ".ddd"), ElementsAre("00000000", "00000005"));
  EXPECT_THAT(FilesIn(dir / "c/parts", ".mrg"), IsEmpty());
  EXPECT_THAT(FilesIn(dir / "c/pdd", ".pdd"), ElementsAre("00000004"));
  // Temporary files are given far longer than replaced partitions: this one is still there after
  // 800 seconds and goes after a further day.
  EXPECT_TRUE(dir.has("c/temp/stale.tmp"));
  work_after(86400);
  EXPECT_FALSE(dir.has("c/temp/stale.tmp"));
  EXPECT_THAT(found("red"), UnorderedElementsAre(keys[0], keys[2]));
  EXPECT_EQ(session.complaints(), "");
}

TEST_P(Maintenance, SqueezeDropsDeletedDocumentsAndEmptiedPartitions) {
  const Texts first = collection.add({"red fox", "red hen", "red cow"});
  const Texts second = collection.add({"red ant"});
  const Texts third = collection.add({"red bee", "red elk"});
  const TestSession reader;
  const TestCollection read(reader, dir);
  EXPECT_EQ(collection.submit(ZUM_SUBMIT_DELETE, {first[0], second[0], third[1]}), ZUM_OK);
  // One document goes from each partition: three become two, one becomes none and its partition
  // leaves the list, two become one.
  optimize(ZUM_OPTIMIZE_SQUEEZE);
  EXPECT_THAT(SizesOf(collection), ElementsAre(2, 1));
  EXPECT_THAT(found("red"), UnorderedElementsAre(first[1], first[2], third[0]));
  reader.settle();
  EXPECT_EQ(Found(reader, read, "red"), found("red"));

  // A number still means the document that it meant before.
  EXPECT_EQ(collection.submit(ZUM_SUBMIT_BULK_DELETE, {dir.write("ids.blk", "_ZumDocId: 2\n_ZumDocId: 4\n")}), ZUM_OK);
  // Number 2 is first[1], which the squeeze has moved to the front of its partition. Number 4 was
  // second[0], whose partition is gone, and it must not hit another document in its stead.
  EXPECT_THAT(found("red"), UnorderedElementsAre(first[2], third[0]));
  EXPECT_EQ(collection.submit(ZUM_SUBMIT_DELETE, {first[2], third[0]}), ZUM_OK);
  optimize(ZUM_OPTIMIZE_SQUEEZE);
  // With its last documents squeezed out, the list is empty, and the collection must still take
  // new ones.
  EXPECT_THAT(SizesOf(collection), IsEmpty());
  const Texts last = collection.add({"red owl"});
  EXPECT_EQ(found("red"), last);
  EXPECT_EQ(session.complaints() + reader.complaints(), "");
}

// Housekeeping keeps a replaced partition only while a document that it holds is held by no listed one: a partition
// whose documents were all deleted, and that a squeeze dropped, goes like any other.
TEST_P(Maintenance, APartitionThatASqueezeDroppedGoesWhenItIsOld) {
  const Texts kept = collection.add({"red fox", "red hen"});
  const Texts dropped = collection.add({"red ant"});
  const Texts parts = FilesIn(dir / "c/parts", ".ddd");
  ASSERT_EQ(parts.size(), 2U);
  EXPECT_EQ(collection.submit(ZUM_SUBMIT_DELETE, {dropped[0], kept[1]}), ZUM_OK);
  optimize(ZUM_OPTIMIZE_SQUEEZE);
  ASSERT_THAT(SizesOf(collection), ElementsAre(1));
  serve_everything();
  work_after(400);
  work_after(400);
  // One file is left, and it bears neither of the first two names: the squeeze wrote the kept
  // document into a new partition, and housekeeping removed both old ones.
  EXPECT_THAT(FilesIn(dir / "c/parts", ".ddd"), ElementsAre(::testing::Not(::testing::AnyOfArray(parts))));
  EXPECT_THAT(FilesIn(dir / "c/parts", ".mrg"), IsEmpty());
  EXPECT_EQ(found("red"), Texts{kept[0]});
  EXPECT_EQ(session.complaints(), "");
}

class DirectMaintenance : public Maintenance {};
INSTANTIATE_TEST_SUITE_P(, DirectMaintenance, ::testing::Values(false), [](const auto&) { return "Single"; });

TEST_P(DirectMaintenance, SqueezeKeepsWhatItChoseWhenThePartitionListIsReadAgain) {
  const Texts keys = collection.add({"red fox", "red hen", "red cow"});
  EXPECT_EQ(collection.submit(ZUM_SUBMIT_DELETE, {keys[1]}), ZUM_OK);
  serve_everything();
  mode().compress_deleted_docs = true;
  clock.advance_seconds(mode().maintenance_interval + 1);

  GlobalState* gsv = session.gsv();
  // The steps are called one by one so that the partition list can be closed between them. A batch
  // must be committed before the next is started, so the loop commits what the round before has
  // done, and ends with the squeeze done but not yet committed.
  WorkChoice choice;
  // Housekeeping may come first.
  for (int batch = 0; batch < 3 && !(choice.batch && choice.batch->type == WorkType::kSqueeze); ++batch) {
    if (choice.batch) {
      EXPECT_EQ(CommitWork(gsv, collection.record(), &*choice.batch), WorkResult::kDone);
    }
    choice = {};
    ASSERT_EQ(StartWork(gsv, collection.record(), &choice), WorkResult::kDone) << session.complaints();
    ASSERT_TRUE(choice.batch) << session.complaints();
    // As when another process has installed a descriptor meanwhile.
    if (choice.batch->type == WorkType::kSqueeze) PddClose(gsv, collection.record());
    // For a squeeze, the list it was chosen from has just been closed, so the batch must carry its
    // choice itself. The list is closed once more before the commit, for the same reason.
    EXPECT_EQ(DoWork(gsv, collection.record(), &*choice.batch), WorkResult::kDone);
  }
  // Three rounds without a squeeze also end the loop, and this tells that case apart.
  ASSERT_EQ(choice.batch->type, WorkType::kSqueeze);
  PddClose(gsv, collection.record());
  EXPECT_EQ(CommitWork(gsv, collection.record(), &*choice.batch), WorkResult::kDone) << session.complaints();
  EXPECT_THAT(SizesOf(collection), ElementsAre(2));
  EXPECT_THAT(found("red"), UnorderedElementsAre(keys[0], keys[2]));
  EXPECT_EQ(session.complaints(), "");
}

TEST_P(Maintenance, ReplacedPartitionsStayWhileARepairMayBeUnfinished) {
  three_partitions();
  collection.add({"grey wolf"});
  ASSERT_THAT(SizesOf(collection), ElementsAre(4));
  // More than one file for a single listed partition shows that there are replaced ones which
  // housekeeping could remove.
  const std::size_t partitions = FilesIn(dir / "c/parts", ".ddd").size();
  ASSERT_GT(partitions, 1U);
  // What a repair leaves when it is cut short after it has put the newest generation aside.
  dir.write("c/morgue/00000009.pdd", "junk");
  // Two rounds would remove the replaced partitions, as the merge test above shows. The file in
  // the morgue must hold them back, since a repair may need them to bring documents back.
  work_after(400);
  work_after(400);
  EXPECT_EQ(FilesIn(dir / "c/parts", ".ddd").size(), partitions);
  EXPECT_THAT(found("red").size(), 3U);
}

// After a repair has fallen back to an older generation of the list, the collection goes on as before: once a commit
// has followed the repair, what merges and squeezes replace is removed again, and no document is lost or doubled.
TEST_P(Maintenance, AfterAFallBackReplacedPartitionsGoAgainOnceTheRepairHasSettled) {
  Texts keys = three_partitions();
  const Texts generations = FilesIn(dir / "c/pdd", ".pdd");
  // The newest list is the one that names the third partition. All three documents must be found
  // again after the fall back, so the repair has to recover that partition from its files.
  dir.write("c/pdd/" + generations.back() + ".pdd", "junk");
  work_after(1);
  ASSERT_TRUE(dir.has("c/morgue/" + generations.back() + ".pdd")) << session.complaints();
  std::sort(keys.begin(), keys.end());
  ASSERT_EQ(found("red"), keys);

  std::vector<std::size_t> files;
  // A round adds three documents and deletes one, so six rounds bring the three keys to fifteen.
  // Its two waits let replaced partitions grow old enough to go.
  for (int round = 0; round < 6; ++round) {
    const Texts added = collection.add({"red ant", "red bee", "red elk"});
    EXPECT_EQ(collection.submit(ZUM_SUBMIT_DELETE, {added[1]}), ZUM_OK);
    keys.insert(keys.end(), {added[0], added[2]});
    work_after(400);
    work_after(400);
    files.push_back(FilesIn(dir / "c/parts", ".ddd").size());
  }
  EXPECT_THAT(FilesIn(dir / "c/morgue", ".pdd"), IsEmpty());
  // Merges make the count rise and fall; it must not rise from one cycle to the next.
  const auto half = files.begin() + static_cast<std::ptrdiff_t>(files.size() / 2);
  // The highest count of rounds four to six is held against that of rounds one to three. Replaced
  // partitions that stayed would pile up and raise it.
  EXPECT_LE(*std::max_element(half, files.end()), *std::max_element(files.begin(), half))
      << ::testing::PrintToString(files);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(found("red"), keys);
}

// The two newest generations are lost: one added a partition, the next merged it with those that the older list names.
// The merge left its source marked as replaced, and its result claims documents that the older list holds; the added
// documents still come back once, and housekeeping does not take them away.
TEST_P(Maintenance, AFallBackPastAnAddAndTheMergeOfItKeepsTheAddedDocuments) {
  Texts keys = three_partitions();
  const Texts before = FilesIn(dir / "c/pdd", ".pdd");
  const Texts added = collection.add({"red ant", "red bee", "red elk", "red owl", "red yak"});
  keys.insert(keys.end(), added.begin(), added.end());
  ASSERT_THAT(SizesOf(collection), ElementsAre(8)) << session.complaints();
  Texts lost = FilesIn(dir / "c/pdd", ".pdd");
  // The names are numbers of equal width, so comparing them as text orders them by age. What
  // remains are the generations written after the three partitions were made.
  lost.erase(std::remove_if(lost.begin(), lost.end(), [&](const std::string& name) { return name <= before.back(); }),
             lost.end());
  // One generation is from the add and one from the merge that it set off. With another count the
  // damage below would not be the case that this test is about.
  ASSERT_EQ(lost.size(), 2U) << ::testing::PrintToString(lost);
  for (const std::string& name : lost)
    dir.write("c/pdd/" + name + ".pdd", "junk");
  work_after(1);
  ASSERT_TRUE(dir.has("c/morgue/" + lost.back() + ".pdd")) << session.complaints();
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(found("red"), keys);
  // The recovered documents must also outlast housekeeping, which could take their partition for a
  // replaced one because of the mark that the merge left.
  for (int round = 0; round < 3; ++round) {
    work_after(400);
    EXPECT_EQ(found("red"), keys) << round;
  }
}

TEST_P(Maintenance, DefragmentedPartitionsArePackedAndStillTakeDeletions) {
  const Texts keys = collection.add({"red fox", "red hen"});
  const Texts more = collection.add({"red cow"});
  // Without options the optimizer defragments: partitions 1 and 2 are rewritten as 3 and 4, and
  // their .mrg files mark them as replaced.
  optimize(0);
  EXPECT_THAT(FilesIn(dir / "c/parts", ".mrg"), ElementsAre("00000001", "00000002"));
  for (const std::uint32_t number : {3, 4})
    EXPECT_EQ(IdxPartitionPacked(session.gsv(), collection.record(), number), kPartitionPacked);
  EXPECT_EQ(collection.submit(ZUM_SUBMIT_DELETE, {keys[0]}), ZUM_OK);
  // The merge turns 3 and 4 into 5. Cleaning then removes the replaced files at once, with no wait
  // for them to grow old.
  optimize(ZUM_OPTIMIZE_MERGE | ZUM_OPTIMIZE_CLEAN);
  EXPECT_THAT(found("red"), UnorderedElementsAre(keys[1], more[0]));
  EXPECT_THAT(FilesIn(dir / "c/parts", ".ddd"), ElementsAre("00000005"));
  // A full merge and the extra services hold for the optimizer's call alone, and both settings
  // must be back afterwards.
  EXPECT_FALSE(mode().merge_fully);
  EXPECT_EQ(collection.record()->service_mode.bits(), kPlainService);
  EXPECT_EQ(session.complaints(), "");
}

TEST_P(Maintenance, AWordIndexWhoseClustersNameMissingWordsIsNotRewrittenAndOnlyItsPartitionIsLeftOut) {
  collection.add({"red fox", "red hen"});
  collection.add({"blue cow", "red cow"});
  // The word index is changed behind the collection's back, so the collection is closed first. The
  // table is closed in turn, by the end of the block, before the collection is opened again.
  collection.close();
  const std::string damaged = dir / "c/parts/00000001.did";
  {
    // Such a table still opens, but every look-up in it goes astray.
    ScopedQdb did(session.gsv());
    ASSERT_EQ(did.open(damaged.c_str(), QdbOpenFlag::kUpdate), kOk);
    const std::int32_t words = QDBN_count(session.gsv(), did.get(), kFwWordField);
    for (const char* column : {kFwCaseField, kFwStemField}) {
      const FieldId field = QDBN_field_id(session.gsv(), did.get(), column);
      ASSERT_GE(field, 0) << column;
      // Both cluster columns of each row now name a word far beyond the few that the table has.
      for (RecNo row = 0; row < words; ++row)
        ASSERT_EQ(QDBF_set_int(session.gsv(), did.get(), field, row, 8125146), kOk);
    }
  }
  const std::string before = dir.read("c/parts/00000001.did");
  const TestCollection again(session, dir);
  clock.advance_seconds(again.record()->mode->maintenance_interval + 1);
  // The defragment that the call started fails, and so does the call, though the work is queued again.
  EXPECT_EQ(Optimize(session, again, 0), ZUM_ERROR);
  EXPECT_TRUE(session.reported("E2-1035") && session.reported("E3-0457")) << session.complaints();
  // It names the batch that failed.
  EXPECT_THAT(session.complaints(), HasSubstr("The DEFRAG batch ")) << session.complaints();
  // The failed defragment must leave its source as it was, byte for byte, and must not leave it
  // marked as replaced.
  EXPECT_EQ(dir.read("c/parts/00000001.did"), before);
  EXPECT_THAT(FilesIn(dir / "c/parts", ".mrg"), IsEmpty());

  // Both words are in the second partition, with one hit each. The two other documents with "red"
  // are in the damaged one and are missed. "blue" is incomplete too, though it occurs in the
  // second alone, because the damaged partition could not be asked.
  for (const char* query : {"blue", "red"}) {
    session.clear_messages();
    auto args = ZUM_RECORD_INIT(ZumSearchNewArgs);
    args.query = query;
    ZumSearch search = nullptr;
    EXPECT_EQ(ZumSearchNew(session, &search, &args), ZUM_RESULTS_INCOMPLETE) << query;
    EXPECT_TRUE(session.reported("E2-0118")) << session.complaints();
    int hits = 0;
    // Hits are numbered from 0 and the loop stops at the first number without one, which leaves
    // their count in hits. An incomplete search can still be read like this.
    for (ZumDocId document = 0; search != nullptr && ZumSearchNthToDocId(search, hits, &document, nullptr) == ZUM_OK;)
      ++hits;
    EXPECT_EQ(hits, 1) << query;
    ZumSearchFree(search);
  }
}

TEST_P(Maintenance, AWordWhoseListWasCutShortIsToldByTheSearchStatus) {
  const Texts red = collection.add({"red fox", "red hen"});
  const Texts blue = collection.add({"blue cow"});
  collection.close();
  {
    // As a merge leaves the list of a word that passed its size limit.
    GlobalState* gsv = session.gsv();
    ScopedQdb did(gsv);
    ASSERT_EQ(did.open((dir / "c/parts/00000001.did").c_str(), QdbOpenFlag::kUpdate), kOk);
    FwAccess access;
    ASSERT_EQ(FwOpen(gsv, &access, did.get(), nullptr, FwUse::kWrite), kOk);
    const FieldId words = QDBN_field_id(gsv, did.get(), kFwWordField);
    std::array<char, kFwWordBytes> text{};
    FwCursor cursor;
    // The loop ends at the row of "red" or where no row can be read, and the assertion after it
    // makes sure that it was the former.
    while (QDBF_get_text(gsv, did.get(), words, cursor.row, text.data(), kFwWordBytes) == kOk &&
           std::string_view(text.data()) != "red") {
      ++cursor.row;
    }
    ASSERT_EQ(std::string_view(text.data()), "red");
    ASSERT_EQ(FwCursorRead(gsv, access, &cursor, kFwAllAux), kOk);
    // The mark is set in a copy, which then replaces the cursor's list and is written back to the
    // same row. No entry is taken out, so both hits for "red" stay.
    FwBytes list(cursor.list.span().begin(), cursor.list.span().end());
    FwMarkCut(*access.codec, &list);
    ASSERT_EQ(FwBufferFill(gsv, &cursor.list, list), kOk);
    ASSERT_EQ(FwCursorWrite(gsv, access, cursor, cursor.row), kOk);
    FwCursorRelease(&cursor);
  }
  const TestCollection again(session, dir);
  struct Case {
    const char* query;
    ZumStatus status;
    std::size_t hits;
  };
  // The phrase reads the marked list too and is told to be incomplete, although it finds its
  // document. "blue" does not need that list, and its answer stays a plain success.
  for (const Case& c : {Case{"red", ZUM_RESULTS_INCOMPLETE, 2}, Case{"\"red hen\"", ZUM_RESULTS_INCOMPLETE, 1},
                        Case{"blue", ZUM_OK, 1}}) {
    session.clear_messages();
    auto args = ZUM_RECORD_INIT(ZumSearchNewArgs);
    args.query = c.query;
    ZumSearch search = nullptr;
    EXPECT_EQ(ZumSearchNew(session, &search, &args), c.status) << c.query;
    EXPECT_EQ(session.reported("E2-0743"), c.status != ZUM_OK) << session.complaints();
    std::size_t hits = 0;
    for (ZumDocId document = 0; search != nullptr && ZumSearchNthToDocId(search, static_cast<std::int32_t>(hits),
                                                                         &document, nullptr) == ZUM_OK;)
      ++hits;
    EXPECT_EQ(hits, c.hits) << c.query;
    ZumSearchFree(search);
  }
}

TEST_P(Maintenance, WordListIsBuiltOnlyWhenItIsStale) {
  const Texts keys = {collection.add({"walking fox"}).front(), collection.add({"walked hen"}).front()};
  auto args = ZUM_RECORD_INIT(ZumAdminAssistArgs);
  args.collection = collection;
  // Run directly, the call leaves a list in memory. Queued, as below, it makes work that writes a
  // .wld file when the next submission runs it.
  EXPECT_EQ(ZumAdminAssist(session, &args), ZUM_OK);
  EXPECT_NE(collection.record()->spanning_list, nullptr);

  serve_everything();
  args.queue = ZUM_YES;
  EXPECT_EQ(ZumAdminAssist(session, &args), ZUM_OK);
  work_after(0);
  EXPECT_THAT(FilesIn(dir / "c/assists", ".wld"), ElementsAre("00000000"));
  // The new partition is younger than the word list on disk, and its "walks" must be found before
  // the list is built again.
  const Texts later = collection.add({"walks"});
  EXPECT_THAT(found("walk*"), UnorderedElementsAre(keys[0], keys[1], later[0]));
  EXPECT_EQ(ZumAdminAssist(session, &args), ZUM_OK);
  // The list is now stale, so the queued work writes 00000001. The wait of 1000 seconds that
  // follows lets the replaced 00000000 go.
  work_after(0);
  work_after(1000);
  EXPECT_THAT(FilesIn(dir / "c/assists", ".wld"), ElementsAre("00000001"));
  EXPECT_THAT(found("walk*"), UnorderedElementsAre(keys[0], keys[1], later[0]));
  EXPECT_EQ(session.complaints(), "");
}

TEST_P(Maintenance, DamagedNewestDescriptorGoesToTheMorgue) {
  const Texts keys = collection.add({"red fox"});
  collection.close();
  // The damaged list is the one that names the document just added, so finding the document at the
  // end shows that the repair brought its partition back.
  dir.write("c/pdd/00000001.pdd", "rubbish");
  const TestCollection again(session, dir);
  EXPECT_EQ(again.open_status(), ZUM_OPENED_UNAVAILABLE);
  // The repair is left to the session's own tasks, which get three rounds, a minute apart, to
  // bring the collection up.
  for (int round = 0; round < 3; ++round) {
    clock.advance_seconds(60);
    session.settle();
  }
  EXPECT_TRUE(dir.has("c/morgue/00000001.pdd"));
  EXPECT_EQ(InfoOf(again)->state, ZUM_STATE_UP);
  EXPECT_EQ(Found(session, again, "red"), keys);
}

using TopicIndexes = TopicSetTest;

TEST_F(TopicIndexes, FollowTheirPartitionsThroughAllMaintenance) {
  dir.write("kb/README", "");
  filled(open("kb/00000001.std", kNewSystem), "$control: 1\nBirds <Or>\n* \"hen\"\n* \"owl\"\n");
  // The topic set must be closed before the session below opens the same files through its
  // knowledge base.
  close_all();
  const std::string kb = dir / "kb";
  MovedClock clock;
  const TestSession session(false, [&](ZumSessionNewArgs& args) { args.topic_set = kb.c_str(); });
  const TestCollection collection(session, dir);
  const Texts first = collection.add({"fox", "hen"});
  const Texts second = collection.add({"owl", "cow"});
  EXPECT_THAT(FilesIn(dir / "c/topicidx", ".sid"), ElementsAre("00000001", "00000002"));
  EXPECT_EQ(collection.submit(ZUM_SUBMIT_DELETE, {first[0]}), ZUM_OK);

  // An index bears the number of its partition. The squeeze rewrites partition 1, which lost
  // "fox", as 3 and leaves 2 alone. The defragment rewrites 2 as 4 and leaves 3, and the merge
  // makes 5 of both. Cleaning in the same call removes the indexes of the replaced partitions.
  const std::pair<std::uint16_t, Texts> steps[] = {{ZUM_OPTIMIZE_SQUEEZE, {"00000002", "00000003"}},
                                                   {ZUM_OPTIMIZE_DEFRAGMENT, {"00000003", "00000004"}},
                                                   {ZUM_OPTIMIZE_MERGE, {"00000005"}}};
  for (const auto& [option, indexes] : steps) {
    clock.advance_seconds(60);
    EXPECT_EQ(Optimize(session, collection, option | ZUM_OPTIMIZE_CLEAN), ZUM_OK);
    EXPECT_EQ(FilesIn(dir / "c/topicidx", ".sid"), indexes);
    EXPECT_THAT(Found(session, collection, "hen, owl"), UnorderedElementsAre(first[1], second[0])) << option;
    // The name reaches the topic through the knowledge base of the session's own set, whose index answers it.
    EXPECT_THAT(Found(session, collection, "Birds"), UnorderedElementsAre(first[1], second[0])) << option;
  }
  EXPECT_EQ(session.complaints(), "");
}

}  // namespace
}  // namespace zum::test
