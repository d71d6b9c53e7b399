/*
 * Tests document gateways, the callbacks through which a collection fetches texts and fields from
 * outside its index. `Mailbox` is a small gateway that serves generated texts from memory and logs
 * the calls it gets, so tests can compare the exact order of opening, reading and closing. The
 * later tests drive the built-in file gateway and the reader of the gateway settings file directly
 * through internal calls. What a gateway hands out by pointer has to outlive the callback, which
 * is why it is kept in `Mailbox`, in a stream or in statics.
 */
#include <array>

#include "collection/gateways/configuration.h"
#include "collection/gateways/stream.h"
#include "collection/gateways/table_calls.h"
#include "collection/record/collection.h"
#include "core/runtime/heap_ptr.h"
#include "core/tasks/gate.h"
#include "reading.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Serves "about <key>" as each document's text, and a subject that can be changed.
struct Mailbox {
  // One open text. It owns the key and the items that reads point into, so both last until the
  // stream is freed.
  struct Stream {
    std::string key;
    std::array<PtlStreamItem, 2> item{};
    PtlStreamItems items{};
  };

  static Mailbox& Self(void* data) { return *static_cast<Mailbox*>(data); }

  // Logs the call and fails it if it equals `failing`. No logged call is empty, so the default
  // empty `failing` lets all of them succeed.
  std::int16_t note(const std::string& call) {
    calls.push_back(call);
    return call == failing ? -1 : 0;
  }

  static std::int16_t GetInfo(void* data, void*, const PtlTableInfoArgs*, PtlTableInfo** out) {
    // The descriptors are static because the caller receives pointers to them.
    static const PtlFieldDesc kText = {.name = "DOC", .type = ZUM_GATEWAY_STREAM};
    static const PtlFieldDesc kSubject = {.name = "Subject", .width = 80, .type = ZUM_GATEWAY_TEXT};
    static const PtlFieldDesc* const kFields[] = {&kText, &kSubject};
    *out = &(Self(data).info = {.field_count = 2, .fields = kFields});
    return Self(data).note("info");
  }

  static std::int16_t Read(void* data, void*, const PtlTableReadArgs* args, PtlTableReadResult** out) {
    Mailbox& self = Self(data);
    // Indexing the map creates an empty subject for an unknown key, so a read gives "" and does
    // not fail. The pointer goes stale when that subject is next changed.
    self.value = self.subjects[args->keys[0]].c_str();
    *out = &(self.result = {.row_count = 1, .field_count = 1, .values = &self.value});
    return 0;
  }

  static std::int16_t StreamNew(void* data, void*, void** out, const PtlStreamNewArgs* args) {
    std::array<char, 32> key;
    // Reads the key back through the context while the stream is being opened. It arrives in the
    // session's character set, as the logged "caf\x82" shows, whereas the subjects are keyed in
    // the gateway's.
    EXPECT_EQ(ZumPtlDocRead(args->context, ZUM_KEY_FIELD, key.data(), key.size()), ZUM_OK);
    Self(data).note("stream " + std::string(key.data()));
    *out = new Stream{args->key};
    return 0;
  }

  // Delivers two items on the first read and none on the second, which ends the text.
  // `items.items` is null only before the first read, and the new record is built from that old
  // value before it is assigned.
  static std::int16_t StreamRead(void*, void* word, PtlStreamItems** out) {
    auto* stream = static_cast<Stream*>(word);
    stream->item[0].type = ZUM_ITEM_BLOCK;
    // The length, not the terminator, bounds a block: 6 covers "about " and leaves out the dots.
    stream->item[0].value.block = {6, "about ..."};
    stream->item[1].type = ZUM_ITEM_LINE;
    stream->item[1].value.text = stream->key.c_str();
    *out = &(stream->items = {.item_count = stream->items.items == nullptr ? 2 : 0, .items = stream->item.data()});
    return 0;
  }

  // The record keeps `this` as application data, so the mailbox must stay where it is for as long
  // as a session can call the gateway.
  ZumSessionDefineGatewayArgs definition() {
    auto args = ZUM_RECORD_INIT(ZumSessionDefineGatewayArgs);
    args.AppData = this;
    args.name = "Mail";
    args.SessionNew = [](void* data, void**, const PtlSessionNewArgs* request) {
      // A null user is logged as "-", so "session -" means that the settings named none.
      return Self(data).note(std::string("session ") + (request->user != nullptr ? request->user : "-"));
    };
    args.SessionFree = [](void* data, void*) { return Self(data).note("end session"); };
    args.TableNew = [](void* data, void*, void**, const PtlTableNewArgs* request) {
      return Self(data).note(std::string("table ") + request->name);
    };
    args.TableFree = [](void* data, void*) { return Self(data).note("end table"); };
    args.TableGetInfo = GetInfo;
    args.TableRead = Read;
    // Stores the first value under the first key, which suffices because Subject is the one field
    // here besides the text.
    args.TableUpdate = [](void* data, void*, const PtlTableReadArgs* request) -> std::int16_t {
      Self(data).subjects[request->keys[0]] = request->values[0];
      return 0;
    };
    args.StreamNew = StreamNew;
    args.StreamRead = StreamRead;
    // Releases what `StreamNew` allocated; the stream word is the only pointer to it.
    args.StreamFree = [](void* data, void* stream) {
      delete static_cast<Stream*>(stream);
      return Self(data).note("end stream");
    };
    return args;
  }

  // Keyed and filled in the gateway's character set, not the session's.
  std::map<std::string, std::string> subjects;
  std::vector<std::string> calls;
  std::string failing;
  // These three back the pointers given out by `GetInfo` and `Read`. Each call overwrites them, so
  // an answer holds until the next one.
  PtlTableInfo info{};
  PtlTableReadResult result{};
  const char* value = nullptr;
};

class Gateways : public SessionTest {
 protected:
  // Closing the session calls back into `mail`. The session belongs to the base class and would
  // otherwise outlive the members here, leaving those callbacks with a destroyed mailbox. One test
  // closes it earlier itself, so a second close has to be harmless.
  ~Gateways() override { session.close(); }

  // Puts the settings inside the braces of a gateway file. Give each collection in one test its
  // own name, since the name also picks its directory of style files.
  TestCollection open(const std::string& settings, const std::string& name = "c") {
    const std::string file = "$control: 1\ngateway:\n{\n" + settings + "\n}\n";
    return Styled(session, dir, {{"ptl", file}, {"ddd", kTitledTable}}, name);
  }

  // Must be declared before `definition`, whose initializer points into it.
  Mailbox mail;
  ZumSessionDefineGatewayArgs definition = mail.definition();
};
ZUM_WITH_AND_WITHOUT_THREADS(Gateways);

TEST_P(Gateways, TheApplicationsOwnServesTextsAndFieldsInItsCharacterSet) {
  ASSERT_EQ(ZumSessionDefineGateway(session, &definition), ZUM_OK);
  // The session's e with an acute accent is 0x82, and the gateway's 0xE9.
  mail.subjects["caf\xE9"] = "R\xE9union";
  TestCollection collection =
      open("dda: Mail\nuser: ann\ncharmap: 8859\ntable: DOCUMENTS\n{\ngwtable: inbox\ncopy: Subject TITLE\n}");
  ASSERT_EQ(collection.open_status(), ZUM_OK) << session.complaints();
  ASSERT_EQ(collection.submit(ZUM_SUBMIT_ADD, {"caf\x82"}), ZUM_OK);
  // The table is opened under the name given by `gwtable`, not as DOCUMENTS.
  EXPECT_THAT(mail.calls, ElementsAre("session ann", "table inbox", "info", "stream caf\x82", "end stream"));

  EXPECT_EQ(Streamed(session, StreamArgs(0, ZUM_STREAM_HITS, TestSearch(session, "about"))), "[about] caf\x82\n");
  // The write goes through to the gateway under a field name in another case, and is converted
  // from 0x82 to 0xE9 on the way.
  EXPECT_EQ(WriteText(session, 1, "subject", "F\x82vrier"), ZUM_OK);
  EXPECT_EQ(mail.subjects["caf\xE9"], "F\xE9vrier");
  EXPECT_EQ(FieldOf(session, 1, "Subject"), "F\x82vrier");
  // TITLE was copied from Subject when the document was indexed, so the later write to Subject
  // does not reach it.
  EXPECT_EQ(FieldOf(session, 1, "TITLE"), "R\x82union");
  EXPECT_EQ(session.complaints(), "");

  ZumDocStream stream = nullptr;
  const auto args = StreamArgs(1);
  ASSERT_EQ(ZumDocStreamNew(session, &stream, &args), ZUM_OK);
  // Clearing the log leaves only the teardown to compare. The stream is still open when its
  // collection closes, and its end must come before those of the table and session.
  mail.calls.clear();
  collection.close();
  EXPECT_THAT(ReadAll(stream), ::testing::EndsWith("<-2>"));
  EXPECT_EQ(ZumDocStreamFree(stream), ZUM_OK);
  EXPECT_THAT(mail.calls, ElementsAre("end stream", "end table", "end session"));
}

TEST_P(Gateways, AFailedOpenGivesBackExactlyWhatWasMade) {
  // The settings below are empty and name no gateway, so only a default one can be picked.
  definition.make_default = ZUM_YES;
  ASSERT_EQ(ZumSessionDefineGateway(session, &definition), ZUM_OK);
  const std::vector<std::string> cases[] = {
      {"session -"},
      {"session -", "table DOCUMENTS", "end session"},
      {"session -", "table DOCUMENTS", "info", "end table", "end session"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    mail.calls.clear();
    // Case i fails at its own entry i: the session, then the table, then the info. A call that
    // failed gets no matching end, while everything made before it is ended in reverse order.
    mail.failing = cases[i][i];
    EXPECT_EQ(open("", "c" + std::to_string(i)).get(), nullptr);
    EXPECT_EQ(mail.calls, cases[i]);
  }
  EXPECT_EQ(open("nonsense: 1").get(), nullptr);

  EXPECT_EQ(ZumSessionDefineGateway(session, &definition), ZUM_ERROR);
  definition.name = nullptr;
  EXPECT_EQ(ZumSessionDefineGateway(session, &definition), ZUM_ERROR_MISSING_ARGUMENT);
}

TEST_P(Gateways, AFieldOfAKindThatNoSchemaNamesFailsTheOpen) {
  // This replacement does not log itself, so "info" is absent from the calls expected below.
  definition.TableGetInfo = [](void* data, void*, const PtlTableInfoArgs*, PtlTableInfo** out) -> std::int16_t {
    static const PtlFieldDesc kText = {.name = "DOC", .type = ZUM_GATEWAY_STREAM};
    // The type is the odd one; the first field is the same as in the working gateway.
    static const PtlFieldDesc kOdd = {.name = "Odd", .width = 4, .type = 3};
    static const PtlFieldDesc* const kFields[] = {&kText, &kOdd};
    *out = &(Mailbox::Self(data).info = {.field_count = 2, .fields = kFields});
    return 0;
  };
  ASSERT_EQ(ZumSessionDefineGateway(session, &definition), ZUM_OK);
  TestCollection collection = open("dda: Mail");
  EXPECT_EQ(collection.get(), nullptr);
  EXPECT_NE(collection.open_status(), ZUM_OK);
  EXPECT_TRUE(session.reported("E3-0453"));
  EXPECT_THAT(mail.calls, ElementsAre("session -", "table DOCUMENTS", "end table", "end session"));
}

TEST_P(Gateways, ACollectionWithoutItsGatewayIsSearchedButReadsEmpty) {
  // The callback is optional: without it the collection still opens and takes documents.
  definition.TableGetInfo = nullptr;
  ASSERT_EQ(ZumSessionDefineGateway(session, &definition), ZUM_OK);
  ASSERT_EQ(open("dda: Mail").submit(ZUM_SUBMIT_ADD, {"tides"}), ZUM_OK);
  session.close();

  const TestSession later(threads());
  const TestCollection collection(later, dir, "c", [](ZumCollectionOpenArgs&) {});
  EXPECT_EQ(collection.open_status(), ZUM_OPENED_ON_STUB);
  EXPECT_TRUE(later.reported("E3-0601"));
  ZumCollection handle = collection;
  const TestSearch search(later, "tides", [&](ZumSearchNewArgs& args) {
    args.collection_count = 1;
    args.collections = &handle;
  });
  // Searching needs only the index, so the key is still found, while the text read below comes
  // back empty with a report.
  EXPECT_THAT(search.keys(), ElementsAre("tides"));
  EXPECT_EQ(Streamed(later, StreamArgs(1)), "");
  EXPECT_TRUE(later.reported("E3-0602"));
}

TEST_P(Gateways, TheDefaultOneServesFiles) {
  const TestCollection collection(session, dir);
  const std::string present = dir.write("a", std::string(1300, 'x'));
  const std::string missing = dir / "b";
  const char* keys[] = {present.c_str(), missing.c_str()};
  const char* fields[] = {"ptlfile", "PtlDate", "PtlPath", "Other"};
  GlobalState* gsv = session.gsv();
  const ApiEntry entry(gsv);
  PtlTable* table = collection.record()->document_table;

  std::vector<std::string> values;
  // Three fields for each of two keys, so six values. The file's text is cut at 512 characters,
  // and a missing file gives empty text and date but still its path.
  ASSERT_EQ(PtlTableRead(gsv, table, keys, {fields, 3}, &values), kOk);
  EXPECT_THAT(values,
              ElementsAre(std::string(512, 'x'), MatchesRegex("[0-9]{4}( [0-9]{2}){5}"), present, "", "", missing));
  // A single unknown field fails the whole read.
  EXPECT_EQ(PtlTableRead(gsv, table, keys, fields, &values), kFailed);

  PtlStream* stream = nullptr;
  EXPECT_EQ(PtlStreamOpen(gsv, table, {.key = keys[1]}, &stream), kFailed);
  ASSERT_EQ(PtlStreamOpen(gsv, table, {.key = keys[0]}, &stream), kOk);
  std::vector<std::size_t> lengths;
  // Blocks hold at most 512 characters, so 1300 arrive as 512, 512 and 276. A read without items
  // ends the loop.
  for (PtlStreamItems* read = nullptr; PtlStreamRead(gsv, stream, &read) == kOk && read->item_count > 0;)
    lengths.push_back(read->items->value.block.length);
  PtlStreamClose(gsv, stream);
  EXPECT_THAT(lengths, ElementsAre(512, 512, 276));

  const char* update[] = {"new", "", "moved"};
  // The path cannot be updated. The size check that follows shows the refusal comes before any
  // field is written, since the text "new" would have left 3 characters.
  EXPECT_EQ(PtlTableUpdate(gsv, table, {keys, 1}, {fields, 3}, update), kFailed);
  EXPECT_EQ(dir.read("a").size(), 1300U);
  EXPECT_EQ(PtlTableUpdate(gsv, table, {keys, 1}, {fields, 2}, {update, 2}), kOk);
  EXPECT_EQ(dir.read("a"), "new");

  std::array<std::uint8_t, 2> exists{};
  EXPECT_EQ(PtlTableExist(gsv, table, keys, exists), kOk);
  EXPECT_THAT(exists, ElementsAre(1, 0));
  // One of the two keys has no file, and the deletion still succeeds.
  EXPECT_EQ(PtlTableDelete(gsv, table, keys), kOk);
  EXPECT_FALSE(dir.has("a"));
  PtlTable* other = nullptr;
  EXPECT_EQ(PtlTableOpen(gsv, table->session, &other, "KB"), kFailed);
}

TEST_P(Gateways, ItsFileNamesTheTableOnlyInATableBlockAndKeepsTheNewestCopyFirst) {
  GlobalState* gsv = session.gsv();
  const ApiEntry entry(gsv);
  const auto read = [&](const std::string& settings) {
    const std::string path = dir.write("gateway.ptl", "$control: 1\ngateway:\n{\n" + settings + "\n}\n");
    // Each reading gets a fresh heap and record, so nothing carries over from the settings before.
    // The answer is built as a separate string before the heap goes.
    ScopedHeap heap(gsv, "PtlSession");
    PtlSession record = {.heap = heap.get()};
    if (PtlCdbRead(gsv, &record, path.c_str()) != kOk) return std::string("fails");
    std::string found = std::string(TextOf(record.table_name)) + "/" + std::string(TextOf(record.key_field));
    for (const PtlCopyPair& copy : record.copies)
      found.append(" ").append(TextOf(copy.source)).append(">").append(TextOf(copy.target));
    return found;
  };
  // Without a table block both names stay empty; with one, the key field falls back to DOC unless
  // `gwkey` names another.
  EXPECT_EQ(read("user: ann"), "/");
  EXPECT_EQ(read("table: DOCUMENTS\n{\n}"), "DOCUMENTS/DOC");
  EXPECT_EQ(read("table: DOCUMENTS\n{\ngwkey: ID\ncopy: a A\ncopy: b B\n}"), "DOCUMENTS/ID b>B a>A");
  EXPECT_EQ(read("table: INBOX\n{\n}"), "fails");
}

}  // namespace
}  // namespace zum::test
