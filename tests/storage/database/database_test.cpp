/*
 * Tests whole databases in their files: moving, syncing, finding descriptors, registering,
 * deleting, sharing between readers and writers, and surviving damage and injected faults. Many
 * tests run once packed, where the data lies in one container, and once unpacked, where it lies in
 * files beside it. A test that provokes an error takes or clears the messages before it goes on,
 * as later checks compare the exact list.
 */
#include <filesystem>

#include "database_fixture.h"
#include "storage/database/marker.h"
#include "storage/database/packing.h"
#include "storage/files/finder.h"
#include "support/faults.h"

namespace zum::test {
namespace {

using DatabaseTest = DatabaseFixture;
using testing::HasSubstr;

// With separate files and the name "data.db", the records lie in "data.t" and the bytes of `v` in
// "data.d".
const std::string kNotes = Table("t", "fixwidth: n 2 unsigned-integer;varwidth: v d");

TEST_F(DatabaseTest, ADatabaseMovesTogetherWithItsDescriptor) {
  for (const std::string& options : {""s, kUnpacked}) {
    // The blank and the quotes in the name test how it is written to and read back from the
    // database file.
    const std::string layout = dir.write("old/my \"layout\"", Descriptor(kNotes, options));
    ASSERT_EQ(db.create((dir / "old/a.db").c_str(), layout.c_str()), kOk) << state.text();
    ASSERT_EQ(Set("v", 0, "kept"), kOk);
    ASSERT_EQ(db.close(), kOk);
    // Without the purge, the open below could be served by the descriptor kept from the old
    // directory.
    QDB_registry_purge(gsv);
    std::filesystem::rename(dir / "old", dir / "new");

    PathBuffer named;
    const StatusCode kind = QDB_instance_of(gsv, (dir / "new/a.db").c_str(), &named);
    // A container reports itself as one and gives no name; an unpacked database is a text file
    // that names its descriptor. Both hold the name relative to their own directory, which lets
    // the pair move.
    EXPECT_EQ(kind, options.empty() ? kQdbIsContainer : kOk);
    EXPECT_EQ(named.view(), options.empty() ? "" : "./my \"layout\"");
    EXPECT_THAT(dir.read("new/a.db"), HasSubstr(options.empty() ? "3.00\n./my \"layout\"\0"s : "  instance-of: "));
    ASSERT_EQ(db.open((dir / "new/a.db").c_str()), kOk) << state.text();
    EXPECT_EQ(Text("v", 0), "kept");
    db.close();
    // The next round renames "old" to "new" again, which fails onto a directory that is not empty.
    std::filesystem::remove_all(dir / "new");
  }
}

TEST_F(DatabaseTest, OnlyAScratchDatabaseIsClosedWithoutSyncingItsFiles) {
  for (const std::string& options : {""s, kUnpacked}) {
    const std::string layout = dir.write("layout.dsc", Descriptor(kNotes, options));
    for (const bool scratch : {true, false}) {
      const std::string file = dir / (scratch ? "scratch.db" : "kept.db");
      ASSERT_EQ(db.create(file.c_str(), layout.c_str(), scratch ? QdbOpenFlags(QdbOpenFlag::kScratch) : QdbOpenFlags()),
                kOk)
          << state.text();
      ASSERT_EQ(Set("v", 0, "written"), kOk);
      // Makes flushes fail from the first one on, until the end of the round. A close that
      // succeeds therefore did not flush.
      const ScopedFault syncs({Operation::kFlush}, 1, FaultAction::kFailFromThen);
      EXPECT_EQ(db.close(), scratch ? kOk : kFailed) << options;
      // Drops the message of the failed close. The value is still readable afterwards, as only the
      // sync failed and not the write.
      state.take_codes();
      ASSERT_EQ(db.open(file.c_str()), kOk);
      EXPECT_EQ(Text("v", 0), "written");
      db.close();
    }
  }
}

TEST_F(DatabaseTest, DescriptorsAreFoundOnTheCommonPathAndInTheStyle) {
  dir.write("common/zum10.abc", Descriptor(kNotes));
  ASSERT_EQ(IO_set_common_path(gsv, dir / "common"), kOk);
  // Brings the directory "parts" into being for the database.
  dir.write("parts/keep", "");
  const std::string part = dir / "parts/1.ddd";
  // The type "abc" leads to "zum10.abc" on the common path, and the marker records that bare name
  // without a directory.
  ASSERT_EQ(QDB_make(gsv, part.c_str(), "abc"), kOk) << state.text();
  EXPECT_THAT(dir.read("parts/1.ddd"), HasSubstr("3.00\nzum10.abc\0"s));

  dir.write("style/style.ddd", Descriptor(Table("t", "fixwidth: styled 2 unsigned-integer;varwidth: v d")));
  // With this flag "style.ddd" in the sibling directory "style", matching the extension of
  // "1.ddd", takes the place of the descriptor named in the marker.
  ASSERT_EQ(db.open(part.c_str(), QdbOpenFlag::kStyleDescriptor), kOk) << state.text();
  // The field is declared as "styled"; the lookup ignores case.
  EXPECT_GE(QDBN_find_field(gsv, db.get(), "STYLED"), 0);
  ASSERT_EQ(db.open(part.c_str()), kOk);
  EXPECT_EQ(QDBN_find_field(gsv, db.get(), "styled"), msg::kQdbNoSuchField);

  EXPECT_EQ(db.open(path.c_str()), kFailed);
  EXPECT_EQ(db.create(path.c_str(), "xyz"), kFailed);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kQdbNotFound, msg::kQdbDescriptorNotFound));

  // A name that the marker cannot hold must not cost the old database its life.
  const std::string long_name = "../style" + std::string(234, '/') + "style.ddd";
  EXPECT_EQ(db.create(part.c_str(), long_name.c_str()), kFailed);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kQdbMarkerWriteFailed));
  EXPECT_EQ(db.open(part.c_str()), kOk);
}

TEST_F(DatabaseTest, RecordsAreCountedFromTheFileOrFixedByTheDescriptor) {
  // Here "data.db" is itself the descriptor, so the database owns its schema.
  const auto open_own = [&](const std::string& options, QdbOpenFlags flags) {
    dir.write("data.db", Descriptor(Table("t", "fixwidth: a 8 text", "/offset = 4;" + options), kUnpacked));
    return db.open(path.c_str(), flags);
  };
  // After the offset of 4 bytes, 99 remain; at 8 bytes a record that makes 12 whole records, and
  // the last 3 bytes do not count.
  dir.write("data.t", std::string(103, 'x'));
  ASSERT_EQ(open_own("", QdbOpenFlag::kRegister), kOk) << state.text();
  EXPECT_EQ(QDB_schema_owner(gsv, db.get()), db.get());
  // A purge leaves alone what is still open, as the lookup below confirms.
  EXPECT_EQ(QDB_registry_purge(gsv), kOk);
  ScopedQdb second(gsv);
  EXPECT_EQ(second.open(path.c_str(), QdbOpenFlag::kRegister), kFailed);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kQdbAlreadyRegistered));
  EXPECT_EQ(QDB_registry_find(gsv, path), db.get());
  EXPECT_EQ(QDBN_count(gsv, db.get(), "a"), 12);

  // Twenty records need 4 + 20 * 8 = 164 bytes and the file has 103. An update refuses it, while
  // the create below gives it the full size.
  EXPECT_EQ(open_own("/num-records = 20", QdbOpenFlag::kUpdate), kFailed);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kQdbTableTooShort, msg::kQdbTableOpenFailed));
  ASSERT_EQ(open_own("/num-records = 20", QdbOpenFlag::kCreate), kOk);
  EXPECT_EQ(db.close(), kOk);
  EXPECT_EQ(dir.read("data.t").size(), 164);
}

TEST_F(DatabaseTest, SeparateFilesAreNeitherHiddenByAnUpdateNorLeftByADelete) {
  Create(kNotes, "", QdbOpenFlag::kLarge);
  ASSERT_EQ(Set("v", 0, "outside"), kOk);
  ASSERT_EQ(db.close(), kOk);
  // Opens the existing database without repeating kLarge; the value in the separate file must
  // still be found.
  ASSERT_EQ(QDB_create(gsv, db.out(), path.c_str(), QdbExisting::kOpenForUpdate, {}, "./layout.dsc"), kOk);
  EXPECT_EQ(Column("v"), "outside ");

  ScopedQdb plain(gsv);
  ASSERT_EQ(QDB_open_as(gsv, plain.out(), path.c_str(), (dir / "./layout.dsc").c_str()), kOk) << state.text();
  // Id 0 shows that no field table precedes `n` when the descriptor is given explicitly; a packed
  // database has four such fields in front.
  EXPECT_EQ(QDBN_find_field(gsv, plain.get(), "n"), 0);
  plain.close();

  // The handle passes to QDB_delete, so `db` must not close it again.
  EXPECT_EQ(QDB_delete(gsv, db.release()), kOk);
  EXPECT_FALSE(dir.has("data.db") || dir.has("data.t") || dir.has("data.d"));
  Create(kNotes, kUnpacked);
  EXPECT_EQ(QDB_delete(gsv, db.release()), kOk);
  EXPECT_FALSE(dir.has("data.db") || dir.has("data.t") || dir.has("data.d"));
  EXPECT_THAT(state.codes(), IsEmpty());
}

TEST_F(DatabaseTest, WritersGetThroughBesideAReaderAndOnDemand) {
  for (const QdbOpenFlag how : {QdbOpenFlag::kUpdate, QdbOpenFlag::kWriteOnDemand}) {
    Create(kNotes);
    ASSERT_EQ(db.close(), kOk);
    ScopedQdb reader(gsv);
    // The reader stays open from before the write until after the writer has closed.
    ASSERT_EQ(reader.open(path.c_str()), kOk);
    Reopen(how);
    ASSERT_EQ(Set("v", 0, "new"), kOk);
    EXPECT_EQ(db.close(), kOk) << state.text();
    reader.close();
    Reopen();
    EXPECT_EQ(Column("v"), "new ");
  }
}

TEST_F(DatabaseTest, AReaderFollowsAValueThatAnotherInstanceHasAppended) {
  Create(Table("t", "varwidth: v d"), kUnpacked);
  ASSERT_EQ(Set("v", 0, "short"), kOk);
  Reopen();
  // A second instance shares no memory with the first, so the reader can learn of the change
  // through the files alone.
  TestState other;
  ScopedQdb writer(other.gsv());
  ASSERT_EQ(writer.open(path.c_str(), QdbOpenFlag::kUpdate), kOk);
  ASSERT_EQ(QDBN_write_string(other.gsv(), writer.get(), "v", 0, "much longer now"), kOk);
  ASSERT_EQ(writer.close(), kOk);
  // Read without reopening. The new value is longer than "short" and does not fit in its place.
  EXPECT_EQ(Text("v", 0), "much longer now");
}

TEST_F(DatabaseTest, ACutOrDamagedFileGivesErrorsAndNoCrash) {
  for (const bool pack : {false, true}) {
    Create(kNotes + Table("u", "varwidth: k e;/indexed = yes;/minmax = yes"));
    for (RecNo record = 0; record < 4; ++record) {
      ASSERT_EQ(Set("v", record, "value"), kOk);
      // The keys run "9", "8", "7", "6", so their sorted order is the reverse of the record order.
      ASSERT_EQ(Set("k", record, std::to_string(9 - record)), kOk);
    }
    ASSERT_EQ(db.close(), kOk);
    if (pack) {
      ASSERT_EQ(QDB_pack(gsv, path.c_str(), nullptr), kOk) << state.text();
    }
    const std::string whole = dir.read("data.db");

    // Whether all was read without an error.
    const auto use = [&](const std::string& bytes) {
      dir.write("data.db", bytes);
      // Cleared at the start, so the codes afterwards belong to this call alone.
      state.clear_messages();
      if (db.open(path.c_str(), QdbOpenFlag::kWriteOnDemand) != kOk) return false;
      std::array<char, 64> range{};
      const bool intact = Column("v") + Column("k") == "value value value value 9 8 7 6 " &&
                          QDBN_read_range(gsv, db.get(), "k", 0, 4, range.data(), range.size()) == kOk;
      // May fail on damaged data; it is there to drive the write path as well.
      static_cast<void>(Set("k", 1, "5"));
      // Discards the change.
      QDB_close_mode(gsv, db.release(), QCT_CTL_DISCARD);
      return intact;
    };
    // The undamaged file has to pass first, or the failures below would prove nothing.
    ASSERT_TRUE(use(whole)) << state.text();
    for (std::size_t size = 0; size < whole.size(); size += 97) {
      // A cut may go unnoticed if everything still reads correctly, but wrong data without a
      // message fails the test.
      EXPECT_TRUE(use(whole.substr(0, size)) || !state.codes().empty()) << "cut at " << size;
    }
    for (std::size_t at = 0; at < whole.size(); ++at) {
      // Within a run of zeros just the first byte is changed, which keeps the number of runs down.
      // The result is ignored, since a changed byte need not be detectable.
      if (whole[at] != 0 || (at > 0 && whole[at - 1] != 0)) use(std::string(whole).replace(at, 1, "\xFF"));
    }
    // Fills the 251 bytes of the name after "3.00\n", so that no NUL ends it.
    EXPECT_FALSE(use(std::string(whole).replace(whole.find("3.00\n") + 5, 251, 251, 'x')));
    EXPECT_THAT(state.codes(), ElementsAre(msg::kQdbBadMarker));
  }
}

TEST_F(DatabaseTest, EveryFailureIsReportedAndLeaksNothing) {
  const std::string layout = dir.write(
      "layout.dsc",
      Descriptor(kNotes + Table("u", "indirect: i v;constant: c text x;fixwidth: w 70 text"), "/_encrypt = yes"));
  // The argument is unused; the fault acts for as long as its object lives, which spans the call.
  const auto work = [&](const ScopedFault&) {
    // Stops at the first failing step, so a fault at any point leads to "failed" below.
    const bool written = db.create(path.c_str(), layout.c_str()) == kOk && Set("v", 0, "one") == kOk &&
                         Set("w", 0, "two") == kOk && db.close() == kOk && db.open(path.c_str()) == kOk;
    const std::string read = written ? Bytes("v", 0) : "failed";
    // The outcome is either the full value with its NUL or a failure that left a message, never a
    // silent one.
    EXPECT_TRUE(read == "one\0"s || (read == "failed" && !state.codes().empty())) << read;
    // Holds after failed runs too: a packed database must not leave separate files behind.
    EXPECT_FALSE(dir.has("data.t") || dir.has("data.d"));
    db.close();
    // Purged after the close, so that the next run loads the descriptor afresh and passes the same
    // points of failure.
    QDB_registry_purge(gsv);
    state.clear_messages();
  };
  work(ScopedFault(kAllocations, 0));
  // The lower bounds catch a run in which hardly any fault reached the work.
  EXPECT_GT(FailEachAllocation(state, work), 30);
  EXPECT_GT(FailEach({Operation::kOpen, Operation::kRead, Operation::kWrite}, work), 10);
}

}  // namespace
}  // namespace zum::test
