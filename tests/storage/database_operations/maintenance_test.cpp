/*
 * Checks packing, renaming, retaining, emptying and refreshing of whole databases, mostly by what
 * a fresh opening then finds in the files. `create_sample` makes a known database and
 * `expect_sample` recognises it again. `fail_each` joins the two: it repeats an operation on a new
 * sample, lets a later file operation fail each time, and hands the status to a check that looks
 * at the files left behind. Tests that look for changes made elsewhere use a second `TestState` as
 * another instance.
 */
#include "storage/database/maintenance.h"

#include <filesystem>
#include <set>

#include "fixture.h"
#include "messages/database.h"
#include "storage/database/packing.h"
#include "storage/database/statistics.h"
#include "support/faults.h"

namespace zum::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

const Operations kFileOperations = {Operation::kOpen,  Operation::kRead,   Operation::kWrite, Operation::kFlush,
                                    Operation::kClose, Operation::kRename, Operation::kRemove};

class Maintenance : public DatabaseOperations {
 protected:
  // The sample is four files: `base.ddd`, `base.doc` with the table of `n` and `s`, `base.dat`
  // with the values of `s`, and `base.out`. The last is marked `packed: no` and so stays a
  // separate file after a pack. `more` is added at the top level of the descriptor.
  void create_sample(QdbOpenFlags flags = {}, const std::string& more = "") {
    create(Table("doc", "fixwidth: n 4 SIGNED-INTEGER;varwidth: s dat") +
               Table("out", "packed: no;fixwidth: kept 4 TEXT") + more,
           flags);
    fill("n", {"1", "2"});
    fill("s", {"one", "two"});
    fill("kept", {"k"});
  }

  void expect_sample() {
    EXPECT_THAT(column("n"), ElementsAre("1", "2"));
    EXPECT_THAT(column("s"), ElementsAre("one", "two"));
    EXPECT_THAT(column("kept"), ElementsAre("k"));
  }
  // Closes the database again, so that the next round can remove or replace its files.
  void expect_sample_at(const std::string& where) {
    ASSERT_EQ(db.open(where.c_str()), kOk) << state.text();
    expect_sample();
    db.close();
  }

  // Descriptor files are left out, and the set sorts the names, which lets tests list them in
  // alphabetical order.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (entry.path().extension() != ".dsc") names.insert(entry.path().filename());
    }
    return names;
  }

  /// Runs `action` on a new sample with each file operation failing in turn, and then `check` on its status.
  void fail_each(FunctionRef<StatusCode()> action, FunctionRef<void(StatusCode)> check) {
    // Were the action to make 20 file operations, rounds 1 to 20 would each lose one and round 21
    // would run undisturbed and end the loop. A failed expectation ends it too.
    for (int nth = 1; !HasFailure(); ++nth) {
      SCOPED_TRACE(nth);
      // Whatever the round before left, target files included, must not pass for a result of this
      // one. The set of names is complete before the first file goes.
      for (const std::string& name : files()) {
        std::filesystem::remove(dir / name);
      }
      create_sample(QdbOpenFlag::kLarge);
      ASSERT_EQ(db.close(), kOk);
      state.clear_messages();
      // Held in an optional so that it can be lifted before `check`, whose own file operations
      // would otherwise be counted and could be struck. `struck` has to be read before that.
      std::optional<ScopedFault> fault(std::in_place, kFileOperations, nth);
      const StatusCode status = action();
      const bool struck = fault->struck();
      fault.reset();
      check(status);
      // A struck action may still report success; `check` has already judged that. Only a round in
      // which nothing was struck has to return kOk.
      if (struck) continue;
      EXPECT_EQ(status, kOk) << state.text();
      break;
    }
  }
};

TEST_F(Maintenance, AFailedPackLosesNothingAndLeavesNothing) {
  fail_each([&] { return QDB_pack(gsv, path.c_str()); },
            [&](StatusCode status) {
              // After a failure the four original files must be there with no leftover beside
              // them.
              if (status != kOk) {
                EXPECT_THAT(files(), ElementsAre("base.dat", "base.ddd", "base.doc", "base.out"));
              }
              expect_sample_at(path);
            });
  // These are the files of the last, undisturbed round: the table and its values have gone into
  // `base.ddd`.
  EXPECT_THAT(files(), ElementsAre("base.ddd", "base.out"));
}

TEST_F(Maintenance, PackingToATargetKeepsTheSource) {
  const std::string target = dir / "copy.ddd";
  fail_each([&] { return QDB_pack(gsv, path.c_str(), target.c_str()); },
            [&](StatusCode status) {
              // Success adds `copy.ddd` and `copy.out` to the four source files; a failure must
              // leave no part of a target.
              EXPECT_EQ(files().size(), status == kOk ? 6 : 4);
              expect_sample_at(path);
              if (status == kOk) expect_sample_at(target);
            });
}

TEST_F(Maintenance, FilesBeyondAFullContainerLieBesideItUnderItsName) {
  constexpr int kTables = 50;
  std::string tables;
  for (int i = 0; i < kTables; ++i) {
    tables += Table("t" + std::to_string(i), "fixwidth: f" + std::to_string(i) + " 4 TEXT");
  }
  create_sample({}, tables);
  fill("f0", {"head"});
  fill("f49", {"tail"});
  ASSERT_EQ(db.close(), kOk);
  const std::string target = dir / "copy.ddd";
  // The copy is made first, while the source is still unpacked; the second call then packs the
  // source in place.
  ASSERT_EQ(QDB_pack(gsv, path.c_str(), target.c_str()), kOk) << state.text();
  ASSERT_EQ(QDB_pack(gsv, path.c_str()), kOk) << state.text();
  for (const std::string& where : {path, target}) {
    ASSERT_EQ(db.open(where.c_str()), kOk) << state.text();
    expect_sample();
    EXPECT_EQ(get("f0") + get("f49"), "headtail");
  }
  // Each database ends as 8 files: the container, the `.out` file, and 6 of the 52 others (`.doc`,
  // `.dat` and the 50 added tables) that found no room inside. The next line shows that this
  // happens without a message.
  EXPECT_EQ(files().size(), 2 * 8);
  EXPECT_EQ(state.text(), "");
}

TEST_F(Maintenance, AnUnpackedDatabaseIsNotPacked) {
  // Outside a table block the option holds for the whole database, so the pack is refused and the
  // sample must be unharmed.
  create_sample({}, "packed: no\n");
  ASSERT_EQ(db.close(), kOk);
  EXPECT_EQ(QDB_pack(gsv, path.c_str()), kFailed);
  expect_sample_at(path);
}

TEST_F(Maintenance, RenamesEveryFileOrNone) {
  // `release` hands the open database over to the rename, so `db` no longer holds it when the
  // check opens the files anew. The new name has no directory, yet the files stay in the old one.
  fail_each([&] { return db.open(path.c_str()) == kOk ? QDB_rename(gsv, db.release(), "new.ddd") : kFailed; },
            [&](StatusCode status) {
              // A mixture of old and new names, after either outcome, fails the exact list below.
              const std::string stem = status == kOk ? "new" : "base";
              EXPECT_THAT(files(), ElementsAre(stem + ".dat", stem + ".ddd", stem + ".doc", stem + ".out"));
              expect_sample_at(dir / (stem + ".ddd"));
            });
}

TEST_F(Maintenance, ADatabaseThatFailsToOpenForUpdateIsNotCreatedAnew) {
  // Reads `path` when it runs, so the same lambda first meets an existing database and, after the
  // reassignment below, one that has to be created.
  const auto open_or_create = [&] {
    ZUM_TRY(QDB_create(gsv, db.out(), path.c_str(), QdbExisting::kOpenForUpdate, {}, "./schema.dsc"));
    return db.close();
  };
  fail_each(open_or_create, [&](StatusCode) { expect_sample_at(path); });
  path = dir / "new.ddd";
  EXPECT_EQ(open_or_create(), kOk) << state.text();
}

TEST_F(Maintenance, RetainedChangesAreAbandonedOrCommittedWhole) {
  create_sample();
  ASSERT_EQ(db.open(path.c_str(), QdbOpenFlag::kWriteOnDemand), kOk);
  const std::string before = dir.read("base.ddd");
  // Writes 40 long values, about 4000 bytes, and one record more than `kept` had, while `base.ddd`
  // must keep its bytes.
  const auto change = [&] {
    ASSERT_EQ(QDB_retain(gsv, db.get()), kOk);
    fill("s", std::vector<std::string>(40, std::string(100, 'x')));
    fill("kept", {"a", "b"});
    EXPECT_EQ(dir.read("base.ddd"), before);
  };
  change();
  // A second retain fails without ending the first, so the changes can still be abandoned. The
  // later commit then fails as nothing is retained any more.
  EXPECT_EQ(QDB_retain(gsv, db.get()), kFailed);
  ASSERT_EQ(QDB_unretain(gsv, db.get(), QdbRetained::kAbandon), kOk) << state.text();
  expect_sample();
  EXPECT_EQ(QDB_unretain(gsv, db.get(), QdbRetained::kCommit), kFailed);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kQdbAlreadyRetained, msg::kQdbNotRetained));

  change();
  ASSERT_EQ(QDB_unretain(gsv, db.get(), QdbRetained::kCommit), kOk) << state.text();
  // Opening again reads what the commit put into the files. The last record of each changed table
  // stands for the rest.
  ASSERT_EQ(QDB_release_os_handles(gsv, db.get()), kOk);
  ASSERT_EQ(db.open(path.c_str()), kOk);
  EXPECT_EQ(get("s", 39) + get("kept", 1), std::string(100, 'x') + "b");
}

TEST_F(Maintenance, EmptyingLeavesOnlyTheFixedNumberOfBlankRecords) {
  create_sample({}, Table("fix", "num-records: 2;fixwidth: slot 1 UNSIGNED-INTEGER"));
  fill("slot", {"5", "6"});
  // `n` shares the table of `s` and is emptied with it; `slot` lies in another table and keeps its
  // values.
  ASSERT_EQ(QDBF_empty(gsv, db.get(), id("s")), kOk) << state.text();
  EXPECT_THAT(column("n"), IsEmpty());
  EXPECT_THAT(column("slot"), ElementsAre("5", "6"));

  ASSERT_EQ(QDB_empty(gsv, db.get()), kOk) << state.text();
  set("s", 0, "anew");
  ASSERT_EQ(db.open(path.c_str()), kOk) << state.text();
  // `num-records: 2` keeps two records in the table, but their values are back to 0.
  EXPECT_THAT(column("slot"), ElementsAre("0", "0"));
  EXPECT_THAT(column("kept"), IsEmpty());
  EXPECT_THAT(column("s"), ElementsAre("anew"));
}

TEST_F(Maintenance, RefreshingSeesAnotherInstancesRecords) {
  create_sample();
  ASSERT_EQ(db.open(path.c_str()), kOk);
  expect_sample();
  {
    // A separate state stands for another instance. The block ends before the refresh, so the
    // writer has been closed and its records are in the files.
    TestState other;
    ScopedQdb writer(other.gsv());
    ASSERT_EQ(writer.open(path.c_str(), QdbOpenFlag::kUpdate), kOk);
    ASSERT_EQ(QDBN_write_string(other.gsv(), writer.get(), "s", 2, "three"), kOk);
    ASSERT_EQ(QDBN_write_string(other.gsv(), writer.get(), "kept", 1, "l"), kOk);
  }
  // "S*" finds `s` despite the case. `kept` matches nothing and must still show its old single
  // record until the full refresh.
  ASSERT_EQ(QDB_refresh_matching(gsv, db.get(), "S*"), kOk) << state.text();
  EXPECT_THAT(column("s"), ElementsAre("one", "two", "three"));
  EXPECT_THAT(column("kept"), ElementsAre("k"));
  ASSERT_EQ(QDB_refresh(gsv, db.get()), kOk) << state.text();
  EXPECT_THAT(column("kept"), ElementsAre("k", "l"));
}

TEST_F(Maintenance, APatternThatMatchesManyTablesRefreshesThemAll) {
  std::string tables;
  for (int i = 0; i < 17; ++i) {
    tables += Table("t" + std::to_string(i), "fixwidth: f" + std::to_string(i) + " 4 TEXT");
  }
  create_sample({}, tables);
  ASSERT_EQ(db.open(path.c_str()), kOk);
  {
    TestState other;
    ScopedQdb writer(other.gsv());
    ASSERT_EQ(writer.open(path.c_str(), QdbOpenFlag::kUpdate), kOk);
    ASSERT_EQ(QDBN_write_string(other.gsv(), writer.get(), "kept", 1, "l"), kOk);
  }
  // `kept` does not fit "f*", yet its new record is seen: with 17 tables matched the refresh
  // reaches the tables that were not, unlike the single match in the test above.
  ASSERT_EQ(QDB_refresh_matching(gsv, db.get(), "f*"), kOk) << state.text();
  EXPECT_THAT(column("kept"), ElementsAre("k", "l"));
}

TEST_F(Maintenance, OnlyTheDescriptorsOwnFileNamesClash) {
  create_sample();
  // The sample already uses the extensions `doc` and `dat`, so tables of those names clash, while
  // `new` is free.
  for (const auto& [name, expected] : {std::pair{"doc", kFailed}, {"dat", kFailed}, {"new", kOk}}) {
    ScopedQdb other(gsv);
    // Each descriptor gets its own file name so that the sample's `schema.dsc` is not overwritten.
    const std::string descriptor = describe(Table(name, "fixwidth: x 1 TEXT"), name + std::string(".dsc"));
    ASSERT_EQ(QDB_open_descriptor(gsv, other.out(), descriptor.c_str()), kOk);
    EXPECT_EQ(QDB_name_clash(gsv, db.get(), other.get()), expected) << name;
    EXPECT_EQ(QDB_refresh(gsv, other.get()), kOk);
  }
}

TEST_F(Maintenance, StatisticsNameTheDatabasesAndTheFieldsAskedFor) {
  create_sample();
  QdbReportDetails(gsv, db.get(), 3, "n", "s");
  EXPECT_THAT(state.take_text(), testing::AllOf(HasSubstr(path), HasSubstr("n holds 1"), HasSubstr("s has 2 records")));
  QdbReportRegistered(gsv);
  EXPECT_THAT(state.take_text(), HasSubstr("schema.dsc"));
}

}  // namespace
}  // namespace zum::test
