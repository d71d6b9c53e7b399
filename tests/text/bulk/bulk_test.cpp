/*
 * Tests how bulk files are read into records or batches of deletions, and how records are written
 * to a table. In the fixture, open starts a new reader on a new text, and each read_record or
 * read_batch moves the stream on and leaves its result in reader. The lines helper prints that
 * result as "name=value;" pairs. For writing, a test creates a table and passes the same reader on
 * to MetaWriteRecord.
 */
#include <gmock/gmock.h>

#include "messages/collection_work.h"
#include "messages/collections.h"
#include "messages/documents.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/streams/file_stream.h"
#include "support/faults.h"
#include "support/temp_dir.h"
#include "support/test_state.h"
#include "support/token_text.h"
#include "text/bulk/record_writer.h"
#include "text/documents/document_table.h"

namespace zum::test {
namespace {

using testing::ElementsAre;

class BulkFile : public testing::Test {
 protected:
  void open(const std::string& text) {
    // A whole new reader, so lines, counts and charmap of an earlier text are gone; a test sets
    // its charmap after this call.
    reader = {.source = "bulk"};
    ASSERT_EQ(DstrFileOpen(gsv, directory.write("bulk", text).c_str(), DstrFileMode::kLines, stream.out()), kOk);
  }
  StatusCode read_record() { return MetaReadAddRecord(gsv, stream.get(), &reader); }
  StatusCode read_batch(int count) { return MetaReadDeleteBatch(gsv, stream.get(), &reader, count); }
  std::string lines() const {
    std::string all;
    for (const MetaLine& line : reader.lines)
      all += line.name + "=" + line.value + ";";
    return all;
  }

  void create_table(const std::string& fields) {
    const std::string descriptor =
        directory.write("style.ddd", "$control: 1\ndescriptor:\n{\ndata-table: t\n{\n" + fields + "}\n}\n");
    ASSERT_EQ(table.create((directory / "table.ddd").c_str(), descriptor.c_str()), kOk) << state.text();
  }
  std::string value(const char* field, RecNo row) {
    // A failed read gives a text of its own, which then shows up in the comparison.
    char text[300];
    return QDBN_get_text(gsv, table.get(), field, row, text, sizeof text) == kOk ? text : "unreadable";
  }

  // The order matters: stream and table are destroyed first, while the instance still runs, and
  // the directory last.
  TempDir directory;
  TestState state;
  GlobalState* gsv = state.gsv();
  ScopedDstr stream{gsv};
  ScopedQdb table{gsv};
  MetaReader reader;
};

TEST_F(BulkFile, ParsesLinesAndPassesOverMalformedOnes) {
  // The longest name that is accepted; the cases below add one more letter to it and expect the
  // line to be passed over.
  const std::string longest(64, 'n');
  // Blanks around a bare value are cut off. A matching pair of quotes is removed and keeps the
  // blanks inside it, while an unmatched quote stays part of the value.
  const std::pair<std::string, std::string> cases[] = {
      {"a-b_1: \t x y  ", "a-b_1=x y;"},
      {"a:\" x \"", "a= x ;"},
      {"a: 'x\"", "a='x\";"},
      {"a: \"", "a=\";"},
      {"a:", "a=;"},
      {"a: 'x\\ty'", "a=x\ty;"},
      {longest + ":x", longest + "=x;"},
      {longest + "n:x", ""},
      {"a :x", ""},
      {" <<EOD>>", ""},
  };
  for (const auto& [line, parsed] : cases) {
    // Each case also goes through a comment, an empty line, a CR before the line end and an end
    // mark in small letters.
    open("# comment\n\n" + line + "\r\n<<eod>>\n");
    EXPECT_EQ(read_record(), kOk);
    EXPECT_EQ(lines(), parsed) << line;
    // A malformed line costs exactly one message and a good line none. The end mark after a blank
    // counts as malformed.
    EXPECT_EQ(state.take_codes().size(), parsed.empty() ? 1 : 0) << line;
  }
}

TEST_F(BulkFile, CountsKeysAndDropsAnUnfinishedRecord) {
  // Two keys in one record, spelled in different case: both are counted and the last one is kept,
  // converted from E9 to 82 by the charmap. The position is then the size of this text, just
  // behind its end mark.
  const std::string first = "ZumPtlKey: a\nzumptlkey: \xE9\n<<EOD>>\n";
  open(first + "<<EOD>>\nZumPtlKey: c\n");
  ASSERT_EQ(CMAP_open(gsv, "8859", &reader.charmap), kOk);
  ASSERT_EQ(read_record(), kOk);
  EXPECT_EQ(std::tuple(reader.key_count, reader.key, reader.position), std::tuple(2, "\x82", first.size()));
  // A record of nothing but an end mark is still a record, with no lines and no keys. The last one
  // has no end mark and is dropped, so kEnd follows.
  ASSERT_EQ(read_record(), kOk);
  EXPECT_EQ(std::tuple(reader.key_count, lines()), std::tuple(0, ""));
  EXPECT_EQ(read_record(), kEnd);
  CMAP_close(gsv, reader.charmap);
}

TEST_F(BulkFile, TheRestOfALongValueIsNoLineOfItsOwn) {
  // The three bytes of "a: " and the x's fill kMaxStreamLine exactly, so DOC_FN begins where a
  // next piece would. The value keeps four more characters and the rest is dropped with one
  // message, instead of being taken for a DOC_FN line.
  open("a: " + std::string(kMaxStreamLine - 3, 'x') + "DOC_FN: /secret\nb: y\n<<EOD>>\n");
  ASSERT_EQ(read_record(), kOk);
  EXPECT_EQ(lines(), "a=" + std::string(kMaxStreamLine - 3, 'x') + "DOC_;b=y;");
  EXPECT_THAT(state.codes(), ElementsAre(msg::kBulkValueCut));

  // The same length in zero bytes: they vanish from the value, but what follows them still belongs
  // to it.
  open("a: " + std::string(kMaxStreamLine - 3, '\0') + "DOC_FN: /secret\n<<EOD>>\n");
  ASSERT_EQ(read_record(), kOk);
  EXPECT_EQ(lines(), "a=DOC_FN: /secret;");
}

TEST_F(BulkFile, ReadsDeletionsInBatchesOfOneKind) {
  open("_ZumDocId: 1\nTITLE: x\n<<EOD>>\n_ZumDocId: 2\n_ZumDocId: 3");
  // A batch of 0 takes nothing, since the next one still begins with document 1.
  EXPECT_EQ(read_batch(0), kOk);
  EXPECT_EQ(read_batch(2), kOk);
  EXPECT_EQ(lines(), "_ZumDocId=1;_ZumDocId=2;");
  // kEnd can come with a last, smaller batch in the reader, so a caller has to handle that batch
  // too.
  EXPECT_EQ(read_batch(2), kEnd);
  EXPECT_EQ(std::tuple(lines(), reader.key_count, reader.delete_by), std::tuple("_ZumDocId=3;", 1, DeleteBy::kDocId));

  // The first key settles the kind for the batches that follow, so the document id in the second
  // one is refused.
  open("ZumPtlKey: a\n_ZumDocId: 2\n");
  EXPECT_EQ(read_batch(1), kOk);
  EXPECT_EQ(read_batch(1), kFailed);
  EXPECT_THAT(state.codes(), ElementsAre(msg::kBulkLineRefused));
}

TEST_F(BulkFile, AReadErrorIsNotTheEndOfTheFile) {
  for (const bool deleting : {false, true}) {
    open("ZumPtlKey: a\n");
    // Made after open, so that only the reading meets the fault, and gone before the next pass
    // opens its file.
    const ScopedFault fault({Operation::kRead}, 2);
    EXPECT_EQ(deleting ? read_batch(9) : read_record(), kFailed);
  }
}

TEST_F(BulkFile, WritesRecordsIntoTheirRows) {
  create_table(
      "varwidth: ZumPtlKey key\nvarwidth: TITLE ttl\nfixwidth: DAY 4 date\ndispatch: DOC\nvarwidth: DOC_FN "
      "dfn\ndispatch: NOTE\n");
  // The first record names no document file, only this path as its key, and its DOC field is later
  // read from that path.
  const std::string body = directory.write("body", "whole file");
  open("ZumPtlKey: " + body +
       "\ntitle: first\nTITLE: last\nNOSUCH: 1\nDAY: never\n<<EOD>>\n"
       "DOC_SZ: 5\nZumPtlKey: key\ndoc_fn: a\\\\.\\\\b\nNOTE_FN: n\nnosuch: 2\n<<EOD>>\n");
  // Row 1 is left out, so the count of 3 at the end covers the rows up to the last one, not the
  // two records written.
  for (const RecNo row : {0, 2}) {
    reader.row = row;
    ASSERT_EQ(read_record(), kOk);
    ASSERT_EQ(MetaWriteRecord(gsv, table.get(), &reader), kOk) << state.text();
  }
  EXPECT_EQ(value("TITLE", 0), "last");
  // The file holds a\\.\\b for doc_fn, which is stored as a/b; then come the size 5 and the name
  // n.
  EXPECT_EQ(value("DOC_FN", 2) + value("DOC_SZ", 2) + value("NOTE_FN", 2), "a/b5n");
  // Both records have the unknown field, in different case, but it is reported once.
  EXPECT_THAT(state.codes(), testing::Contains(msg::kBulkFieldUnknown).Times(1));

  ScopedDstr text(gsv);
  ASSERT_EQ(
      QDBF_open_stream(gsv, text.out(), table.get(), QDBN_field_id(gsv, table.get(), "DOC"), 0, DstrFileMode::kBytes),
      kOk);
  EXPECT_EQ(TokenText(gsv, text.get()), "whole file");
  std::uint16_t count = 0;
  EXPECT_EQ(DlstDocCount(gsv, table.get(), &count), kOk);
  EXPECT_EQ(count, 3);
}

TEST_F(BulkFile, ATableWithoutDocumentColumnsCannotBeCounted) {
  create_table("varwidth: TITLE ttl\n");
  std::uint16_t count = 0;
  EXPECT_EQ(DlstDocCount(gsv, table.get(), &count), kFailed);
  EXPECT_TRUE(state.reported(msg::kDocumentsNotCountable));
}

}  // namespace
}  // namespace zum::test
