/*
 * Checks what the document table keeps on disk and how damage in it is found. The layouts that
 * ship with the installation are loaded first, then small tables are made to look at the bitmap of
 * deleted documents, the exact bytes of stamps and runs, and the checks of rows. Damage is written
 * through the field functions into an open table, and a check of one row is compared with the walk
 * over the whole table.
 */
#include "engine/partition/document_table.h"

#include "storage/database/field_index.h"
#include "storage/database/handle.h"
#include "storage/database/packing.h"
#include "storage/database/record_search.h"
#include "support/bare_partitions.h"

namespace zum::test {
namespace {

using DocumentTable = BarePartitionTest;

TEST_F(DocumentTable, TheShippedLayoutsLoadAndShareNoFileName) {
  const std::string home = InstallationPath();
  for (const std::string& style : {home + "/style/style.", home + "/wordcount/style/style."}) {
    for (const char* extension : {"ddd", "did", "pdd", "sid", "wld"}) {
      // The same path is used for each layout, since what counts is that the table can be made,
      // not what it holds.
      EXPECT_EQ(QDB_make(gsv, (dir / "table.x").c_str(), (style + extension).c_str()), kOk) << state.text();
    }
    ScopedQdb ddd(gsv);
    ScopedQdb did(gsv);
    ASSERT_EQ(QDB_open_descriptor(gsv, ddd.out(), (style + "ddd").c_str()), kOk);
    ASSERT_EQ(QDB_open_descriptor(gsv, did.out(), (style + "did").c_str()), kOk);
    // Both tables of a partition lie under one path, so a file name they shared would make one
    // overwrite the other.
    EXPECT_EQ(QDB_name_clash(gsv, ddd.get(), did.get()), kOk);
  }
  // These two layouts are asked for by a bare name instead of the path of a style file.
  for (const char* name : {"uid", "wld"})
    EXPECT_EQ(QDB_make(gsv, (dir / "table.x").c_str(), name), kOk);

  ScopedQdb pdd(gsv);
  std::array<char, 65> version{};
  ASSERT_EQ(QDB_open_descriptor(gsv, pdd.out(), (home + "/style/style.pdd").c_str()), kOk);
  EXPECT_EQ(QDBN_get_text(gsv, pdd.get(), "_DBVERSION", 0, version.data(), version.size()), kOk) << state.text();
  EXPECT_STREQ(version.data(), "zum12");
}

TEST_F(DocumentTable, TheBitmapMarksOnlyDeletedDocuments) {
  struct Case {
    const char* column;
    const char* field;
    std::vector<const char*> values;
    std::vector<std::uint8_t> bits;
  };
  // In _SECURITY the top bit marks a deletion: rows 2 and 8 have it, giving bit 2 of the first
  // byte (0x04) and bit 0 of the second (0x01), while 5 and 0x4100 mark nothing. In _DELETE both
  // "1" and "yes" count, so rows 1 and 2 give 0x06. A table with neither column gives no bitmap at
  // all.
  const Case cases[] = {
      {"fixwidth: _SECURITY 4 unsigned-integer",
       "_SECURITY",
       {"0", "5", "0x80000000", "0x4100", "0", "0", "0", "0", "0xFFFFFFFF"},
       {0x04, 0x01}},
      {"varwidth: _DELETE del", "_DELETE", {"0", "1", "yes"}, {0x06}},
      {"varwidth: OTHER oth", "OTHER", {"1"}, {}},
  };
  for (const Case& test : cases) {
    const std::string layout = dir.write(std::string(test.field) + ".lay",
                                         std::string("$control: 1\ndescriptor:\n{\ndata-table: doc\n{\n") +
                                             "fixwidth: _DOCID 4 unsigned-integer\n" + test.column + "\n}\n}\n");
    ScopedQdb ddd(gsv);
    ASSERT_EQ(ddd.create((dir / "a.ddd").c_str(), layout.c_str()), kOk) << state.text();
    RecNo row = 0;
    for (const char* value : test.values)
      ASSERT_EQ(QDBN_set_text(gsv, ddd.get(), test.field, row++, value), kOk);

    HeapPtr<std::uint8_t> bits;
    ASSERT_EQ(DddDeletedBitmap(gsv, ddd.get(), 0, &bits), kOk) << state.text();
    // No bitmap is a null pointer, not a buffer of zeros; the range built from it below is then
    // empty.
    ASSERT_EQ(static_cast<bool>(bits), !test.bits.empty());
    EXPECT_EQ(std::vector(bits.get(), bits.get() + test.bits.size()), test.bits) << test.field;
  }
}

TEST_F(DocumentTable, StampsAndRunsHaveTheirBytes) {
  const std::string path = make("a", 3, {{0x0102, 1}, {7, 2}});
  const auto bytes = [&](const char* extension, const char* field, RecNo row) {
    ScopedQdb table(gsv);
    EXPECT_EQ(table.open((path + extension).c_str()), kOk);
    std::vector<std::uint8_t> value(static_cast<std::size_t>(QDBN_size(gsv, table.get(), field, row)));
    EXPECT_EQ(QDBN_read(gsv, table.get(), field, row, value.data(), static_cast<std::int32_t>(value.size())), kOk);
    return value;
  };
  using ::testing::ElementsAre;
  // Each run is its first id and its length, four bytes apiece with the low byte first: 0x0102 and
  // 1, then 7 and 2. Four zero bytes close the list.
  EXPECT_THAT(bytes(".ddd", "_DOCIDX", 0), ElementsAre(2, 1, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0));
  // Rows 3 and 4 hold 0x89AB and 0xCDEF, the two halves of one value with the high half first; in
  // each the low byte follows a leading zero.
  EXPECT_THAT(bytes(".did", "FWIDX", 3), ElementsAre(0, 0xAB, 0x89));
  EXPECT_THAT(bytes(".did", "FWIDX", 4), ElementsAre(0, 0xEF, 0xCD));
  EXPECT_THAT(bytes(".did", "FWIDX", 6), ElementsAre(0, 1, 0));
}

/// A row that a search hands out is read alone, and one that is damaged fails alone; the walk of every row finds it.
TEST_F(DocumentTable, EachRowThatASearchHandsOutIsCheckedAlone) {
  constexpr int kCount = 40;
  const std::string path = make("a", kCount, {{1, kCount}});
  ScopedQdb ddd(gsv);
  ASSERT_EQ(ddd.open((path + ".ddd").c_str()), kOk) << state.text();
  const DocIdRuns runs = {{1, kCount}};
  const char* why = nullptr;
  // The range is half open, so row to row + 1 covers a single row. A failure leaves in why the
  // name of the field at fault.
  const auto row_fails = [&](RecNo row) { return DddCheckRow(gsv, ddd.get(), row, row + 1, &why) != kOk; };
  for (RecNo row = 0; row < kCount; ++row)
    EXPECT_FALSE(row_fails(row)) << row << " " << state.text();
  EXPECT_EQ(DddCheckShape(gsv, ddd.get(), kCount, runs, &why), kOk) << state.text();
  EXPECT_EQ(DddCheckRows(gsv, ddd.get(), kCount, runs, &why), kOk) << state.text();
  // Runs that add up to 39 ids cannot describe 40 rows, which the check of the shape notices.
  EXPECT_EQ(DddCheckShape(gsv, ddd.get(), kCount, DocIdRuns{{1, kCount - 1}}, &why), kFailed);

  // The run starts at 1, so row 30 should have id 31. Its neighbour must still pass, or one bad
  // row would spoil others.
  ASSERT_EQ(QDBN_set_int(gsv, ddd.get(), kDocIdField, 30, 999), kOk);
  EXPECT_TRUE(row_fails(30));
  EXPECT_STREQ(why, kDocIdField);
  EXPECT_FALSE(row_fails(29));
  EXPECT_EQ(DddCheckRows(gsv, ddd.get(), kCount, runs, &why), kFailed);
  // The right id goes back in, so that the next failure can come from the key index alone.
  ASSERT_EQ(QDBN_set_int(gsv, ddd.get(), kDocIdField, 30, 31), kOk);

  // Two entries of the key index that changed places, as where the bytes of either were garbled.
  const FieldId key = QDBN_field_id(gsv, ddd.get(), kKeyField);
  QindexInfo info;
  ASSERT_EQ(QINDEX_info(gsv, ddd.get(), *QDB_field_entry(gsv, ddd.get(), key), &info), kOk);
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  ASSERT_EQ(QDBF_get_int(gsv, ddd.get(), info.index_id, 5, &first), kOk);
  ASSERT_EQ(QDBF_get_int(gsv, ddd.get(), info.index_id, 25, &second), kOk);
  ASSERT_EQ(QDBF_set_int(gsv, ddd.get(), info.index_id, 5, static_cast<std::int32_t>(second)), kOk);
  ASSERT_EQ(QDBF_set_int(gsv, ddd.get(), info.index_id, 25, static_cast<std::int32_t>(first)), kOk);
  // An index entry also names its record, so the entry read from place 5 leads to the row whose
  // place is now wrong.
  EXPECT_TRUE(row_fails(QdbEntryRecord(static_cast<std::int32_t>(first))));
  EXPECT_STREQ(why, kKeyField);
  EXPECT_EQ(DddCheckRows(gsv, ddd.get(), kCount, runs, &why), kFailed);
}

}  // namespace
}  // namespace zum::test
