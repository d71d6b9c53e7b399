/*
 * Keeps several partitions open together and checks how documents, primary ids and places in the
 * order lead to them. Partitions take consecutive document numbers from 1 as they are added, and a
 * primary id leads through the runs of its partition to such a number, or to 0 where nothing has
 * it. Later tests cover how far tables are opened, which code a failed open returns, and what
 * remains after a load that fails or runs out of memory.
 */
#include "engine/partition/partition_set.h"

#include "engine/partition/owner.h"
#include "engine/partition/pruning.h"
#include "messages/database.h"
#include "messages/partitions.h"
#include "support/bare_partitions.h"
#include "support/faults.h"

namespace zum::test {
namespace {

using Partitions = BarePartitionTest;

TEST_F(Partitions, DocumentsAndPrimaryIdsLeadToTheirPartitions) {
  // Here a has documents 1 to 3 with ids 10, 20 and 21, and b has documents 4 and 5 with ids 11
  // and 12.
  Partition* a = add(make("a", 3, {{10, 1}, {20, 2}}));
  Partition* b = add(make("b", 2, {{11, 2}}));
  EXPECT_EQ(b->base, 4U);
  EXPECT_EQ(b->order_key, 2U);
  for (const auto& [id, document] : {std::pair{9U, 0U}, {10, 1}, {11, 4}, {12, 5}, {13, 0}, {20, 2}, {21, 3}}) {
    EXPECT_EQ(PrtPriLookup(gsv, id), document) << id;
  }
  Partition* found = nullptr;
  std::uint16_t row = 0;
  // Document 5 less the base 4 of b gives row 1; document 6 lies past the last partition.
  ASSERT_EQ(PrtFindDoc(gsv, 5, &found, &row), kOk);
  EXPECT_EQ(found, b);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(PrtFindDoc(gsv, 6, &found, &row), kFailed);
  EXPECT_EQ(PrtSetTotals(gsv).documents, 5U);

  // Two paths that differ only in case must stay two partitions.
  Partition* upper = add(make("A", 1));
  EXPECT_EQ(PrtFindByPath(gsv, (dir / "parts/a").c_str()), a);
  EXPECT_EQ(PrtFindByPath(gsv, (dir / "parts/A").c_str()), upper);

  // Closing a leaves the base of b at 4, so id 11 still leads to document 4, and documents 1 to 3
  // lead nowhere.
  EXPECT_EQ(PrtCloseRange(gsv, 1, 0), kOk);
  EXPECT_EQ(listed(), "b A ");
  EXPECT_EQ(PrtPriLookup(gsv, 10), 0U);
  EXPECT_EQ(PrtPriLookup(gsv, 11), 4U);
  EXPECT_EQ(PrtFindDoc(gsv, 3, &found, &row), kFailed);
}

TEST_F(Partitions, PrimaryIdsThatAnotherPartitionHasStayThatPartitions) {
  Partition* a = add(make("a", 3, {{10, 3}}));
  // Ids 12 to 14 meet those of a at 12 alone, yet b loses its whole range: 13 and 14 give 0 below
  // as well.
  Partition* b = add(make("b", 3, {{12, 3}}));
  Partition* c = add(make("c", 3, {{10, 3}}), {.no_primary_ranges = true});
  // A single message, from b; c has the same ids as a but asked for no ranges, so it has nothing
  // to report.
  EXPECT_THAT(state.take_codes(), ::testing::ElementsAre(msg::kPartitionPrimaryIdsTaken));
  const auto lookups = [&] {
    std::string documents;
    for (std::uint32_t id = 9; id < 16; ++id)
      documents += std::to_string(PrtPriLookup(gsv, id)) + " ";
    return documents;
  };
  EXPECT_EQ(lookups(), "0 1 2 3 0 0 0 ");
  // Freeing partitions that never got their ranges must not take ids away from a.
  EXPECT_EQ(PrtFree(gsv, b), kOk);
  EXPECT_EQ(PrtFree(gsv, c), kOk);
  EXPECT_EQ(lookups(), "0 1 2 3 0 0 0 ");
  EXPECT_EQ(PrtFree(gsv, a), kOk);
  EXPECT_EQ(lookups(), "0 0 0 0 0 0 0 ");
}

TEST_F(Partitions, AReplacementTakesThePlaceOnlyOnceThatIsFree) {
  Partition* a = add(make("a", 1));
  Partition* b = add(make("b", 2));
  const Partition* c = add(make("c", 1));
  const std::string path = make("new", 2);
  // While b is there, order key 2 is taken, and base 3 falls inside its documents 2 and 3.
  for (const PartitionOpenArgs& taken :
       {PartitionOpenArgs{.path = path.c_str(), .order_key = 2}, {.path = path.c_str(), .base = 3}}) {
    EXPECT_EQ(PrtNew(gsv, nullptr, taken), kFailed);
    EXPECT_THAT(state.take_codes(), ::testing::ElementsAre(msg::kPartitionPlaceTaken));
  }
  EXPECT_EQ(listed(), "a b c ");

  EXPECT_EQ(PrtFree(gsv, b), kOk);
  // PrtSeek gives the partition before the given place, so with b gone the one before c is a,
  // until the replacement fills the gap.
  EXPECT_EQ(PrtSeek(gsv, c->order_key, c->sequence), a);
  const Partition* replacement = add(path, {.order_key = 2, .sequence = 2, .base = 2});
  EXPECT_EQ(listed(), "a new c ");
  EXPECT_EQ(PrtSeek(gsv, c->order_key, c->sequence), replacement);
  EXPECT_EQ(PrtSeek(gsv, 0, c->sequence), nullptr);
}

TEST_F(Partitions, TheCollectionsNumberGoesIntoPrimaryIds) {
  // Static, because gsv keeps the address of the table after this function has returned.
  static constexpr PartitionOwnerServices kThird = {
      [](GlobalState*, const CollectionHandle*) { return PartitionOwner{.number = 3}; }};
  gsv->partition_owners = &kThird;
  add(make("a", 2, {{5, 2}}),
      {.options = PrtOption::kStyleDescriptors, .collection = reinterpret_cast<CollectionHandle*>(this)});
  // Collection 3 puts 3 - 1 = 2 into the top byte. The rest is id 6, the second of the run that
  // starts at 5, hence document 2.
  EXPECT_EQ(PrtPriLookup(gsv, 0x02000006), 2U);
}

TEST_F(Partitions, TablesOpenOnlyAsFarAsNeeded) {
  const DocIdRuns runs = {{1, 2}};
  // With the runs and the count handed over, neither has to be read from a table, so the document
  // table stays closed.
  Partition* partition = add(make("a", 2, runs), {.runs = runs, .document_count = 2});
  EXPECT_EQ(PrtOpen(gsv, partition, PrtNeed::kCount), kPrtAlreadyOpen);
  EXPECT_EQ(partition->ddd, nullptr);
  EXPECT_NE(PrtGet(gsv, partition->number, PrtNeed::kDocumentTable)->ddd, nullptr);
  EXPECT_EQ(partition->did, nullptr);
  EXPECT_EQ(PrtOpen(gsv, partition, PrtNeed::kEverything), kOk);
  EXPECT_NE(partition->did, nullptr);
}

TEST_F(Partitions, TheIndexOfAnotherTableIsRefusedEveryTime) {
  const std::string path = make("a", 1);
  // The word index keeps the old stamp, so the two tables no longer belong together.
  change(path + ".ddd", [&](QdbHandle* ddd) { return DddStampSet(gsv, ddd, kStamp + 1); });
  Partition* partition = add(path);
  // The second attempt shows that a failed open is not taken for an open partition later.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(PrtOpen(gsv, partition, PrtNeed::kEverything), msg::kPartitionStampsDiffer);
    EXPECT_EQ(partition->open_state, PrtOpenState::kOpenFailed);
  }
}

TEST_F(Partitions, ATableWithoutItsColumnFailsTheOpenWithItsOwnCode) {
  struct Case {
    const char* extension;
    const char* column;
    PrtNeed need;
    MessageCode code;
    bool reported;
  };
  const Case cases[] = {
      {kDddExtension, "_DDDSTAMP", PrtNeed::kEverything, msg::kPartitionDddStampUnread, true},
      {kDddExtension, "_DOCIDX", PrtNeed::kCountAndRuns, msg::kPartitionRunsUnread, false},
      {kDidExtension, "FWIDX", PrtNeed::kEverything, msg::kPartitionDidStampUnread, true},
  };
  const DocIdRuns runs = {{1, 1}};
  for (const Case& test : cases) {
    // The column is renamed in a copy of the style's descriptor, and the table made anew from that copy.
    const std::string name = std::string("without") + test.column;
    std::string descriptor = dir.read(std::string("style/style.") + test.extension);
    // The new name has the same length, and since it no longer matches, the search can go on from
    // the same position.
    for (std::size_t at = descriptor.find(test.column); at != std::string::npos; at = descriptor.find(test.column, at))
      descriptor.replace(at, 1, "Z");
    dir.write("style/" + name + "." + test.extension, descriptor);
    const std::string path = make(name, 1, runs);
    ScopedQdb table(gsv);
    ASSERT_EQ(table.create((path + "." + test.extension).c_str(), ("../style/" + name + "." + test.extension).c_str()),
              kOk)
        << state.text();
    ASSERT_EQ(table.close(), kOk);

    Partition* partition = add(path, {.runs = runs, .document_count = 1});
    // Closed first, so that the open below has to go to the altered table for what the case needs.
    ASSERT_EQ(PrtClose(gsv, partition), kOk);
    EXPECT_EQ(PrtOpen(gsv, partition, test.need), test.code) << test.column;
    EXPECT_EQ(state.reported(test.code), test.reported) << test.column;
    EXPECT_EQ(partition->open_state, PrtOpenState::kOpenFailed) << test.column;
  }
}

TEST_F(Partitions, ALoadThatFailsLeavesNoPartition) {
  // A list of paths has a zero byte after each path and ends with an empty one; c_str() supplies
  // the last zero.
  const std::string good = make("a", 1) + '\0';
  std::filesystem::remove(make("wordless", 1) + ".did");
  for (const auto& [bad, code] : {std::pair<std::string, MessageCode>{dir / "none", msg::kPartitionDddNotOpened},
                                  {make("empty", 0), msg::kPartitionWithoutDocuments}}) {
    EXPECT_EQ(PrtSetLoad(gsv, {.paths = (good + bad + '\0').c_str()}), kFailed);
    EXPECT_TRUE(state.reported(code));
    // The good path comes first in the list, so a partition that had already loaded has to go as
    // well.
    EXPECT_EQ(listed(), "");
  }
  EXPECT_EQ(PrtSetLoad(gsv, {.directory = "-"}), kOk);
  ASSERT_EQ(PrtSetLoad(gsv, {.file_list = (dir / "parts/[aw]*.ddd").c_str(), .paths = good.c_str()}), kOk);
  // The pattern also matches "wordless", but with the list of paths given too, just a is loaded.
  EXPECT_EQ(listed(), "a ");
  ASSERT_EQ(PrtSetLoad(gsv, {.file_list = (dir / "parts/w*.ddd").c_str()}), kOk);
  // A load gets by without the word index; its absence shows when everything is asked for.
  EXPECT_EQ(PrtOpen(gsv, PrtGet(gsv, 1, PrtNeed::kNothing), PrtNeed::kEverything), msg::kPartitionDidNotOpened);
}

TEST_F(Partitions, ADescriptorWithoutRunsLoadsNothing) {
  make("a", 1);
  // The descriptor has columns for path and count but none for runs, and the load must fail
  // instead of going on without them.
  dir.write("parts/bare.pd",
            "$control: 1\ndescriptor:\n{\n  data-table: pd1\n  {\n    varwidth: _PDD_PARTNAME\tpd2\n  }\n"
            "  data-table: pdf\n  {\n    varwidth: _PDD_PARTPATH\tpdv\n"
            "    fixwidth: _PDD_NUMDOCS\t2 unsigned-integer\n  }\n}\n$$\n");
  {
    ScopedQdb table(gsv);
    ASSERT_EQ(table.create((dir / "parts/bare.pdd").c_str(), (dir / "parts/bare.pd").c_str()), kOk) << state.text();
    EXPECT_EQ(QDBN_write_string(gsv, table.get(), kPddPathField, 0, "a"), kOk);
    EXPECT_EQ(QDBN_set_int(gsv, table.get(), kPddCountField, 0, 1), kOk);
  }
  EXPECT_EQ(PrtSetLoad(gsv, {.directory = (dir / "parts/bare").c_str()}), kFailed);
  EXPECT_THAT(state.take_codes(), ::testing::ElementsAre(msg::kQdbNoSuchField));
  EXPECT_EQ(listed(), "");
}

TEST_F(Partitions, RunningOutOfMemoryLeaksNothing) {
  const std::string paths = make("a", 2, {{1, 1}, {5, 1}}) + '\0' + make("b", 1, {{9, 1}}) + '\0';
  // Loads once without a fault, so a failure below comes from the allocation that was refused.
  ASSERT_EQ(PrtSetLoad(gsv, {.paths = paths.c_str()}), kOk);
  PrtSetFree(gsv);
  FailEachAllocation(state, [&](const ScopedFault&) {
    if (PrtSetLoad(gsv, {.paths = paths.c_str()}) == kOk) {
      EXPECT_EQ(PrtPriLookup(gsv, 9), 3U);
    }
    // Freed after a failed load as well as a good one, so that the next round starts from an empty
    // set.
    PrtSetFree(gsv);
  });
}

TEST_F(Partitions, RelativePathsLeadFromTheBase) {
  // The second argument is a file, and the path leads from its directory: from a/b in this line,
  // from x in the next.
  EXPECT_EQ(PrtRelativePath(gsv, "a/b/c", "a/b/x.pdd"), "c");
  EXPECT_EQ(PrtRelativePath(gsv, "a/b/c", "x/y.pdd"), "../a/b/c");
  EXPECT_EQ(PrtRelativePath(gsv, "/a/b", "x/y.pdd"), "/a/b");
  // From an absolute base a relative path is made absolute by way of the current directory.
  EXPECT_EQ(PrtRelativePath(gsv, "a", "/x/y.pdd"), (std::filesystem::current_path() / "a").string());
}

}  // namespace
}  // namespace zum::test
