/*
 * Tests documents that are put together from a description of elements such as fields, constants,
 * commands and zones. The run helper with an argument describes the document, opens its stream and
 * reads it to the end as one string; without an argument it reads the last description again, with
 * the fields that the list holds by then. In the results "not opened" is a failure before the
 * first token and "!" one during reading. Some tests read descriptions or a database's compound
 * fields directly instead.
 */
#include <fstream>

#include "core/drivers/driver.h"
#include "document_fixture.h"
#include "messages/streams.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/streams/file_stream.h"
#include "support/faults.h"
#include "text/compound/description.h"
#include "text/documents/default_stream.h"
#include "text/filters/driver_filter.h"

namespace zum::test {
namespace {

using testing::Contains;

class CompoundDocument : public DocumentFixture {
 protected:
  CompoundDocument() {
    // EMPTY exists but has no text, unlike NOSUCH in the tests, which is no field at all.
    list.fields["A"] = {"a"};
    list.fields["EMPTY"] = {""};
  }
  std::string run() {
    ScopedDstr stream(gsv);
    return DstrDftNew(gsv, stream.out()) == kOk ? read(stream.get()) : "not opened";
  }
  std::string run(const std::string& elements) {
    describe(elements);
    return run();
  }
};

TEST_F(CompoundDocument, StringsItsPartsTogether) {
  set_file("DOC", "one\x01two\r\n<h1>\xE9\n");
  // Neighbouring elements whose zone names differ only in case share one zone, so x, X and x give
  // a single [x:aaa:x]. An empty field opens no zone and moves no position. The byte 01 becomes a
  // blank in plain text but passes through the zone filter.
  const std::pair<const char*, const char*> cases[] = {
      {"field: A\nconstant: \"\\tb\\fc\"\nconstant: \"\"", "a\tb c"},
      {"field: DOC", "one two\n<h1>\xE9\n"},
      {"field: DOC\n /charmap = 8859", "one two\n<h1>\x82\n"},
      {"field: DOC\n /filter = zone", "one\x01two\n[H1:(309 <h1>)\xE9\n:H1]"},
      {"constant: \"<b>\\xE9\"\n /filter = zone\n /charmap = 8859", "[B:(309 <b>)\x82:B]"},
      {"field: A\n /zone = x\nfield: A\n /zone = X\nfield: A\n /zone = x\nfield: A\n /zone = y\nfield: A",
       "[x:aaa:x][y:a:y]a"},
      {"field: EMPTY\n /zone = x\n /row = 3\nfield: A", "a"},
      {"field: EMPTY\n /zone = x\nfield: A\n /zone = x\nfield: EMPTY\n /zone = x\nfield: A", "[x:a:x]a"},
      {"zone-begin: z\nfield: A\nzone-end: z", "[z:a:z]"},
      {"field: A\n /row = 2\n /zone = x\n /fill = yes\nfield: A\n /col = 9", "(301)[x:(320)(321)a:x](320)a"},
  };
  for (const auto& [elements, tokens] : cases)
    EXPECT_EQ(run(elements), tokens) << elements;
}

TEST_F(CompoundDocument, ReportsWhatItCannotRead) {
  // Most of these show up only when the element is reached, so "a!" still has the text of the
  // field before it. A row below 1 is found on opening, and then nothing is read, not even the
  // good first field.
  const std::tuple<const char*, const char*, MessageCode> cases[] = {
      {"field: A\nfield: NOSUCH\nfield: A", "a!", msg::kComponentUnreadable},
      {"field: A\n /filter = nosuch", "!", msg::kComponentUnreadable},
      {"file: x", "!", msg::kFileElementUnsupported},
      {"system: true", "!", msg::kCommandLeftNoOutput},
      {"field: A\nfield: A\n /row = 0", "not opened", msg::kPositionBelowOne},
  };
  for (const auto& [elements, tokens, code] : cases) {
    EXPECT_EQ(run(elements), tokens) << elements;
    EXPECT_THAT(state.take_codes(), Contains(code)) << elements;
  }
  // An unknown charmap already fails the opening, whereas the unknown filter above fails the
  // reading.
  EXPECT_EQ(run("field: A\n /charmap = nosuch"), "not opened");
}

TEST_F(CompoundDocument, TheBlocksLayoutIsTheDefaultOfItsElements) {
  const std::string path = directory.write(
      "c.txt",
      "$control: 1\ncompound:\n{\nfield: A\n /align = CENTER\n /row = 4\n /delta-col = 2\nwrap: no\ntabsize: 3\n}\n");
  CompElement* element = nullptr;
  ASSERT_EQ(CompReadCompound(gsv, path.c_str(), &element), kOk);
  // The tab size of 3 and the missing wrap come from the block, although they are written after
  // the field.
  EXPECT_THAT(element->layout, testing::FieldsAre(0, 0, 3, CompAlignment::kCenter, false, true, true));
  // Rows count from 1 in the description and from 0 in the element, so row 4 is 3 here.
  EXPECT_THAT(element->position, testing::FieldsAre(3, 0, 0, 2, true));
  CompFree(gsv, &element);
  // The same file is refused here, as it holds a compound block.
  EXPECT_EQ(CompReadDft(gsv, path.c_str(), &element), kFailed);
}

TEST_F(CompoundDocument, AZoneFilterTakesTheStylesZoneFile) {
  // The zone file is found by adding .zon to this path, which has a blank in it on purpose. Only
  // the element listed there opens a zone; the other tag stays plain markup inside it.
  list.fields["_STYLE"] = {directory / "my style/style"};
  directory.write("my style/style.zon", "$control: 1\nzonespec:\n{\nelement: only\n}\n");
  describe("constant: \"<only><other>\"\n /filter = ZONE", "my style/style.dft");
  EXPECT_EQ(run(), "[ONLY:(309 <only>)(309 <other>):ONLY]");
}

TEST_F(CompoundDocument, FieldsAreOnlyDataInACommand) {
  const std::string touch = "touch " + directory / "x";
  // Each value would create the file x if the shell ran any part of it: after a semicolon, in
  // backquotes, after a closing quote or in $(...). The command has to print the value unchanged,
  // with $A bare and with $A in single quotes.
  for (const std::string& value : {"; " + touch, "`" + touch + "`", "'; " + touch + " '", "\"$(" + touch + ")"}) {
    list.fields["A"] = {value};
    EXPECT_EQ(run("system: \"echo $A > $$\""), value + "\n");
    EXPECT_EQ(run("system: \"echo '$A' > $$\""), value + "\n");
  }
  // A dispatch field stands for its file's name, and this one has to reach cat as a single
  // argument despite the semicolon and the blank.
  list.fields["DOC"] = {directory.write("a;b c", "text\n"), QdbStorageKind::kDispatch};
  EXPECT_EQ(run("system: \"cat $DOC > $$\"\n /filter = nop"), "text\n");

  // A value of this length is not expanded. The touch in front of it must not run either, so the
  // whole command is given up before the shell starts.
  list.fields["A"] = {std::string(1024, 'a')};
  EXPECT_EQ(run("system: \"" + touch + "; echo $A > $$\""), "!");
  EXPECT_TRUE(state.reported(msg::kCommandNotExpanded));
  EXPECT_FALSE(directory.has("x"));
  EXPECT_TRUE(temporary_files_are_gone());
}

/// A filter that is given a file's name, and gives that file's bytes.
struct FileFilter {
  // Replaces the whole object, so each new stream starts with no file open. The return value asks
  // for the name of a file in place of the text.
  static int Init(void* app_data, int (*getc)(void*), void* filter) {
    *static_cast<FileFilter*>(app_data) = {getc, filter};
    return kFilterReadyForFile;
  }
  static int Getc(void* app_data, const void**) {
    auto* self = static_cast<FileFilter*>(app_data);
    std::string name;
    // The first call reads the name up to the negative end. On later calls getc ends at once, the
    // name stays empty and the open file is read on, a byte a call, until get() gives its negative
    // end.
    for (int c = 0; (c = self->getc(self->filter)) >= 0;)
      name += static_cast<char>(c);
    if (!name.empty()) self->file.open(name);
    return self->file.get();
  }
  int (*getc)(void*) = nullptr;
  void* filter = nullptr;
  std::ifstream file;
};

TEST_F(CompoundDocument, AFilterThatWantsAFileGetsOneEvenFromAGateway) {
  FileFilter filter;
  const DriverEntry entries[] = {{"AppData", &filter}, {"INIT", FileFilter::Init}, {"GETC", FileFilter::Getc}};
  ASSERT_EQ(DRVR_register_table(gsv, {"whole", "IOFILTER", entries}), kOk);
  set_file("DOC", "on disk");
  EXPECT_EQ(run("field: DOC\n /filter = whole"), "on disk");

  using S = ScriptedStream;
  // The blocks of a gateway's stream are gathered in a temporary file, whose name the filter then
  // gets; the word between them is left out.
  S served({S::Block("from a"), S::Text(kTokenWord, "skipped"), S::Block(" gateway")});
  // This one fails after a block. The result is "!" without "half", because the file has to be
  // complete before the filter sees it.
  S broken({S::Block("half"), {kFailed}});
  list.fields["DOC"] = {kGatewayStreamFileName, QdbStorageKind::kDispatch, &served};
  EXPECT_EQ(run(), "from a gateway");
  list.fields["DOC"].stream = &broken;
  EXPECT_EQ(run(), "!");
  EXPECT_TRUE(temporary_files_are_gone());
}

TEST_F(CompoundDocument, TokensAreConvertedWithoutWritingToTheirSource) {
  using S = ScriptedStream;
  // These texts are string literals, which must not be written to, so the conversion has to work
  // on a copy. A word, a field value, a block and a single character are each converted.
  S source({S::Text(kTokenWord, "\xE9"), {kTokenField, {.field = {"F", 0, 0, "\xE9\x01"}}}, S::Block("\xE9"), {0xE9}});
  list.fields["DOC"] = {"", QdbStorageKind::kDispatch, &source};
  EXPECT_EQ(run("field: DOC\n /charmap = 8859"), "\x82|{F=\x82 }\x82\x82");
}

TEST_F(CompoundDocument, ADatabasesCompoundFieldIsMadeOfItsRecord) {
  const std::string descriptor = directory.write("style.ddd", R"($control: 1
descriptor:
{
  data-table: t
  {
    varwidth: TITLE ttl
    _compound: ALL
    {
      field: TITLE
        /zone = head
      constant: "<b>"
        /filter = zone
    }
    _compound: LOOP
    {
      field: LOOP
        /filter = nop
    }
  }
}
)");
  ScopedQdb db(gsv);
  ASSERT_EQ(db.create((directory / "table.ddd").c_str(), descriptor.c_str()), kOk) << state.text();
  ASSERT_EQ(QDBN_write_string(gsv, db.get(), "TITLE", 0, "title"), kOk);
  // LOOP is made of itself, and reading it has to end in a failure, not in endless nesting.
  for (const auto& [name, tokens] : {std::pair("ALL", "[head:title:head][B:(309 <b>):B]"), std::pair("LOOP", "!")}) {
    ScopedDstr stream(gsv);
    const FieldId field = QDBN_field_id(gsv, db.get(), name);
    ASSERT_EQ(QDBF_open_stream(gsv, stream.out(), db.get(), field, 0, DstrFileMode::kBytes), kOk);
    EXPECT_EQ(TokenText(gsv, stream.get()), tokens);
  }
}

TEST_F(CompoundDocument, FailsCleanlyWithoutMemory) {
  set_file("DOC", "text");
  // The first run has no fault and gives the full text to compare with. Under a fault a run may
  // still give all of it, fail to open or end in "!"; a shortened text without that mark would
  // pass for a complete document.
  const std::string whole = run("field: A\n /zone = z\nfield: DOC\nconstant: c\n /filter = nop");
  FailEachAllocation(state, [&](const ScopedFault&) {
    EXPECT_THAT(run(), testing::AnyOf(whole, "not opened", testing::EndsWith("!")));
  });
}

}  // namespace
}  // namespace zum::test
