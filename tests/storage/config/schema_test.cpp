#include <random>

#include <gmock/gmock.h>

#include "messages/configuration.h"
#include "storage/config/cdb.h"
#include "storage/config/check.h"
#include "storage/config/escapes.h"
#include "storage/config/value_types.h"
#include "storage/config/writer.h"
#include "storage/streams/output.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;

enum class Key { kTable = 1, kField, kIndexed, kPriority, kPath, kBytes, kNote, kNode, kSecret };
enum class Priority { kLow = 1, kHigh = 3 };

constexpr CdbEnumRow kPriorities[] = {{Priority::kLow, "LOW"}, {Priority::kHigh, "HIGH"}};
constexpr CdbKeyword kFieldKeys[] = {
    CdbKey("indexed", Key::kIndexed, kCdbBoolean).at_least(0).unique(),
    CdbKey("_secret", Key::kSecret).unique(),
};
constexpr CdbKeyword kTableKeys[] = {
    CdbKey("field", Key::kField, kCdbString, kCdbInt).at_least(1).required().repeatable().holding(kFieldKeys),
    CdbKey("priority", Key::kPriority, CdbEnum(kPriorities).or_else("LOW")).defaulted(),
};
extern const CdbKeyword kNodes[1];
constexpr CdbKeyword kNodes[] = {CdbKey("node", Key::kNode).repeatable().holding(kNodes)};
constexpr CdbKeyword kSchema[] = {
    CdbKey("table", Key::kTable).unique().holding(kTableKeys),
    CdbKey("path", Key::kPath, kCdbFileName),
    CdbKey("note", Key::kNote, kCdbString, kCdbCountedString).repeatable(),
    CdbContinueWith(kNodes),
};

class ConfigSchema : public ::testing::Test {
 protected:
  StatusCode load(const std::string& body, CdbSchema schema = kSchema, const char* record = nullptr) {
    return cdb.load(dir.write("a.cfg", "$control: 1\n" + body).c_str(), kAnyFileKind, schema, record);
  }
  // Adds a second file to what has been loaded and checked.
  StatusCode load_more(const std::string& body, CdbSchema schema) {
    ZUM_TRY(CDB_read(gsv, cdb.get(), dir.write("b.cfg", "$control: 1\n" + body).c_str(), kAnyFileKind));
    return CDB_check(gsv, cdb.get(), schema);
  }
  std::string dump(StatusCode expected = kOk) {
    OutputStream* stream = nullptr;
    EXPECT_EQ(OSTR_open_file(gsv, (dir / "out.cfg").c_str(), {}, &stream), kOk);
    EXPECT_EQ(CDB_dump(gsv, cdb.get(), kSchema, stream), expected);
    EXPECT_EQ(OSTR_close(gsv, stream), kOk);
    return dir.read("out.cfg");
  }

  test::TempDir dir;
  test::TestState state;
  GlobalState* gsv = state.gsv();
  ScopedCdb cdb{gsv};
};

TEST_F(ConfigSchema, ParsesValuesAndAddsDefaults) {
  ASSERT_EQ(
      load("stranger: 1\npath: x\nPATH: a\\b/../c\ntable:\n* field: a 0x1F\n/indexed=True\n* field: b -7\n* field: c\n",
           kSchema, "TABLE"),
      kOk);
  const CdbEntry& table = cdb.record();
  std::string fields;
  for (const CdbEntry& field : table.entries(Key::kField)) {
    fields += field.text(1) + std::to_string(field.number(2)) + (field.boolean_of(Key::kIndexed) ? "+ " : " ");
  }
  EXPECT_EQ(fields, "a31+ b-7 c0 ");
  EXPECT_EQ(table.first(Key::kPriority)->choice<Priority>(), Priority::kLow);
  EXPECT_TRUE(table.first(Key::kPriority)->flags.has(CdbMark::kDefaulted));
  EXPECT_STREQ(cdb->text_of(Key::kPath), "a/c");
  EXPECT_EQ(CDB_count(cdb.get()), 2);
  EXPECT_EQ(CDB_count_named(gsv, &table, "Field"), 3);

  const CdbEntry* second = CDB_find(gsv, &table, "field", 1);
  EXPECT_EQ(second, CDB_nth(&table, Key::kField, 1));
  EXPECT_EQ(CDB_nargs(second), 3);
  EXPECT_EQ(CDB_arg(second, kCdbIdItem).number, ToNumber(Key::kField));
  EXPECT_STREQ(CDB_arg_text(second, 2), "-7");
  EXPECT_EQ(CDB_arg_text(second, 3), nullptr);

  EXPECT_TRUE(CDB_warn_unused(gsv, cdb.get()));
  EXPECT_THAT(state.text(), HasSubstr("stranger"));
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kConfigKeywordUnused));
}

TEST_F(ConfigSchema, SaysWhatDoesNotFitAndWhere) {
  const MessageCode place = msg::kConfigEntryPlace;
  const struct {
    std::string body;
    std::vector<MessageCode> codes;
    const char* words;
  } cases[] = {
      {"table:\n* field: a 1 2\n", {msg::kConfigTooManyValues, place}, "a.cfg, line 3"},
      {"path:\n", {msg::kConfigTooFewValues, place}, "a.cfg, line 2"},
      {"table:\n* field: a 12a\n", {msg::kConfigNotAnInteger, place}, "12a"},
      {"table:\n* field: a\n/indexed=maybe\n", {msg::kConfigUnknownChoice, place}, "line 4"},
      {"note: a " + std::string(256, 'b') + "\n", {msg::kConfigStringTooLong, place}, "256"},
      {"table:\n* field: a\n* stranger:\n", {msg::kConfigUnexpectedKeyword, place}, "line 4"},
      {"table:\n* field: a\n* priority: low\n* priority: low\n",
       {msg::kConfigUnexpectedKeyword, place},
       "\"priority\""},
      {"table:\ntable:\n", {msg::kConfigKeywordRepeated}, "table"},
      {"\ntable:\n", {msg::kConfigKeywordMissingIn}, "\"table\" record of line 3"},
      {"path: a\n", {msg::kConfigRecordMissing}, "configuration file has no \"table\""},
  };
  for (const auto& [body, codes, words] : cases) {
    SCOPED_TRACE(body);
    EXPECT_EQ(load(body, kSchema, "table"), kFailed);
    EXPECT_EQ(cdb.get(), nullptr);
    EXPECT_THAT(state.text(), HasSubstr(words));
    EXPECT_THAT(state.take_codes(), ElementsAreArray(codes));
  }
  EXPECT_EQ(load("", kTableKeys), kFailed);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kConfigKeywordMissing));
}

TEST_F(ConfigSchema, BlocksMayTolerateOrAcceptStrangers) {
  constexpr CdbKeyword kLenient[] = {CdbKey("a", 1).with(CdbRule::kAllowUnknown),
                                     CdbKey("b", 2).with(CdbRule::kAcceptAll)};
  ASSERT_EQ(load("a:\n/x\nb:\n/x\n", kLenient), kOk);
  EXPECT_EQ(CDB_count(cdb->first(1)), 0);
  EXPECT_EQ(CDB_count(cdb->first(2)), 1);
}

TEST_F(ConfigSchema, LaterFilesReplaceDefaultsButNotWhatIsSettled) {
  constexpr CdbKeyword kKeys[] = {CdbKey("a", 1, kCdbInt.or_else("5")).defaulted().unique(),
                                  CdbKey("b", 2, kCdbInt).with(CdbRule::kIgnoreDuplicates)};
  ASSERT_EQ(load("b: 1\n", kKeys), kOk);
  EXPECT_EQ(cdb->number_of(1), 5);
  ASSERT_EQ(load_more("a: 6\nb: 2\n", kKeys), kOk);
  EXPECT_EQ(cdb->number_of(1), 6);
  EXPECT_EQ(cdb->number_of(2), 1);
  EXPECT_EQ(CDB_count(cdb.get()), 2);
  EXPECT_FALSE(CDB_warn_unused(gsv, cdb.get()));
}

TEST_F(ConfigSchema, EditsAreWrittenInSchemaOrder) {
  ASSERT_EQ(load("path: p\ntable:\n* field: a 1\n/indexed=1\n* field: gone\n", kSchema, "table"), kOk);
  CdbEntry* table = &cdb.record();
  CdbEntry* field = table->first(Key::kField);
  EXPECT_EQ(CDB_replace_arg(gsv, cdb.get(), field, 2, "20", kTableKeys), kOk);
  EXPECT_EQ(CDB_replace_arg(gsv, cdb.get(), field, 2, "twenty", kTableKeys), kFailed);
  EXPECT_STREQ(CDB_arg_text(field, 2), "20");
  EXPECT_EQ(CDB_unlink(table, CDB_nth(table, Key::kField, 1)), kOk);

  CdbEntry* added = CDB_new_entry(gsv, cdb.get(), CdbListEnd(table), "field", Key::kField);
  ASSERT_EQ(CDB_set_nargs(gsv, cdb.get(), added, 2), kOk);
  EXPECT_EQ(CDB_set_arg(added, 1, "new"), kOk);
  EXPECT_EQ(CDB_set_arg(added, 2, 1), kFailed);
  EXPECT_EQ(CDB_replace_arg(gsv, cdb.get(), cdb->first(Key::kPath), 1, "unchecked"), kOk);

  EXPECT_EQ(dump(), R"($control: 1
table:
{
  field: "a" 20
  {
    indexed: YES
  }
  field: "new"
  priority: LOW
}
path: "unchecked"
$$
)");
  ASSERT_EQ(CDB_set_arg(table->first(Key::kPriority), 1, 2), kOk);
  EXPECT_THAT(dump(kFailed), EndsWith("field: \"new\"\n$$\n"));
  EXPECT_TRUE(state.reported(msg::kConfigUnnamedChoice));
}

TEST_F(ConfigSchema, AnyTextSurvivesWritingAndReading) {
  std::mt19937 random(7);
  const std::string awkward = "\x01\x1A\xFF\r\n\t\\'\"#$ 0178x";
  const auto random_text = [&](std::size_t limit) {
    std::string text(random() % limit, ' ');
    for (char& c : text)
      c = random() % 2 == 0 ? awkward[random() % awkward.size()] : static_cast<char>(1 + random() % 255);
    return text;
  };

  ASSERT_EQ(load(""), kOk);
  std::vector<std::pair<std::string, std::string>> notes;
  for (int i = 0; i < 200; ++i) {
    const auto& [text, bytes] = notes.emplace_back(random_text(700), random_text(128) + '\0' + random_text(128));
    CdbEntry* entry = CDB_new_entry(gsv, cdb.get(), CdbListEnd(cdb.get()), "note", kAnyKeyword);
    ASSERT_EQ(CDB_set_nargs(gsv, cdb.get(), entry, 3), kOk);
    ASSERT_EQ(CDB_replace_arg(gsv, cdb.get(), entry, 1, text), kOk);
    ASSERT_EQ(CDB_replace_arg(gsv, cdb.get(), entry, 2, bytes, kSchema), kOk);
  }

  ASSERT_EQ(load(dump()), kOk) << state.text();
  std::vector<std::pair<std::string, std::string>> read_back;
  for (const CdbEntry& note : cdb->entries())
    read_back.emplace_back(note.text(1), note.value(2).counted());
  EXPECT_EQ(read_back, notes);
}

TEST(Escapes, EncodeInPiecesAndDecode) {
  char buffer[16];
  EXPECT_STREQ(STR_encode_escapes(buffer, sizeof buffer, "\t\001a\""), "");
  EXPECT_STREQ(buffer, R"(\t\001a\")");
  EXPECT_STREQ(STR_encode_escapes(buffer, 6, "ab\ncd"), "\ncd");
  EXPECT_STREQ(buffer, "ab");

  EXPECT_EQ(STR_decode_escapes(buffer, 15, R"(\xG\x4a1\1011\\\v\)"), 9);
  EXPECT_STREQ(buffer, "xGJ1A1\\\v\\");
  EXPECT_EQ(STR_decode_escapes(buffer, 2, "abc"), 2);
}

TEST_F(ConfigSchema, WritesATemplateOfTheSchemaOnRequest) {
  ASSERT_EQ(load("$usage " + dir / "usage.txt" + "\n"), kOk);
  ASSERT_EQ(load("$_usage " + dir / "hidden.txt" + "\n"), kOk);
  EXPECT_EQ(CDB_free(gsv, cdb.release()), kOk);
  EXPECT_THAT(dir.read("hidden.txt"), HasSubstr("\n    /_secret\n"));
  EXPECT_THAT(dir.read("usage.txt"), EndsWith(R"(
$control: 1
#
table:
{
  field: <str> Optional: <int>
    /indexed Optional: = <enum1>
  ...
  priority: <enum2>[LOW]
}
path: <fname>
note: <str> <pstr>
...
node:
{
  <self>
  ...
}
...
# <enum1>: NO YES FALSE TRUE 0 1
# <enum2>: LOW HIGH
$$
)"));
}

TEST_F(ConfigSchema, ModulesMayAddValueTypes) {
  constexpr CdbTypeId kLength{16};
  constexpr CdbKeyword kKeys[] = {CdbKey("a", 1, CdbValueType{.id = kLength})};
  CdbTypeRoutines routines{};
  routines.parse = [](GlobalState*, CDB*, const CdbValueType&, std::string_view text, CdbValue* out) {
    *out = static_cast<std::int32_t>(text.size());
    return kOk;
  };

  EXPECT_EQ(load("a: four\n", kKeys), kFailed);
  EXPECT_TRUE(state.reported(msg::kConfigTypeUnknown));
  EXPECT_EQ(CDB_register_type(gsv, CdbTypeId{17}, routines), msg::kConfigTypeOutOfRange);
  EXPECT_EQ(CDB_register_type(gsv, CdbTypeId::kInt, routines), msg::kConfigTypeTaken);
  ASSERT_EQ(CDB_register_type(gsv, kLength, routines), kOk);
  ASSERT_EQ(load("a: four\n", kKeys), kOk);
  EXPECT_EQ(cdb->number_of(1), 4);
}

}  // namespace
}  // namespace zum
