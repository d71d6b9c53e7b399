/*
 * Checks the record searches: by value in a plain or an indexed field, through an order column
 * kept up by updates, and along a run of equal entries. The order column is tested against a
 * simple model, a map from record to key, which goes through the same random changes and is
 * compared after every step. The other tests use small fixed columns in which the right position
 * can be read off.
 */
#include "storage/database/record_search.h"

#include <map>
#include <random>

#include "fixture.h"
#include "messages/database.h"

namespace zum::test {
namespace {

using testing::ElementsAre;
using testing::Pair;
using RecordSearch = DatabaseOperations;

TEST_F(RecordSearch, AMissNamesTheEntryBeforeTheKey) {
  create(Table("t", "fixwidth: word 4 TEXT"));
  const auto find = [&](const char* key, QdbSearch method) {
    // Starts at 99, which no search here should give, so a position that was not written is
    // noticed.
    std::int32_t position = 99;
    const StatusCode status = QDB_find_record(gsv, db.get(), kNoField, id("word"), 0, kQdbAllEntries, nullptr, key,
                                              method, &position, nullptr);
    return std::pair(status, position);
  };
  // On a miss a bisection gives the last entry below the key, or -1 when there is none, as in an
  // empty column. "ful" falls between "d" and "full" and gives 1.
  EXPECT_THAT(find("b", QdbSearch::kBisect), Pair(kQdbNotFound, -1));
  fill("word", {"b", "d", "full", "h"});
  EXPECT_THAT(find("a", QdbSearch::kBisect), Pair(kQdbNotFound, -1));
  // Case does not matter, and "fuller" finds "full" because the field holds only 4 characters.
  EXPECT_THAT(find("B", QdbSearch::kBisect), Pair(kOk, 0));
  EXPECT_THAT(find("ful", QdbSearch::kBisect), Pair(kQdbNotFound, 1));
  EXPECT_THAT(find("fuller", QdbSearch::kBisect), Pair(kOk, 2));
  EXPECT_THAT(find("z", QdbSearch::kBisect), Pair(kQdbNotFound, 3));
  EXPECT_THAT(find("d", QdbSearch::kScan), Pair(kOk, 1));
  // A scan does not rely on the order, so its miss gives the last position, 3, even for a key that
  // sorts before them all.
  EXPECT_THAT(find("a", QdbSearch::kScan), Pair(kQdbNotFound, 3));

  EXPECT_EQ(QDB_find_value(gsv, db.get(), 99, "b", nullptr, nullptr), kFailed);
  EXPECT_TRUE(state.reported(msg::kQdbSearchFailed));
}

TEST_F(RecordSearch, FindsTheOneLiveRecordAmongDeletedOnesOfTheSameValue) {
  // The two tables belong together by record number: `_SECURITY` of record 4 decides whether the
  // key of record 4 counts as live.
  create(Table("doc", "fixwidth: _SECURITY 4 UNSIGNED-INTEGER") + Table("key", "varwidth: key dat;/indexed = yes"));
  // "k" stands in 8 records between other keys, so the search must go through equal entries in the
  // index and can't stop at the first.
  const std::vector<std::string> keys = {"a", "k", "k", "z", "k", "k", "k", "b", "k", "k", "y", "k", "x"};
  fill("key", keys);
  fill("_SECURITY", std::vector<std::string>(keys.size(), "0x80000000"));
  // With all records marked as deleted, a key that is present 8 times is still not found.
  EXPECT_EQ(QDB_find_value(gsv, db.get(), id("key"), "k", nullptr, nullptr), kQdbNotFound);
  for (RecNo live = 0; live < std::ssize(keys); ++live) {
    set("_SECURITY", live, "0");
    RecNo found = -1;
    EXPECT_EQ(QDB_find_value(gsv, db.get(), id("key"), keys[live].c_str(), nullptr, &found), kOk);
    EXPECT_EQ(found, live);
    set("_SECURITY", live, "0x80000000");
  }
}

TEST_F(RecordSearch, AnOrderColumnStaysSortedThroughInsertsChangesAndRemovals) {
  create(Table("t", "fixwidth: value 4 SIGNED-INTEGER") + Table("o", "fixwidth: order 3 SIGNED-INTEGER"));
  const FieldId order = id("order");
  const FieldId value = id("value");
  constexpr int kRecords = 12;
  ASSERT_EQ(QDBF_grow(gsv, db.get(), value, kRecords), kOk);
  // The fixed seed gives the same steps on each run, so a failure can be repeated.
  std::mt19937 random(3);
  std::map<RecNo, std::int32_t> model;
  for (int step = 0; step < 200; ++step) {
    const auto record = static_cast<RecNo>(random() % kRecords);
    // Nine possible keys, -4 to 4, for 12 records make equal keys frequent.
    const auto key = static_cast<std::int32_t>(random() % 9) - 4;
    using enum QdbOrderAction;
    // Must be decided before the next statement, where `model[record]` creates the entry and would
    // make each insert look like a change.
    const QdbOrderAction action = !model.contains(record) ? kInsert : step % 2 == 0 ? kChange : kRemove;
    // The new value is stored before the order column is updated, so until then the record's entry
    // may stand at the place of its old value.
    ASSERT_EQ(QDBF_set_int(gsv, db.get(), value, record, model[record] = key), kOk);
    if (action == kRemove) model.erase(record);
    ASSERT_EQ(QDB_idx_update(gsv, db.get(), order, value, record, nullptr, key, action), kOk) << state.text();

    const auto look_up = [&](QdbOrderQuery query, std::int32_t argument) {
      std::int32_t out = 0;
      return QDB_idx_lookup(gsv, db.get(), order, value, nullptr, query, argument, &out) == kOk ? out : -1;
    };
    ASSERT_EQ(QDBF_used_count(gsv, db.get(), order), std::ssize(model));
    std::vector<std::int32_t> sorted;
    for (std::int32_t position = 0; position < std::ssize(model); ++position) {
      // The two queries must undo each other: the record found at a position has to lead back to
      // that position.
      const RecNo at = look_up(QdbOrderQuery::kRecordAtPosition, position);
      ASSERT_EQ(look_up(QdbOrderQuery::kPositionOfRecord, at), position);
      sorted.push_back(model.at(at));
    }
    ASSERT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    // After a removal the key may be gone altogether. Otherwise only the values are compared,
    // since with equal keys any of their records is a right answer.
    if (action != kRemove) {
      ASSERT_EQ(model.at(look_up(QdbOrderQuery::kRecordWithValue, key)), key);
      ASSERT_EQ(sorted.at(look_up(QdbOrderQuery::kPositionOfValue, key)), key);
    }
  }
  // Record 12 was never entered, so there is nothing to remove.
  EXPECT_EQ(QDB_idx_update(gsv, db.get(), order, value, kRecords, nullptr, 0, QdbOrderAction::kRemove), kFailed);
}

TEST_F(RecordSearch, WalksAMarkedRunDownwardsAndThenUpwards) {
  create(Table("t", "fixwidth: order 3 UNSIGNED-INTEGER"));
  // The top bit of a 3-byte entry, 0x800000, marks it as part of a run, and the remaining bits are
  // the record: 0x800003 is record 3. Positions 1 to 3 form the run here.
  fill("order", {"4", "0x800003", "0x800000", "0x800002", "1"});
  const auto run_at = [&](std::int32_t position) {
    std::vector<RecNo> records;
    const auto visit = [&](std::int32_t, RecNo record) { return records.push_back(record), kOk; };
    EXPECT_EQ(QINDEX_each_equal(gsv, db.get(), id("order"), position, visit), kOk);
    return records;
  };
  // From position 2 the walk gives record 0, goes down to position 1 for record 3, and then up to
  // position 3 for record 2.
  EXPECT_THAT(run_at(2), ElementsAre(0, 3, 2));
  // An unmarked entry stands alone, even though the entry next to it is marked.
  EXPECT_THAT(run_at(0), ElementsAre(4));
  EXPECT_THAT(run_at(4), ElementsAre(1));
}

}  // namespace
}  // namespace zum::test
