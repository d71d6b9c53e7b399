// Random writes to every kind of field, against a model in memory.

#include <map>
#include <random>

#include "core/streams/memory_stream.h"
#include "database_fixture.h"
#include "storage/database/maintenance.h"
#include "storage/database/packing.h"
#include "support/stream_reading.h"

namespace zum::test {
namespace {

// One parameter set of the suite. The flags stand last so that an initializer may omit them.
struct Layout {
  const char* name;
  bool packed;
  bool encrypted;
  QdbOpenFlags flags;
};

struct ModelField {
  const char* name;
  // Index into Model::counts; 0 to 3 stand for the tables "a" to "d".
  int table;
  std::size_t width;  ///< 0 for any length.
  bool is_text;       ///< Its values end with their only NUL.
};

// WriteSomething takes entry 2, "blob", as the pattern for worm values, so the order matters.
constexpr ModelField kFields[] = {
    {"small", 0, 1, false}, {"wide", 0, 70, false}, {"blob", 0, 0, false},   {"twin", 0, 0, false},
    {"shared", 0, 0, true}, {"key", 1, 0, true},    {"number", 2, 3, false}, {"posting", 3, 0, false},
};

class DatabaseModelTest : public DatabaseFixture, public testing::WithParamInterface<Layout> {
 protected:
  // What the database should hold. Fields of one table share a count, and a record without an
  // entry in `values` was never written through that field.
  struct Model {
    std::array<RecNo, 4> counts{};
    std::map<std::pair<std::string, RecNo>, std::string> values;
    std::string worm;
  };

  void SetUp() override {
    // Both need a packed database; an unpacked one refuses them. The /minmax line applies to the
    // field declared just before it, "small".
    const std::string if_packed = GetParam().packed ? "/minmax = yes;worm: once text;" : "";
    dir.write("outside.txt", "0123456789");
    // Table "d" stays unpacked even in a packed database, and "e" holds the words to which
    // "shared" refers. The offsets 5 and 7 put the records at odd positions.
    Create(Table("a",
                 "fixwidth: wide 70 text;varwidth: blob av;varwidth: twin av;/_nofast = yes;indirect: shared word;"
                 "constant: fixed text same;autoval: root DBROOT;fixwidth: small 1 signed-integer;" +
                     if_packed,
                 "/offset = 5") +
               Table("b", "varwidth: key bv;/indexed = yes") +
               Table("c", "fixwidth: number 3 signed-integer;/indexed = yes") +
               Table("d", "varwidth: posting dv;/offset = 7;fixwidth: posting_SZ 4 unsigned-integer", "/packed = no") +
               Table("e", "varwidth: word ev;/indexed = yes") + Table("f", "dispatch: file"),
           (GetParam().packed ? "" : kUnpacked) + (GetParam().encrypted ? "/_encrypt = yes" : ""), GetParam().flags);
    // Offset 2 and size 3 pick "234" out of "0123456789", which Check expects. The operator | does
    // not short-circuit, so all three writes run.
    ASSERT_EQ(Set("file_FN", 0, "outside.txt") | Set("file_OF", 0, "2") | Set("file_SZ", 0, "3"), kOk);
  }

  // Gives 0 to limit - 1; the limit must not be 0.
  std::size_t Below(std::size_t limit) { return random() % limit; }

  std::string RandomValue(const ModelField& field) {
    // One to three equal letters from 'a' to 'f' make just 18 different texts, so duplicates are
    // frequent in the indexed and shared fields.
    if (field.is_text) return std::string(1 + Below(3), static_cast<char>('a' + Below(6))) + '\0';
    // A posting may reach 69999 bytes, beyond the 65535 that two bytes can count; table "d"
    // declares a posting_SZ of four bytes.
    const bool huge = field.table == 3 && Below(40) == 0;
    // A value for a fixed field may be shorter than the field, even empty.
    std::string bytes(field.width > 0 ? Below(field.width + 1) : Below(huge ? 70000 : 40), '\0');
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(random()); });
    return bytes;
  }

  void WriteSomething() {
    if (GetParam().packed && Below(20) == 0) {
      model.worm = RandomValue(kFields[2]);
      // The record number is random, yet the model keeps one value: a write to any record replaces
      // the value that Check reads at record 0.
      ASSERT_EQ(Write("once", static_cast<RecNo>(Below(9)), model.worm), kOk) << state.text();
      return;
    }
    const ModelField& field = kFields[Below(std::size(kFields))];
    // A reference, so an append through one field also lengthens its neighbours in the table.
    RecNo& count = model.counts[field.table];
    // May equal the count, which appends, but never exceeds it, so no gaps arise. With a count of
    // 4 the chance of an append is 1/3 + 2/3 * 1/5 = 7/15.
    const RecNo record = Below(3) == 0 ? count : static_cast<RecNo>(Below(count + 1));
    std::string value = RandomValue(field);
    if (field.width == 0 && !field.is_text && Below(4) == 0) {
      ScopedDstr source(gsv);
      // The stream borrows the bytes; `value` is declared outside this block and so outlives it.
      ASSERT_EQ(DstrMemNew(gsv, value, DstrMemMode::kBorrow, source.out()), kOk);
      ASSERT_EQ(QDBF_write_stream(gsv, source.get(), db.get(), Id(field.name), record), kOk) << state.text();
    } else {
      ASSERT_EQ(QDBF_write_huge(gsv, db.get(), Id(field.name), record, value.data(), std::ssize(value)), kOk)
          << state.text();
    }
    // A short value is filled up with zeros in the record. The model follows only after the write,
    // which has to get the short form.
    if (field.width > 0) value.resize(field.width);
    model.values[{field.name, record}] = value;
    count = std::max(count, record + 1);
  }

  void CheckField(const ModelField& field) {
    const RecNo count = model.counts[field.table];
    // False for "shared" as well, which is indirect although it has no fixed width.
    const bool is_variable = QDBF_type(gsv, db.get(), Id(field.name)).kind == QdbStorageKind::kVariable;
    ASSERT_EQ(QDBN_count(gsv, db.get(), field.name), count) << field.name;
    std::string all;
    for (RecNo record = 0; record < count; ++record) {
      // A record that was never written reads as zeros over the full width, or as empty when the
      // length is free. An existing entry stays as it is.
      const auto& value = model.values.try_emplace({field.name, record}, field.width, '\0').first->second;
      ASSERT_EQ(Bytes(field.name, record), value) << field.name << " " << record << state.text();
      // In a range an empty value still takes one byte, a NUL: "ab", "" and "c" come out as "ab",
      // NUL, "c".
      all += value.empty() ? "\0"s : value;
      if (!is_variable || record % 8 != 0) continue;
      ScopedDstr stream(gsv);
      ASSERT_EQ(QDBF_open_stream(gsv, stream.out(), db.get(), Id(field.name), record, DstrFileMode::kBytes), kOk);
      ASSERT_EQ(ReadAll(gsv, stream.get()), value) << field.name << " " << record;
    }
    // Leaves out empty tables and the indirect field.
    if (count == 0 || (!is_variable && field.width == 0)) return;
    std::string range(all.size(), '?');
    ASSERT_EQ(QDBN_read_range(gsv, db.get(), field.name, 0, count, range.data(), std::ssize(range)), kOk);
    ASSERT_EQ(range, all) << field.name;
  }

  void Check() {
    for (const ModelField& field : kFields)
      ASSERT_NO_FATAL_FAILURE(CheckField(field));
    if (GetParam().packed) {
      ASSERT_EQ(Bytes("once", 0), model.worm);
    }
    // The root follows the file name: after a rename to "round3.db" it must be "round3" for the
    // comparison with `path` to hold.
    ASSERT_EQ(Text("fixed", 0) + Bytes("file", 0) + dir / Text("root", 0) + ".db", "same234" + path);
  }

  void WriteSome() {
    for (int i = 0; i < 60; ++i)
      ASSERT_NO_FATAL_FAILURE(WriteSomething());
  }

  void WriteRetained(bool commit) {
    // A full copy, since an abandoned run has to take back counts and worm value along with the
    // rest.
    const Model before = model;
    ASSERT_EQ(QDB_retain(gsv, db.get()), kOk);
    ASSERT_NO_FATAL_FAILURE(WriteSome());
    ASSERT_EQ(QDB_unretain(gsv, db.get(), commit ? QdbRetained::kCommit : QdbRetained::kAbandon), kOk) << state.text();
    if (!commit) model = before;
  }

  void Rename(const std::string& name) {
    // The handle is given up here, so `db` is empty until Reopen opens the new path.
    ASSERT_EQ(QDB_rename(gsv, db.release(), name.c_str()), kOk) << state.text();
    path = dir / name;
  }

  // The fixed seed makes a failing round repeatable.
  std::mt19937 random{7};
  Model model;
};

TEST_P(DatabaseModelTest, AgreesWithTheModelThroughReopenAbandonRenameAndPack) {
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    // Rounds 0, 3, 6 and 9 write directly, 1, 4, 7 and 10 commit, and 2, 5, 8 and 11 abandon.
    // Renames follow in rounds 3, 7 and 11.
    ASSERT_NO_FATAL_FAILURE(round % 3 == 0 ? WriteSome() : WriteRetained(round % 3 == 1));
    // Checked before and after reopening, to tell a wrong state in memory from a wrong one in the
    // file.
    ASSERT_NO_FATAL_FAILURE(Check());
    if (round % 4 == 3) {
      ASSERT_NO_FATAL_FAILURE(Rename("round" + std::to_string(round) + ".db"));
    }
    Reopen(GetParam().flags | (round % 2 == 0 ? QdbOpenFlag::kUpdate : QdbOpenFlag::kWriteOnDemand));
    ASSERT_NO_FATAL_FAILURE(Check());
  }
  EXPECT_THAT(state.codes(), IsEmpty()) << state.text();
  if (!GetParam().packed) return;

  ASSERT_EQ(db.close(), kOk);
  ASSERT_EQ(QDB_pack(gsv, path.c_str(), nullptr), kOk) << state.text();
  Reopen(QdbOpenFlag::kWriteOnDemand);
  ASSERT_NO_FATAL_FAILURE(Check());

  // What lies in a packed container can change, but not grow.
  model.values[{"wide", 0}] = std::string(70, 'w');
  EXPECT_EQ(Write("wide", 0, std::string(70, 'w')), kOk);
  // Random blobs have at most 39 bytes, so 99 are sure to need more room.
  EXPECT_EQ(Write("blob", 0, std::string(99, 'b')), kFailed);
  EXPECT_EQ(Write("wide", model.counts[0], "new"), kFailed);
  // A fresh open shows that the refused writes changed nothing in the file.
  Reopen();
  Check();
}

INSTANTIATE_TEST_SUITE_P(Layouts, DatabaseModelTest,
                         testing::Values(Layout{"Packed", true, false}, Layout{"Unpacked", false, false},
                                         Layout{"PackedEncrypted", true, true},
                                         Layout{"UnpackedEncrypted", false, true},
                                         Layout{"Large", true, false, QdbOpenFlag::kLarge}),
                         [](const auto& layout) { return layout.param.name; });

}  // namespace
}  // namespace zum::test
