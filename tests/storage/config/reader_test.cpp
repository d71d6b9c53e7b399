#include "storage/config/reader.h"

#include <filesystem>
#include <numeric>

#include <gmock/gmock.h>

#include "core/drivers/driver.h"
#include "core/language/character_map.h"
#include "messages/configuration.h"
#include "messages/general.h"
#include "storage/config/cdb.h"
#include "storage/files/file_system.h"
#include "storage/paths/temp_names.h"
#include "support/faults.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kControl = "$control: 1\n";

std::string Repeat(std::string_view text, int count) {
  std::string all;
  while (count-- > 0)
    all += text;
  return all;
}

// A whole tree on one line: name(value|value){nested} next.
std::string Shape(const CdbEntry& container) {
  std::string shape;
  for (const CdbEntry* entry = container.nested; entry != nullptr; entry = entry->next) {
    shape.append(shape.empty() ? "" : " ").append(entry->name);
    for (int i = 0; i < entry->value_count; ++i)
      shape.append(i == 0 ? "(" : "|").append(entry->values[i].text);
    if (entry->value_count > 0) shape += ")";
    if (entry->nested != nullptr) shape += "{" + Shape(*entry) + "}";
  }
  return shape;
}

class ConfigReader : public ::testing::Test {
 protected:
  StatusCode read(const std::string& text, CdbReadFlags flags = {}, CdbDefines defines = {}) {
    const std::string path = dir.write("style.cfg", text);
    EXPECT_EQ(cdb.create(path.c_str()), kOk);
    return CDB_read(gsv, cdb.get(), path.c_str(), kAnyFileKind, defines, flags);
  }
  std::string shape_of(const std::string& body) {
    return read(kControl + body) == kOk ? Shape(*cdb.get()) : state.take_text();
  }

  test::TempDir dir;
  test::TestState state;
  GlobalState* gsv = state.gsv();
  ScopedCdb cdb{gsv};
};

TEST_F(ConfigReader, ReadsRecordsAndRunsDirectives) {
  const std::pair<std::string, std::string> cases[] = {
      {"# nothing\n\n", ""},
      {"n : a \"b c\" 'd#e' f#g\n", "n(a|b c|d#e|f)"},
      {"n: 'a\\\nb\\t\\x41\\101z\\'' c:\\dir ''\r\nm:\r", "n(ab\tAAz'|c:\\dir|) m"},
      {"n:" + Repeat(" v", 15) + "\n", "n(v" + Repeat("|v", 14) + ")"},
      {Repeat("n", 63) + ": " + Repeat("v", 31999) + "\n", Repeat("n", 63) + "(" + Repeat("v", 31999) + ")"},
      {"a: 1\n /x\n /y = 'p q' # why\n{\n b:\n $begin\n c:\n $END\n}", "a(1){x y(p q) b{c}}"},
      {"a:\n* b:\n* * c:\n/o=1\n*d:\ne:\n*f:\n**g:\n", "a{b{c{o(1)}} d} e{f{g}}"},
      {"a:\n$$\nnot read", "a"},
      {"a:\n\x1A{", "a"},
      {"$define v 1\na: $v\n$subst: yes\nb: $v $$v \"x${V}y\" $nothing\n$subst 0\nc: $v\n",
       "a($v) b(1|$v|x1y|$nothing) c($v)"},
      {"$subst 1\na: $KZ_OS $KZ_MKENV $KZ_VERSION\n$ifdef KZ_nti31\nb:\n$endif\n", "a(NTOS|_nti31|1.2.0) b"},
      {"$subst 1\n$define v " + Repeat("x", 600) + "\na: $v.$v\n", "a($v.$v)"},
      {"$if a = a\nx:\n$elif a = a\ny:\n$else\nz:\n$endif\n", "x"},
      {"$if a > B\nx:\n$elifdef v\ny:\n$elif a <= B\nz:\n$else\nw:\n$endif\n", "z"},
      {"$ifdef v\n}\n$define v\n$ifndef v\nx:\n$else\ny:\n$endif\n$elifndef v\nz:\n$endif\n", "z"},
      {"$define v\n$undef V\n$ifdef v\nx:\n$else\ny:\n$endif\n", "y"},
      {Repeat("$ifndef v\n", 15) + "a:\n" + Repeat("$endif\n", 15), "a"},
      {"$subst 1\n$for x 'a \"b c\"'\n $FOR y '1 2'\n k: $x $y\n $done\n$DONE\nz:\n",
       "k(a|1) k(a|2) k(b c|1) k(b c|2) z"},
      {"$for x ''\nk:\n$done\nz:\n", "z"},
      {"$for x 'a b'\nk:\n$$\nj:\n$done\n", "k k"},
  };
  for (const auto& [body, shape] : cases)
    EXPECT_EQ(shape_of(body), shape) << body.substr(0, 200);
}

TEST_F(ConfigReader, BadTextsGiveTheirCodeFileAndLine) {
  const struct {
    std::string body;
    MessageCode code;
    int line;
  } cases[] = {
      {"a: b", msg::kConfigUnexpectedEnd, 2},
      {"$", msg::kConfigUnexpectedEnd, 2},
      {"$for x a\nk:\n", msg::kConfigUnexpectedEnd, 3},
      {Repeat("n", 64) + ":\n", msg::kConfigNameTooLong, 2},
      {"\na: 'b\nc'\n", msg::kConfigQuoteNotClosed, 3},
      {"a: '\\x4g'\n", msg::kBadEscape, 2},
      {"a: " + Repeat("v", 32000) + "\n", msg::kConfigValueTooLong, 2},
      {"a\nb:\n", msg::kConfigColonMissing, 2},
      {"a:" + Repeat(" v", 16) + "\n", msg::kConfigLineTooFull, 2},
      {"$begin now\n", msg::kConfigDirectiveTakesNone, 2},
      {"$define\n", msg::kConfigDirectiveValueCount, 2},
      {"$ifdef a b\n", msg::kConfigDirectiveValueCount, 2},
      {"$include style.cfg\n", msg::kConfigIncludeCycle, 2},
      {"$control: 2\n", msg::kConfigControlVersion, 2},
      {"$frobnicate 1\n", msg::kConfigUnknownDirective, 2},
      {"a:\n{ b:\n}\n", msg::kConfigTextAfterOpen, 3},
      {"a:\n{\n} b\n", msg::kConfigTextAfterClose, 4},
      {"!a:\n", msg::kConfigBadRecordStart, 2},
      {"a:\n/o 1\n", msg::kConfigBadOptionLine, 3},
      {"a:\n/o =\n", msg::kConfigBadOptionLine, 3},
      {"a:\n{\nb:\n", msg::kConfigBlockNotClosed, 4},
      {"a:\n}\nb:\n", msg::kConfigStrayLine, 3},
      {Repeat("$ifdef v\n", 16), msg::kConfigConditionsTooDeep, 17},
      {"$ifdef v\n$else\n$else\n", msg::kConfigConditionMisplaced, 4},
      {"$endif\n", msg::kConfigConditionMisplaced, 2},
      {"$ifdef v\n", msg::kConfigConditionNotClosed, 2},
      {"$undef v\n", msg::kConfigSymbolUndefined, 2},
      {"a:\n** b:\n", msg::kConfigStarsSkipLevel, 3},
      {"$for x a\n" + Repeat("\n", 31997) + "$done\n", msg::kConfigLoopTooLong, 3},
      {"$for x 'a b'\nk:\nbad\n$done\n", msg::kConfigColonMissing, 4},
      {"$if a b\n", msg::kConfigComparisonValues, 2},
      {"$if a == a\n", msg::kConfigUnknownComparison, 2},
      {Repeat("a:\n{\n", 100000), msg::kConfigBlocksTooDeep, 1004},
      {"$system '" + Repeat(" ", 1020) + "echo a: >$$'\n", msg::kConfigCommandRefused, 2},
      {"$system 'echo a: >$$ ${name#x}'\n", msg::kConfigCommandRefused, 2},
  };
  for (const auto& [body, code, line] : cases) {
    SCOPED_TRACE(body.substr(0, 60));
    EXPECT_EQ(read(kControl + body), kFailed);
    EXPECT_THAT(state.text_of(msg::kConfigReadPlace), HasSubstr("style.cfg, line " + std::to_string(line) + " "));
    EXPECT_THAT(state.take_codes(), ElementsAre(code, msg::kConfigReadPlace));
  }
}

TEST_F(ConfigReader, NeedsTheControlLineUnlessItIsOptional) {
  EXPECT_EQ(read("a: 1\n", CDB_READ_OPTIONAL), kNotAControlFile);
  EXPECT_EQ(Shape(*cdb.get()) + state.text(), "");
  EXPECT_EQ(read("a: 1\n"), kFailed);
  EXPECT_TRUE(state.reported(msg::kConfigControlMissing));

  EXPECT_EQ(CDB_read(gsv, cdb.get(), (dir / "none").c_str(), msg::kPreferenceFileKind), kFailed);
  EXPECT_THAT(state.text_of(msg::kConfigFileNotOpened), HasSubstr("preferences file"));
}

TEST_F(ConfigReader, OutlinesHaveNoNamesAndKeepTheirQuotes) {
  ASSERT_EQ(read("/id = 7\ntop <Or>\n* 0.5 \"a b\"\n  /by = me\n* ~ 'c'\n", CDB_READ_OUTLINE), kOk);
  EXPECT_EQ(Shape(*cdb.get()), "id(7) (top|<Or>){(0.5|a b){by(me)} (~|c)}");
  const CdbEntry* child = cdb->nested->next->nested;
  EXPECT_THAT((std::array{child->values[0].quote, child->values[1].quote, child->next->values[1].quote}),
              ElementsAre('\0', '"', '\''));
}

TEST_F(ConfigReader, CallersDefinesReplaceThoseOfDrivers) {
  constexpr const char* kDrivers[] = {"Driver_x", "v=driver"};
  constexpr const char* kCallers[] = {"V=a=b"};
  ASSERT_EQ(CDB_set_driver_defines(gsv, kDrivers), kOk);
  ASSERT_EQ(read(kControl + "$ifdef Driver_x\nk: $v\n$endif\n", CDB_READ_SUBST, kCallers), kOk);
  EXPECT_EQ(Shape(*cdb.get()), "k(a=b)");
}

TEST_F(ConfigReader, EntriesKnowWhereTheyCameFrom) {
  dir.write("sub/one.inc", "\nb:\n$include two.inc\n$$\nnot read\n");
  dir.write("sub/two.inc", "$for x 'p q'\nc:\n$done\n");
  ASSERT_EQ(read(kControl + "a:\n$include sub\\one.inc\nd:\n"), kOk);

  std::string places;
  for (const CdbEntry* entry = cdb->nested; entry != nullptr; entry = entry->next) {
    places += std::string(entry->file) + ":" + std::to_string(entry->line) + ":" + std::to_string(entry->origin) + " ";
  }
  EXPECT_EQ(places, "style.cfg:2:0 one.inc:2:5 two.inc:2:5 two.inc:2:5 style.cfg:4:0 ");

  EXPECT_THAT(shape_of("$include missing.inc\n"), HasSubstr("file to be included"));
}

TEST_F(ConfigReader, ReadsAndRemovesTheOutputOfACommand) {
  const std::string awkward = dir / "it's a; $dir";
  std::filesystem::create_directory(awkward);
  ASSERT_EQ(IO_set_tmpdir(gsv, awkward.c_str()), kOk);

  EXPECT_EQ(shape_of("$system 'echo a: 1 >$$; false'\n$system 'echo b: >\"$$\"'\nc:\n"), "a(1) b c");
  EXPECT_EQ(cdb->nested->origin, CDB_ORIGIN_SYSTEM);
  EXPECT_THAT(shape_of("$system 'echo bad >$$'\n"), HasSubstr("Stopped reading at echo bad >"));
  EXPECT_THAT(shape_of("$system true\n"), HasSubstr("Cannot read the output"));
  EXPECT_TRUE(std::filesystem::is_empty(awkward));
}

TEST_F(ConfigReader, MapsEachCharacterOnceEvenInALoop) {
  std::array<std::uint8_t, 256> table;
  std::iota(table.begin(), table.end(), 0);
  table['1'] = '2';
  table['2'] = '3';
  const DriverEntry entries[] = {{"ImportTable", table.data()}, {"ExportTable", table.data()}};
  ASSERT_EQ(DRVR_register_table(gsv, {"shift", kCharacterMapKind, entries}), kOk);

  EXPECT_EQ(shape_of("a: 1\n$charmap shift\nb: 1\n$for x y\nc: 1\n$done\n"), "a(1) b(2) c(2)");
  EXPECT_EQ(read(kControl + "$charmap unknown\n"), kFailed);
}

TEST_F(ConfigReader, EchoesWhatItReads) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(read(kControl + "$CPP\n$define v 'x y'\n$subst 1\na: $v 2\n/o\n/p=1\n* b:\n"), kOk);
  std::filesystem::current_path(before);

  EXPECT_THAT(dir.read("cpp.cfg"), StartsWith("# CPP for style.cfg - written by "));
  EXPECT_THAT(dir.read("cpp.cfg"),
              EndsWith("\n$control: 1\n#$define: v 'x y'\n#$subst: 1\na: 'x y' 2\n  /o\n  /p = 1\n{\n  b:\n}\n$$\n"));
}

TEST_F(ConfigReader, AFailedAllocationOrReadIsNeverTakenForTheEnd) {
  dir.write("one.inc", "$for x 'a b'\nk: $x\n$done\n");
  const std::string path = dir.write("style.cfg", kControl + "$subst 1\n$include one.inc\nz: 1\n/o\n");
  const auto load = [&](const test::ScopedFault& fault) {
    state.clear_messages();
    ScopedCdb file(gsv);
    if (file.create(path.c_str()) == kOk && CDB_read(gsv, file.get(), path.c_str(), kAnyFileKind) == kOk) {
      EXPECT_EQ(Shape(*file.get()), "k(a) k(b) z(1){o}");
    } else {
      EXPECT_TRUE(fault.struck());
      EXPECT_FALSE(state.messages().empty());
    }
  };
  EXPECT_GT(test::FailEach({test::Operation::kRead}, load), 1);
  EXPECT_GT(test::FailEach(test::kAllocations, load), 10);
}

}  // namespace
}  // namespace zum
