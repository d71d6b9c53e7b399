#include <map>

#include "core/base/global_state.h"
#include "core/drivers/driver.h"
#include "core/strings/strings.h"
#include "fixture.h"
#include "messages/database.h"
#include "messages/database_fields.h"
#include "storage/database/compound_services.h"
#include "storage/database/special_drivers.h"
#include "support/stream_reading.h"

namespace zum::test {
namespace {

using testing::ElementsAre;

class SpecialFields : public DatabaseOperations {
 protected:
  std::string stream(const char* field, RecNo record) {
    ScopedDstr source(gsv);
    if (QDBF_open_stream(gsv, source.out(), db.get(), id(field), record, DstrFileMode::kBytes) != kOk) return "!";
    return ReadAll(gsv, source.get());
  }
};

TEST_F(SpecialFields, ADispatchFieldOfACollectionReadsAFileBesideTheCollection) {
  const std::string document = dir.write("docs/a.txt", "0123456789");
  path = dir.write("coll/parts/x.ddd", "");
  create("collection: yes\n" + Table("t", "dispatch: DOC;/offset = 1"));
  fill("DOC_FN", {"docs/a.txt", "", "docs/gone.txt", "docs/a.txt"});
  fill("DOC_OF", {"2", "0", "0", "7"});
  fill("DOC_SZ", {"4", "4", "4", "6"});
  EXPECT_EQ(get("DOC"), document);
  EXPECT_EQ(QDBN_size(gsv, db.get(), "DOC", 0), 4);

  const auto read = [&](RecNo record) {
    std::array<char, 8> text;
    text.fill('#');
    return QDBN_read(gsv, db.get(), "DOC", record, text.data(), text.size()) == kOk ? std::string(text.data()) : "!";
  };
  RecNo record = 0;
  for (const char* expected : {"3456", "", "!", "89"}) {
    EXPECT_EQ(read(record), expected);
    EXPECT_EQ(stream("DOC", record++), expected);
  }
  EXPECT_TRUE(state.reported(msg::kDispatchFileNotOpened));

  FieldId size_id = kNoField;
  EXPECT_EQ(QDRV_dsp_fields(gsv, db.get(), id("DOC"), &size_id, nullptr, nullptr), kOk);
  EXPECT_EQ(size_id, id("DOC_SZ"));
  EXPECT_EQ(QDRV_dsp_fields(gsv, db.get(), size_id, nullptr, nullptr, nullptr), kFailed);
}

TEST_F(SpecialFields, AnIndirectFieldKeepsEachValueOnceWhateverIsDeleted) {
  create(Table("val", "varwidth: colours dat") +
         Table("doc", "indirect: colour colours;fixwidth: _SECURITY 4 SIGNED-INTEGER"));
  fill("_SECURITY", {"-1", "-1", "-1"});
  const std::string head(300, 'x');
  fill("colour", {"red", "blue", "red", "", head + "a", head + "b"});
  EXPECT_THAT(column("colours"), ElementsAre("", "red", "blue", head + "a", head + "b"));
  EXPECT_THAT(column("colour_RN"), ElementsAre("1", "2", "1", "0", "3", "4"));
  EXPECT_THAT(column("colour"), ElementsAre("red", "blue", "red", "", head + "a", head + "b"));
  EXPECT_EQ(select("colour", Operator::kEqual, "red"), "101000");

  set("colour_RN", 1, "77");
  EXPECT_EQ(get("colour", 1) + select("colour", Operator::kEqual, "red"), "!!");
}

TEST_F(SpecialFields, AutomaticAndOnePerDatabaseFieldsAreTheSameInEveryRecord) {
  create(Table("t",
               "fixwidth: n 1 TEXT;worm: w SIGNED-INTEGER;autoval: a DBNAME;autoval: b DBPATH;autoval: c DBROOT;"
               "autoval: d MIRNNAME;autoval: e MIRNPATH;autoval: f MIRNROOT"));
  fill("n", {"x", "y"});
  EXPECT_THAT((std::vector{get("a"), get("b"), get("c"), get("d"), get("e"), get("f")}),
              ElementsAre("base.ddd", path, "base", "schema.dsc", dir / "schema.dsc", "schema"));
  EXPECT_EQ(QDBN_size(gsv, db.get(), "c", 1), 5);
  EXPECT_EQ(select("c", Operator::kStarts, "BA") + select("c", Operator::kEqual, "ba"), "1100");

  EXPECT_EQ(get("w"), "0");
  set("w", 7, "-12");
  EXPECT_THAT(column("w"), ElementsAre("-12", "-12"));
  EXPECT_EQ(select("w", Operator::kLess, "0") + select("w", Operator::kLess, "-12"), "1100");
}

TEST_F(SpecialFields, ACompoundStreamReachesTheFieldsOfItsRecordButNotItself) {
  static constexpr CdbKeyword kRows[] = {CdbKey("field", 1, kCdbString)};
  static CompAccessor given;
  static constexpr CompoundServices kServices = {
      .keywords = kRows,
      .parse = [](GlobalState*, const CdbEntry*, CompElement**, const char*) { return kOk; },
      .new_stream =
          [](GlobalState* instance, Dstr** out, CompElement*, const CompAccessor& accessor) {
            given = accessor;
            return accessor.stream(instance, accessor, accessor.key == 0 ? "whole" : "title", DstrFileMode::kBytes,
                                   out);
          },
  };
  gsv->compound_services = &kServices;
  create(Table("t", "fixwidth: title 8 TEXT;_compound: whole;{;field: title;}"));
  fill("title", {"first", "sec\tond"});
  EXPECT_EQ(stream("whole", 0), "!");
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kQdbFieldServesItself, msg::kFieldOpenStreamFailed));

  EXPECT_EQ(stream("whole", 1), "sec\tond");
  std::array<char, 16> text{};
  EXPECT_EQ(given.text(gsv, given, "TITLE", text.data(), text.size(), QdbTextOption::kOneLine), kOk);
  EXPECT_STREQ(text.data(), "sec ond");
  EXPECT_EQ(given.field_type(gsv, given, "title", true), QdbType(QdbStorageKind::kFixed));
  EXPECT_EQ(given.field_type(gsv, given, "quiet", false), QdbType());
  EXPECT_EQ(given.field_type(gsv, given, "loud", true), QdbType());
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kQdbNoSuchField));
}

/// A "QDBFIELD" driver over a map. Its filter reports the keys, without their first letter, that hold the operand.
class ExternalFields : public SpecialFields {
 protected:
  void SetUp() override {
    values.clear();
    const DriverEntry entries[] = {{"SIZE", Size}, {"READ", Read}, {"WRITE", Write}, {"FILTER", Filter}};
    ASSERT_EQ(DRVR_register_table(gsv, {"store", "QDBFIELD", entries}), kOk);
  }

  static std::int16_t Size(void*, const char* key, std::int32_t* size) {
    *size = static_cast<std::int32_t>(values[key].size());
    return 0;
  }
  static std::int16_t Read(void*, const char* key, void* buffer, std::int32_t length) {
    if (!values.contains(key)) return 1;
    STR_copy(nullptr, static_cast<char*>(buffer), values[key].c_str(), length);
    return 0;
  }
  static std::int16_t Write(void*, const char* key, const void* data, std::int32_t /*length*/) {
    values[key] = static_cast<const char*>(data);
    return 0;
  }
  static std::int16_t Filter(void*, const char*, const char* op, const char* operand, std::uint8_t*, std::int32_t,
                             std::int32_t, QdbExternalReport report, void* context) {
    EXPECT_STREQ(op, "=");
    std::vector<const char*> keys;
    for (const auto& [key, value] : values) {
      if (value == operand) keys.push_back(key.c_str() + 1);
    }
    return report(context, "key", keys.data(), static_cast<std::int32_t>(keys.size()));
  }

  static inline std::map<std::string, std::string> values;
};

TEST_F(ExternalFields, ValuesTravelAsTextUnderTheirKeys) {
  create("driver-spec: store\n" +
         Table("t", R"(driver-args: "${$FIELDNAME}${key}";fixwidth: key 2 UNSIGNED-INTEGER;external: t TEXT;)"
                    R"(external: u UNSIGNED-INTEGER;external: f FLOAT;external: d DATE;external: x XDATE;)"
                    R"(external: s SIGNED-INTEGER;/driver-args = "k${$RECNO}")"));
  fill("key", {"40", "41", "42"});
  fill("t", {"red", "blue", "red"});
  set("u", 0, "0xFFFFFFFF");
  set("f", 0, "2.5");
  set("d", 0, "7/12/95 10:30:15");
  set("x", 0, "7/12/1895 10:30");
  set("s", 2, "-7");
  EXPECT_THAT(
      values,
      testing::IsSupersetOf(std::map<std::string, std::string>{
          {"t41", "blue"}, {"u40", "4294967295"}, {"d40", "19950712103015"}, {"x40", "18950712103000"}, {"k2", "-7"}}));
  for (const char* field : {"u", "f", "d", "x"}) {
    std::array<std::uint8_t, 8> bytes{};
    ASSERT_EQ(QDBN_read(gsv, db.get(), field, 0, bytes.data(), bytes.size()), kOk) << field;
    ASSERT_EQ(QDBN_write(gsv, db.get(), field, 1, bytes.data(), bytes.size()), kOk);
    EXPECT_EQ(values[field + std::string("41")], values[field + std::string("40")]);
  }
  std::array<std::uint8_t, 2> narrow{};
  EXPECT_EQ(QDBN_read(gsv, db.get(), "s", 2, narrow.data(), narrow.size()), kOk);
  EXPECT_THAT(narrow, ElementsAre(0xF9, 0xFF));

  EXPECT_EQ(stream("t", 1), "blue");
  EXPECT_EQ(select("t", Operator::kEqual, "red") + select("t", Operator::kEqual, "red", 1), "10101");
  EXPECT_EQ(get("s", 0), "!");
}

TEST_F(ExternalFields, AKeyThatCannotBeMadeReachesNoValue) {
  create("driver-spec: store\n" + Table("t", R"(fixwidth: key 1 TEXT;external: loop TEXT;/driver-args = "${loop}";)"
                                             R"(external: lost TEXT;/driver-args = "k${PATH}")"));
  values = {{"", "wrong"}, {"k", "wrong"}};
  EXPECT_EQ(get("loop") + get("lost"), "!!");
  EXPECT_TRUE(state.reported(msg::kQdbFieldServesItself));
  EXPECT_TRUE(state.reported(msg::kQdbNoSuchField));
}

}  // namespace
}  // namespace zum::test
