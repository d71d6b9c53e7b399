/*
 * Exercises the field calls of the database and checks the bytes that land in the files, the text
 * that comes back and the messages that are reported. A test creates a small database from
 * descriptor text, fills it through the fixture's helpers and compares the outcome with literal
 * bytes or with a slower route to the same data. The bulk readers are judged by that second way:
 * the same records are also read singly, and both results must agree. Within a test the database
 * and the message state are shared, so `Create` starts each scenario anew and messages are taken
 * or cleared before a later check relies on them.
 */
#include "core/streams/memory_stream.h"
#include "database_fixture.h"
#include "storage/database/field_state.h"
#include "storage/database/selection.h"
#include "support/stream_reading.h"

namespace zum::test {
namespace {

class FieldsTest : public DatabaseFixture {
 protected:
  // Uses EXPECT rather than ASSERT because a fatal assertion can't be used in a function that
  // returns a value; after a failure the bits are still returned.
  QdbFieldState StateOf(const char* field) {
    QdbFieldState bits;
    EXPECT_EQ(QDBF_state_get(gsv, db.get(), Id(field), &bits), kOk);
    return bits;
  }
  // The buffer starts as '?' throughout, so bytes the call leaves alone stay visible in the
  // result. A failed call gives "failed" instead of the buffer.
  std::string Range(const char* field, RecNo first, RecNo end, std::int32_t length) {
    std::string bytes(length, '?');
    return QDBN_read_range(gsv, db.get(), field, first, end, bytes.data(), length) == kOk ? bytes : "failed";
  }
  StatusCode WriteRange(const char* field, RecNo first, RecNo end, const std::string& bytes) {
    return QDBF_write_range(gsv, db.get(), Id(field), first, end, bytes.data(), std::ssize(bytes));
  }
};

TEST_F(FieldsTest, FilesHaveTheirExactBytes) {
  // A record of `t` takes 20 bytes: 2 for `s`, 4 for `x`, 8 for `f`, and 6 for the offset and size
  // of `v`. The table file starts with 1 spare byte and the data file gets 3 more before its
  // values.
  Create(Table("t", "fixwidth: s 2 signed-integer;fixwidth: x 4 text;fixwidth: f 8 float;varwidth: v d;/offset = 3",
               "/offset = 1"),
         kUnpacked);
  ASSERT_EQ(Set("s", 0, "-2"), kOk);
  ASSERT_EQ(Write("x", 0, "ab"), kOk);
  ASSERT_EQ(Set("f", 0, "1.5"), kOk);
  ASSERT_EQ(Set("v", 0, "one"), kOk);
  ASSERT_EQ(Set("v", 1, "two"), kOk);
  // "two" is the last value in the data file, so the longer "grows" takes its place there. "one"
  // has a neighbour behind it, so "moves" goes to the end and the old bytes of "one" stay in the
  // file.
  ASSERT_EQ(Set("v", 1, "grows"), kOk);
  ASSERT_EQ(Set("v", 0, "moves"), kOk);
  ASSERT_EQ(db.close(), kOk);
  // Integers are stored low byte first and the float high byte first. The stored offsets leave out
  // the 3 extra bytes: "moves" has offset 0x2A = 42 and lies at byte 45, "grows" has 0x24 = 36 and
  // lies at 39. Both sizes are 6, as the closing NUL counts. The literal is split after \xFF
  // because a hex escape would otherwise swallow the "ab", and the `s` suffix keeps the embedded
  // NULs.
  EXPECT_EQ(dir.read("data.t"),
            "\0"
            "\xFE\xFF"
            "ab\0\0"
            "\x3F\xF8\0\0\0\0\0\0"
            "\x2A\0\0\0\6\0"s +
                std::string(14, '\0') + "\x24\0\0\0\6\0"s);
  EXPECT_EQ(dir.read("data.d"), std::string(35, '\0') + "one\0grows\0moves\0"s);

  Create(Table("t", "varwidth: v d"), kUnpacked + "/_encrypt = yes");
  ASSERT_EQ(Set("v", 0, "\1secret"), kOk);
  ASSERT_EQ(db.close(), kOk);
  // Each stored byte is the negative of the plain one modulo 256: 0x01 becomes 0xFF and 's', 0x73,
  // becomes 0x8D. The closing NUL therefore stays 0.
  EXPECT_EQ(dir.read("data.d"), std::string(32, '\0') + "\xFF\x8D\x9B\x9D\x8E\x9B\x8C\0"s);
}

TEST_F(FieldsTest, ValuesGoInAndOutAsText) {
  // The integer cases sit at the edges of their widths: three signed bytes reach from -8388608 to
  // 8388607, so 0x800000 = 8388608 is one too many. A refused integer leaves the 0 of the new
  // record, while an unreadable float or `xdate` is stored as zero with a status of its own. Text
  // that is too long is cut and still counts as a success.
  const struct {
    std::string type, in;
    StatusCode status;
    std::string out;
  } cases[] = {
      {"1 signed-integer", "-128", kOk, "-128"},
      {"1 signed-integer", "200", kFailed, "0"},
      {"1 unsigned-integer", "200", kOk, "200"},
      {"3 unsigned-integer", "-1", kFailed, "0"},
      {"3 signed-integer", "-8388608", kOk, "-8388608"},
      {"3 signed-integer", "0x800000", kFailed, "0"},
      {"4 unsigned-integer", "0xFFFFFFFF", kOk, "4294967295"},
      {"2 unsigned-integer;/_hexdata = yes", "255", kOk, "0x00FF"},
      {"3 text;/_hexdata = yes", "Az", kOk, "0x417A00"},
      {"3 text", "too long", kOk, "too"},
      {"8 float", "-2.25", kOk, "-2.25"},
      {"8 float", "many", kQdbZeroStored, "0.0"},
      {"4 date", "", kOk, "Invalid Date"},
      {"4 xdate", "someday", kQdbZeroStored, "Invalid Date"},
  };
  for (const auto& [type, in, status, out] : cases) {
    // With one record from the start, record 0 can be read back even when the value was refused.
    Create(Table("t", "fixwidth: a " + type, "/num-records = 1"), kUnpacked);
    EXPECT_EQ(Set("a", 0, in), status) << type;
    // Messages must be there exactly when the status is not kOk. Taking them here also empties the
    // list, so one case can't colour the next.
    EXPECT_EQ(state.take_codes().empty(), status == kOk) << type;
    EXPECT_EQ(Text("a", 0), out) << type;
  }

  Create(Table("t",
               "varwidth: v d;varwidth: h d;/_hexdata = yes;fixwidth: d 4 date;fixwidth: x 4 xdate;"
               "constant: n signed-integer -7;constant: c date \"12 July 1995\""));
  ASSERT_EQ(Set("v", 0, "a\tb\r\nc"), kOk);
  ASSERT_EQ(Set("h", 0, "abc"), kOk);
  ASSERT_EQ(Set("d", 0, "12 July 1995"), kOk);
  ASSERT_EQ(Set("x", 0, "12 July 1995"), kOk);
  // Tab, carriage return and line feed each become one space, which is why two spaces stand before
  // the "c".
  EXPECT_EQ(Text("v", 0, 256, QdbTextOption::kOneLine), "a b  c");
  // The room includes the closing NUL: 3 bytes hold two characters.
  EXPECT_EQ(Text("v", 0, 3), "a\t");
  // Hex text is cut at whole bytes: "0x6162" and its NUL need 7 of the 8 bytes, and a third pair
  // would need 9.
  EXPECT_EQ(Text("h", 0, 8), "0x6162");
  // A constant gives its value for record 5 although no record was ever written.
  EXPECT_EQ(Text("n", 5), "-7");
  // The three fields got the same date by different ways, stored as `date`, stored as `xdate` and
  // written in the descriptor, and must read as the same text.
  EXPECT_THAT(Text("d", 0), testing::AllOf(testing::HasSubstr("95"), Text("c", 0), Text("x", 0)));
  ScopedDstr stream(gsv);
  ASSERT_EQ(QDBF_open_stream(gsv, stream.out(), db.get(), Id("n"), 0, DstrFileMode::kBytes), kOk);
  EXPECT_EQ(ReadAll(gsv, stream.get()), "-7");
}

TEST_F(FieldsTest, MisuseIsReportedByTheDriverAndAgainWithTheFieldsName) {
  Create(Table("t", "fixwidth: a 1 text;varwidth: v d;constant: c text x", "/max-records = 3"));
  // Compares the whole list of codes in order, and takes them, so each misuse is judged by its own
  // messages alone.
  const auto expect = [&](int status, std::vector<MessageCode> codes) {
    EXPECT_EQ(status, kFailed);
    EXPECT_EQ(state.take_codes(), codes);
  };
  std::int32_t number = 0;
  // The table is still empty, so record 1 would leave a gap at record 0; a write may go to an
  // existing record or to the one right after the last.
  expect(Write("a", 1, "x"), {msg::kFieldWriteBeyondCount, msg::kFieldWriteFailed});
  expect(Write("v", 1, "x"), {msg::kFieldAppendBeyondCount, msg::kFieldWriteFailed});
  expect(Write("c", 0, "x"), {msg::kFieldOperationNotOffered, msg::kFieldWriteFailed});
  // The name leads to no field, so the lookup's message is the only one.
  expect(Write("nobody", 0, "x"), {msg::kQdbNoSuchField});
  expect(QDBN_read(gsv, db.get(), "a", 0, &number, 1), {msg::kFieldReadBeyondCount, msg::kFieldReadFailed});
  expect(QDBN_get_int(gsv, db.get(), "a", 0, &number), {msg::kFieldNotInteger});
  // A range whose end equals its start is refused, not treated as an empty success.
  expect(QDBN_read_range(gsv, db.get(), "a", 0, 0, &number, 1), {msg::kFieldBadRange});
  expect(QDBF_move(gsv, db.get(), Id("v"), 0, 1, 1), {msg::kQdbMoveNotFixed});
  // Four records exceed the limit of 3. The next write fills the table to exactly 3, after which
  // even the plain append at record 3 is refused.
  expect(WriteRange("a", 0, 4, "wxyz"), {msg::kFieldMaxRecordsReached, msg::kFieldWriteRangeFailed});
  EXPECT_EQ(WriteRange("a", 0, 3, "xyz"), kOk);
  expect(Write("a", 3, "x"), {msg::kFieldMaxRecordsReached, msg::kFieldWriteFailed});
  EXPECT_EQ(QDBF_size(gsv, db.get(), 99, 2), kFailed);
  // Id 99 belongs to no field and so has no name; the message falls back on the number.
  EXPECT_THAT(state.text_of(msg::kFieldSizeFailed), testing::HasSubstr("(FID: 99)"));
}

TEST_F(FieldsTest, AValueThatDoesNotFitLeavesTheOldOne) {
  // Declaring `v_SZ` with one byte limits a value of `v` to 255 bytes, so the 256 bytes of `large`
  // are one too many.
  Create(Table("t", "varwidth: v d;fixwidth: v_SZ 1 unsigned-integer") +
         Table("u", "varwidth: w e;/max-file-size = 36"));
  ASSERT_EQ(Set("v", 0, "inner"), kOk);
  ASSERT_EQ(Set("v", 1, "last"), kOk);
  const std::string large(256, 'x');
  // Record 0 would have to move, record 1 could grow in place and record 2 would be new. None of
  // the three may change the column or its count, whether the value comes from a buffer or from a
  // stream.
  for (const RecNo record : {0, 1, 2}) {
    EXPECT_EQ(Write("v", record, large), kFailed);
    ScopedDstr source(gsv);
    ASSERT_EQ(DstrMemNew(gsv, large, DstrMemMode::kBorrow, source.out()), kOk);
    EXPECT_EQ(QDBF_write_stream(gsv, source.get(), db.get(), Id("v"), record), kFailed);
  }
  EXPECT_EQ(Column("v"), "inner last ");

  // The refused writes above left messages that would otherwise stand before those expected for
  // `w`.
  state.clear_messages();
  // Values start at byte 32 of a data file, so "abc" and its NUL bring it to exactly the 36 bytes
  // allowed.
  EXPECT_EQ(Set("w", 0, "abc"), kOk);
  EXPECT_EQ(Set("w", 1, "def"), kFailed);
  EXPECT_THAT(state.codes(), ElementsAre(msg::kFieldDataFileFull, msg::kFieldWriteFailed));
  EXPECT_EQ(Column("w"), "abc def ");
}

TEST_F(FieldsTest, VariableRangesAreTheSameInAndOutOfOrder) {
  for (const std::string& options : {""s, "/_nofast = yes"s}) {
    Create(Table("t", "fixwidth: a 1 text;varwidth: v d;" + options));
    for (const char* text : {"aa", "b", "cc"})
      ASSERT_EQ(Set("v", QDBN_count(gsv, db.get(), "v"), text), kOk);
    // `a` and `v` share a table, so growing `a` also gives `v` the records 3 and 4, which have no
    // value yet.
    ASSERT_EQ(QDBF_grow(gsv, db.get(), Id("a"), 5), kOk);
    // The new value is as long as the old one and is written over it, so the values still lie in
    // record order.
    ASSERT_EQ(Set("v", 1, "B"), kOk);
    EXPECT_TRUE(StateOf("v").empty());
    // Each value is followed by one NUL: "aa" and "B" take 5 bytes and the last 2 of the 7 stay
    // untouched. With room for only 4, the range is cut and still succeeds; a record without a
    // value adds just its NUL.
    EXPECT_EQ(Range("v", 0, 2, 7), "aa\0B\0??"s);
    EXPECT_EQ(Range("v", 0, 3, 4), "aa\0B"s);
    EXPECT_EQ(Range("v", 2, 5, 6), "cc\0\0\0?"s);
    EXPECT_EQ(Range("v", 3, 5, 3), "\0\0?"s);

    // "moved" is longer than "B" and has "cc" behind it, so it goes to the end of the file. That
    // sets the out-of-order state unless `/_nofast` is given, and the range must read the same
    // either way.
    ASSERT_EQ(Set("v", 1, "moved"), kOk);
    EXPECT_EQ(StateOf("v").has(QdbStateBit::kOutOfOrder), options.empty());
    EXPECT_EQ(Range("v", 0, 3, 12), "aa\0moved\0cc\0"s);
  }
}

TEST_F(FieldsTest, ValuesReadAtOnceAreThoseReadOneByOne) {
  // Each value is read as a plain read of its length gives it, the room after a shorter value cleared: in and out of
  // order, scrambled, far apart (read one by one), and from a fixed-width field.
  const std::string long_value(30000, 'f');
  const std::pair<std::string, std::string> styles[] = {{"", ""}, {"/_nofast = yes", ""}, {"", "/_encrypt = yes"}};
  for (const auto& [field_options, options] : styles) {
    Create(Table("t", "fixwidth: x 3 text;varwidth: v d;" + field_options), kUnpacked + options);
    for (const char* text : {"one", "", "three", "four"})
      ASSERT_EQ(Set("v", QDBN_count(gsv, db.get(), "v"), text), kOk);
    ASSERT_EQ(Set("v", 2, "grown three"), kOk);
    // Four values of 30000 bytes put "after" some 120000 bytes behind the short values, which
    // makes the far-apart case.
    for (RecNo record = 4; record < 8; ++record)
      ASSERT_EQ(Set("v", record, long_value), kOk);
    ASSERT_EQ(Set("v", 8, "after"), kOk);
    // The lengths run 1, 2, 3 and repeat, so the 3-byte field holds both padded and full records.
    for (RecNo record = 0; record < 6; ++record)
      ASSERT_EQ(Write("x", record, std::string(1 + record % 3, 'a' + record)), kOk);
    const struct {
      const char* field;
      RecNo first;
      std::vector<std::int32_t> lengths;
    } cases[] = {
        {"v", 0, {3, 0, 11, 4}},                // the third moved to the end
        {"v", 0, {2, 5, 4, 9}},                 // cut, cleared after an empty one, and after a shorter one
        {"v", 1, {0, 0}},                       // nothing to read
        {"v", 3, {4, 0, 0, 0, 0, 5}},           // a long value is passed over
        {"v", 4, {6, 5}},                       // the head of a long value
        {"v", 0, {3, 0, 0, 0, 0, 0, 0, 0, 5}},  // far apart
        {"x", 0, {3, 2, 3, 3}},
    };
    for (const auto& [field, first, lengths] : cases) {
      std::string one_by_one;
      for (std::size_t i = 0; i < lengths.size(); ++i) {
        std::string value(lengths[i], '\0');
        // A length of zero adds nothing to the expected bytes, so no single read is made for it.
        if (lengths[i] > 0) {
          ASSERT_EQ(QDBN_read(gsv, db.get(), field, first + i, value.data(), lengths[i]), kOk);
        }
        one_by_one += value;
      }
      // Filled with '?' so that room which should have been cleared, but was not, differs from the
      // zeros in `one_by_one`.
      std::string at_once(one_by_one.size(), '?');
      ASSERT_EQ(QDBF_read_values(gsv, db.get(), Id(field), first, lengths, at_once), kOk) << field << first;
      EXPECT_EQ(at_once, one_by_one) << field_options << options << " " << field << " from " << first;
    }
    std::string small(3, '?');
    // Lengths 3 and 1 need 4 bytes but only 3 are given; the next call has a negative length. Both
    // must fail and leave a message.
    EXPECT_NE(QDBF_read_values(gsv, db.get(), Id("v"), 0, std::vector<std::int32_t>{3, 1}, small), kOk);
    EXPECT_NE(QDBF_read_values(gsv, db.get(), Id("v"), 0, std::vector<std::int32_t>{-1}, small), kOk);
    EXPECT_FALSE(state.take_codes().empty());
  }
}

TEST_F(FieldsTest, DamagedValuesReadAtOnceAreThoseReadOneByOne) {
  // What is read and what is reported, with the record that fails, are those of the reads one by one. A record of the
  // table file is its value's offset (4 bytes) and size (2 bytes).
  const struct {
    const char* name;
    const char* file;
    std::size_t cut;  // Bytes taken from the end.
    std::size_t at;
    // Written over the bytes from `at`. Values with NULs need the `s` suffix, or the string would
    // end at the first one and replace less than meant. Record 1 starts at byte 6 of the table
    // file, so 6 is its offset and 10 its size, low byte first: "\xFF\x7F" is 32767.
    std::string with;
    std::vector<std::int32_t> lengths;
  } cases[] = {
      {"data cut short", "data.d", 4, 0, "", {3, 3, 5}},
      {"offsets cut short", "data.t", 3, 0, "", {3, 3, 5}},
      {"size past the end", "data.t", 0, 10, "\xFF\x7F", {3, 9, 5}},
      {"negative size", "data.t", 0, 10, "\xFF\xFF", {3, 3, 5}},
      {"offset of no value", "data.t", 0, 6, "\0\0\0\0"s, {3, 3, 5}},
      {"offset past the end", "data.t", 0, 6, "\0\0\0\x7F"s, {3, 3, 5}},
      {"negative length", "data.t", 0, 0, "", {3, -1, 5}},
  };
  for (const auto& [name, file, cut, at, with, lengths] : cases) {
    Create(Table("t", "varwidth: v d"), kUnpacked);
    for (const char* text : {"one", "two", "three"})
      ASSERT_EQ(Set("v", QDBN_count(gsv, db.get(), "v"), text), kOk);
    // Closing comes first so that the damage is done to finished files and is seen only when the
    // database is opened again.
    ASSERT_EQ(db.close(), kOk);
    std::string bytes = dir.read(file);
    bytes.resize(bytes.size() - cut);
    bytes.replace(at, with.size(), with);
    dir.write(file, bytes);
    Reopen();
    (void)state.take_text();
    // A negative length counts as no room, so the buffers hold what the valid lengths need.
    std::size_t room = 0;
    for (const std::int32_t length : lengths)
      room += std::max(length, 0);
    std::string one_by_one(room, '\0');
    StatusCode alone = kOk;
    char* next = one_by_one.data();
    // Stops at the first record that fails, so `reported_alone` holds the messages for that record
    // and none for later ones.
    for (std::size_t i = 0; i < lengths.size() && alone == kOk; next += lengths[i], ++i)
      alone = QDBF_read(gsv, db.get(), Id("v"), static_cast<RecNo>(i), next, lengths[i]);
    const std::string reported_alone = state.take_text();
    std::string at_once(room, '?');
    EXPECT_EQ(QDBF_read_values(gsv, db.get(), Id("v"), 0, lengths, at_once), alone) << name;
    EXPECT_EQ(state.take_text(), reported_alone) << name;
    // After a failure only the status and messages are compared; the contents of the buffer are
    // left open.
    if (alone == kOk) {
      EXPECT_EQ(at_once, one_by_one) << name;
    }
  }
}

TEST_F(FieldsTest, IntegersReadAtOnceAreThoseReadOneByOne) {
  Create(Table("t", "fixwidth: s 2 signed-integer;varwidth: v d"));
  constexpr RecNo kRecords = 600;
  for (RecNo record = 0; record < kRecords; ++record) {
    // Every seventh number is negative, so the sign must survive the bulk read as well.
    ASSERT_EQ(Set("s", record, std::to_string(record % 7 == 0 ? -record : record)), kOk);
    if (record % 3 == 0) {
      ASSERT_EQ(Set("v", record, std::string(record % 50, 'x')), kOk);
    }
  }
  // Values of `v` were set for every third record, last for 597; growing makes all 600 readable
  // through `v_SZ`.
  ASSERT_EQ(QDBF_grow(gsv, db.get(), Id("v"), kRecords), kOk);
  for (const char* field : {"s", "v_SZ"}) {
    // Reading starts at record 5, not 0, so element 0 belongs to record 5 and a result shifted by
    // the start would show.
    std::vector<std::int32_t> all(kRecords - 5);
    ASSERT_EQ(QDBF_get_ints(gsv, db.get(), Id(field), 5, kRecords, all), kOk) << field;
    for (RecNo record = 5; record < kRecords; ++record) {
      std::int32_t one = 0;
      ASSERT_EQ(QDBF_get_int(gsv, db.get(), Id(field), record, &one), kOk);
      ASSERT_EQ(all[record - 5], one) << field << " " << record;
    }
  }
  std::vector<std::int32_t> too_few(2);
  EXPECT_NE(QDBF_get_ints(gsv, db.get(), Id("s"), 0, 3, too_few), kOk);
}

TEST_F(FieldsTest, ASelectionIsNotMisledByMissingOrExtraNuls) {
  Create(Table("t", "varwidth: v d"));
  // `Write` stores the bytes as they are, without adding a NUL, unlike `Set`.
  for (const std::string& bytes : {"x"s, "y\0x\0"s, ""s, "x\0"s, "longer than the work buffer\0"s, "x\0"s})
    ASSERT_EQ(Write("v", QDBN_count(gsv, db.get(), "v"), bytes), kOk);
  std::uint8_t bits = 0;
  std::array<std::uint8_t, 8> work{};
  ASSERT_EQ(QDBF_select_raw(gsv, db.get(), Id("v"), 0, 6, Operator::kEqual, "x", &bits, work), kOk);
  // Bit 0 stands for record 0, so records 0, 3 and 5 match. The first "x" matches without a NUL,
  // the "x" behind the NUL in record 1 is not taken for a value, and the value longer than the 8
  // bytes of work space must not shift the records after it.
  EXPECT_EQ(bits, 0b101001);
}

TEST_F(FieldsTest, ColumnsAreCopiedMovedAndGrown) {
  Create(Table("t", "fixwidth: a 1 signed-integer;fixwidth: b 1 signed-integer") +
         Table("u", "fixwidth: wide 4000 text") + Table("v", "varwidth: v d") +
         Table("w", "fixwidth: k 1 signed-integer;/indexed = yes"));
  ASSERT_EQ(WriteRange("a", 0, 8, "\0\1\2\3\4\5\6\7"s), kOk);
  // Moves 5 records from 2 on to 3 on. The ranges overlap, so a plain forward copy would repeat
  // the first value instead of giving 2 3 4 5 6.
  EXPECT_EQ(QDBF_move(gsv, db.get(), Id("a"), 2, 3, 5), kOk);
  EXPECT_EQ(Column("a"), "0 1 2 2 3 4 5 6 ");
  EXPECT_EQ(Range("a", 6, 8, 4), "\5\6\0?"s);
  // Copies records 4 and 5 of `a`, the end being exclusive, to 7 and 8 of `b`. That lengthens `b`
  // from 8 to 9 records.
  EXPECT_EQ(QDBF_copy(gsv, db.get(), Id("b"), 7, db.get(), Id("a"), 4, 6), kOk);
  EXPECT_EQ(WriteRange("b", 9, 11, "\xFF\xFF"), kOk);
  EXPECT_EQ(Column("b"), "0 0 0 0 0 0 0 3 4 -1 -1 ");
  // `b` now has 11 records, but the two that hold -1 do not count as used.
  EXPECT_EQ(QDBF_used_count(gsv, db.get(), Id("b")), 9);

  for (const char* text : {"p", "q", "r"})
    ASSERT_EQ(Set("wide", QDBN_count(gsv, db.get(), "wide"), text), kOk);
  // This overlap runs the other way: p q r becomes q r r.
  EXPECT_EQ(QDBF_move(gsv, db.get(), Id("wide"), 1, 0, 2), kOk);
  // Bit 1 leaves out record 1, and the copies close up: "q" and "r" become records 0 and 1 of `v`.
  const std::uint8_t skip = 0b010;
  EXPECT_EQ(QDBF_copy(gsv, db.get(), Id("v"), 0, db.get(), Id("wide"), 0, 3, &skip), kOk);
  EXPECT_EQ(QDBF_grow_blank(gsv, db.get(), Id("v"), 3), kOk);
  EXPECT_EQ(QDBF_grow(gsv, db.get(), Id("v"), 4), kOk);
  // Records 2 and 3 both read as empty text, yet together they hold one byte, a NUL, so the two
  // ways of growing differ in what they store.
  EXPECT_EQ(Column("v") + Bytes("v", 2) + Bytes("v", 3), "q r   \0"s);

  EXPECT_EQ(QDBF_copy(gsv, db.get(), Id("k"), 0, db.get(), Id("b"), 7, 10), kOk);
  // The copied values are 3, 4 and -1, so in rising order the records are 2, 0, 1. A copy keeps
  // this index current, whereas the range write below only marks it stale.
  EXPECT_EQ(Column("k_IX"), "2 0 1 ");
  EXPECT_FALSE(StateOf("k").has(QdbStateBit::kStale));
  EXPECT_EQ(WriteRange("k", 0, 1, "\x7F"), kOk);
  EXPECT_TRUE(StateOf("k").has(QdbStateBit::kStale));
}

}  // namespace
}  // namespace zum::test
