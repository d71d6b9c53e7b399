/*
 * Exercises the public calls that write, read, map and delete documents, one at a time and in
 * batches. Every test starts from a fixture collection holding three short documents, with ids 1
 * to 3 in the order they were added, so `keys[n]` belongs to id n + 1. Helpers flatten a result
 * into text, or a failing status into the bracketed form of `Failure`, so one comparison covers
 * both outcomes. They copy what they need before freeing the result.
 */
#include "reading.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;

class Fields : public SessionTest {
 protected:
  using Texts = std::vector<std::string>;

  // Takes the arguments by value, so a test can change one member between calls while the fields
  // are filled in here. The size member is left alone, which lets a test pass a shortened record.
  Texts batch(ZumDocReadBatchArgs args, std::vector<const char*> fields) {
    args.field_count = static_cast<std::uint16_t>(fields.size());
    args.fields = fields.data();
    ZumDocReadBatchResult* result = nullptr;
    if (const ZumStatus status = ZumDocReadBatch(session, &args, &result); status != ZUM_OK) return {Failure(status)};
    // Values lie row by row, one row for each document. Three documents with two fields give six
    // strings, and value `d * field_count + f` is field f of document d.
    Texts values(result->values, result->values + std::size_t{result->document_count} * result->field_count);
    ZumDocReadBatchFree(result);
    return values;
  }

  // Looks up by key when `document` is 0 and by id when `key` is null. The answer carries both, as
  // in "2 " followed by the key.
  std::string map(const char* key, ZumDocId document, ZumCollection within = nullptr) {
    auto args = ZUM_RECORD_INIT(ZumDocMapArgs);
    args.key = key;
    args.document = document;
    args.collection = within;
    ZumDocMapResult* result = nullptr;
    if (const ZumStatus status = ZumDocMap(session, &args, &result); status != ZUM_OK) return Failure(status);
    std::string found = std::to_string(result->document) + " " + result->key;
    ZumDocMapFree(result);
    return found;
  }

  // Must stay above `keys`, whose initializer adds to it. The table supplies the TITLE and YEAR
  // columns that the tests write.
  TestCollection collection = Styled(session, dir, {{"ddd", kTitledTable}});
  Texts keys = collection.add({"red fish", "blue fish", "old boot"});
};
ZUM_WITH_AND_WITHOUT_THREADS(Fields);

TEST_P(Fields, WhatIsWrittenIsReadInEveryFormAndOutlastsTheOpen) {
  auto write = ZUM_RECORD_INIT(ZumDocWriteArgs);
  write.document = 2;
  write.field = "year";
  write.mode = ZUM_FIELD_INTEGER;
  write.integer = -44;
  EXPECT_EQ(ZumDocWrite(session, &write), ZUM_OK);
  // The record is reused, so the integer from the first write is still in it; the mode decides
  // which member counts.
  write.field = "TITLE";
  write.mode = ZUM_FIELD_BYTES;
  write.data = "a\0bc";
  // The explicit length carries the zero byte in the middle. Ended at the first zero, the value
  // would be just "a".
  write.length = 4;
  EXPECT_EQ(ZumDocWrite(session, &write), ZUM_OK);
  EXPECT_EQ(WriteText(session, 1, "TITLE", "Fishes"), ZUM_OK);
  // Closing and opening again makes the reads below depend on what was stored, not on what the
  // first handle remembers.
  collection.close();
  const TestCollection again(session, dir);

  // The size includes the terminator, so 5 leaves room for four characters of "Fishes".
  EXPECT_EQ(FieldOf(session, 1, "TITLE", 5), "Fish");
  EXPECT_EQ(FieldOf(session, 2, "YEAR", ZUM_MAX_TEXT_SIZE), "-44");
  const auto read = [&](ZumDocId document, const char* field, std::int32_t mode, std::span<char> buffer = {}) {
    auto args = ZUM_RECORD_INIT(ZumDocReadArgs);
    args.document = document;
    args.field = field;
    args.mode = mode;
    args.buffer = buffer.data();
    args.buffer_size = static_cast<std::uint32_t>(buffer.size());
    ZumDocReadResult* result = nullptr;
    if (const ZumStatus status = ZumDocRead(session, &args, &result); status != ZUM_OK) return Failure(status);
    // The number in front is the integer itself or the full length of the value, which can exceed
    // what was delivered.
    std::string value = std::to_string(mode == ZUM_FIELD_INTEGER ? result->integer : static_cast<int>(result->length));
    // Appending by count keeps zero bytes that a plain C string would lose.
    if (result->data != nullptr) value.append(static_cast<const char*>(result->data), result->delivered);
    ZumDocReadFree(result);
    return value;
  };
  std::vector<char> small(3);
  EXPECT_EQ(read(2, "YEAR", ZUM_FIELD_INTEGER), "-44");
  EXPECT_EQ(read(2, "TITLE", ZUM_FIELD_BYTES), std::string("4a\0bc", 5));
  // Three bytes fit, yet the length still says 4, so a caller can tell that the value was cut.
  EXPECT_EQ(read(2, "TITLE", ZUM_FIELD_BYTES, small), std::string("4a\0b", 4));
  // A title that was never written reads as a single zero byte, not as zero bytes.
  EXPECT_EQ(read(3, "TITLE", ZUM_FIELD_BYTES), std::string("1\0", 2));
  EXPECT_EQ(read(1, "TITLE", 9), "<-14>");
  EXPECT_EQ(session.complaints(), "");

  // One above the largest size is refused, while the largest itself was accepted above.
  EXPECT_EQ(FieldOf(session, 1, "TITLE", ZUM_MAX_TEXT_SIZE + 1), "<-27>");
  EXPECT_EQ(FieldOf(session, 1, ""), "<-13>");
  // An unknown field reads as empty text, but an empty field name or an unknown document is a
  // failure.
  EXPECT_EQ(FieldOf(session, 1, "NOSUCH"), "");
  EXPECT_EQ(FieldOf(session, 99, "TITLE"), "<-2>");
  EXPECT_LT(WriteText(session, 99, "TITLE", "x"), 0);
}

TEST_P(Fields, ABatchKeepsTheOrderOfItsIdsOrResults) {
  const ZumDocId ids[] = {3, 1, 2};
  auto args = ZUM_RECORD_INIT(ZumDocReadBatchArgs);
  // With neither ids nor a search there is nothing to read from. Ids with a count of zero fail
  // with a different status.
  EXPECT_THAT(batch(args, {"YEAR"}), ElementsAre("<-13>"));
  args.documents = ids;
  EXPECT_THAT(batch(args, {"YEAR"}), ElementsAre("<-14>"));
  args.document_count = 3;
  EXPECT_THAT(batch(args, {"_zumdocid", ZUM_DOC_KEY}), ElementsAre("3", keys[2], "1", keys[0], "2", keys[1]));
  args.document_count = 1;
  EXPECT_THAT(batch(args, {ZUM_DOC_TYPE}), ElementsAre("txt"));
  args.value_size = 3;
  // As with single reads, the size counts the terminator: 3 gives the first two characters of the
  // key.
  EXPECT_THAT(batch(args, {ZUM_DOC_KEY}), ElementsAre(keys[2].substr(0, 2)));
  // The size says how much of the record the caller has. Ending it before `value_size` makes the 3
  // still stored there go unread, so the whole key returns.
  args.size = offsetof(ZumDocReadBatchArgs, value_size);
  EXPECT_THAT(batch(args, {ZUM_DOC_KEY}), ElementsAre(keys[2]));
  // Ending the record before `fields` hides them too, although `batch` has filled them in.
  args.size = offsetof(ZumDocReadBatchArgs, fields);
  EXPECT_THAT(batch(args, {ZUM_DOC_KEY}), ElementsAre("<-13>"));

  // The limit counts values, not documents: the full number of ids passes with one field and fails
  // with two. Repeating id 1 is accepted.
  const std::vector<ZumDocId> most(ZUM_MAX_BATCH_VALUES, 1);
  args = ZUM_RECORD_INIT(ZumDocReadBatchArgs);
  args.documents = most.data();
  args.document_count = ZUM_MAX_BATCH_VALUES;
  EXPECT_EQ(batch(args, {ZUM_DOC_ID}).size(), most.size());
  EXPECT_THAT(batch(args, {ZUM_DOC_ID, "YEAR"}), ElementsAre("<-27>"));

  const TestSearch search(session, "fish");
  args = ZUM_RECORD_INIT(ZumDocReadBatchArgs);
  args.search = search;
  // Asking for more positions than there are results is no error; only the existing rows come
  // back.
  args.position_count = 10;
  EXPECT_EQ(batch(args, {ZUM_DOC_KEY}), search.keys());
  // Positions count from zero. Two documents match "fish", so starting at 1 leaves one row.
  args.first_position = 1;
  EXPECT_THAT(batch(args, {"SCORE", ZUM_DOC_ID}), ElementsAre(::testing::_, std::to_string(search.documents()[1])));
  EXPECT_EQ(session.complaints(), "");
}

TEST_P(Fields, TheTypeIsTheFilesOwnExtensionNotAFoldersDot) {
  const std::vector<std::string> files = {dir.write("tmp.euX1/notes", "plain notes"),
                                          dir.write("tmp.euX1/report.html", "a report"),
                                          dir.write("v2.0/README.markdown", "read me")};
  ASSERT_EQ(collection.submit(ZUM_SUBMIT_ADD, files), ZUM_OK);
  // The fixture's documents took ids 1 to 3, so these files continue from 4. Types are cut to
  // three characters, and a dot in a folder name yields none.
  const ZumDocId ids[] = {4, 5, 6};
  auto args = ZUM_RECORD_INIT(ZumDocReadBatchArgs);
  args.documents = ids;
  args.document_count = std::size(ids);
  EXPECT_THAT(batch(args, {ZUM_DOC_KEY, ZUM_DOC_TYPE}), ElementsAre(files[0], "", files[1], "htm", files[2], "mar"));
}

TEST_P(Fields, KeysAndIdsMapAndDeleteAcrossCollections) {
  const TestCollection other(session, dir, "other");
  const Texts more = other.add({"one fish", "two fish"});
  // Ids of the second collection start above this base, so its first document is 16777217.
  constexpr ZumDocId kOther = 1U << 24;
  EXPECT_EQ(map(nullptr, 2), "2 " + keys[1]);
  EXPECT_EQ(map(more[0].c_str(), 0), std::to_string(kOther + 1) + " " + more[0]);
  // Naming a collection confines the lookup to it, even though the key or id exists in the other
  // one.
  EXPECT_EQ(map(more[0].c_str(), 0, collection), "<-25>");
  EXPECT_EQ(map(nullptr, 2, other), "<-25>");
  EXPECT_EQ(map(nullptr, 99), "<-25>");
  EXPECT_EQ(map(nullptr, 0), "<-13>");
  EXPECT_EQ(map("k", 1), "<-14>");

  // Mixes both collections with an id that no document has and one outside both ranges. The call
  // still succeeds and deletes the three that exist.
  const ZumDocId doomed[] = {kOther + 2, 1, 99, kOther * 5, 3};
  auto args = ZUM_RECORD_INIT(ZumDocDeleteArgs);
  args.count = std::size(doomed);
  args.documents = doomed;
  EXPECT_EQ(ZumDocDelete(session, &args), ZUM_OK);
  session.settle();
  // The query would match all five documents, so the two keys found are exactly those not deleted.
  EXPECT_THAT(TestSearch(session, "fish <or> boot").keys(), ::testing::UnorderedElementsAre(keys[1], more[0]));
  EXPECT_EQ(map(keys[0].c_str(), 0), "<-25>");
}

TEST_P(Fields, CompletionSeesTheResultAndTheWorkersOwnStatusAndMayCallAgain) {
  struct Completed {
    ZumSession session;
    std::vector<std::pair<void*, ZumStatus>> calls;
    std::string read_again;
  } completed{session};
  auto args = ZUM_RECORD_INIT(ZumDocReadArgs);
  // The callback captures nothing, because it must convert to a plain function pointer; its state
  // comes through `completion_data`. The nested `FieldOf` builds its own arguments without a
  // completion, so it does not recurse.
  args.completion = [](void* data, void* result, ZumStatus status) -> std::int16_t {
    auto& self = *static_cast<Completed*>(data);
    self.calls.emplace_back(result, status);
    self.read_again = FieldOf(self.session, 3, ZUM_DOC_KEY);
    return 0;
  };
  args.completion_data = &completed;
  args.document = 1;
  args.field = ZUM_DOC_KEY;
  args.mode = ZUM_FIELD_TEXT;
  ZumDocReadResult* result = nullptr;
  ASSERT_EQ(ZumDocRead(session, &args, &result), ZUM_OK);
  EXPECT_EQ(static_cast<const char*>(result->data), keys[0]);
  // Kept because the next call overwrites `result`. After the free it is only compared, not
  // followed.
  void* const delivered = result;
  EXPECT_EQ(ZumDocReadFree(result), ZUM_OK);

  args.buffer_size = ZUM_MAX_TEXT_SIZE + 1;
  // A failing read clears the result and still calls the completion, with null and the failing
  // status.
  EXPECT_EQ(ZumDocRead(session, &args, &result), ZUM_ERROR_TOO_LARGE);
  EXPECT_EQ(result, nullptr);
  EXPECT_THAT(completed.calls, ElementsAre(std::pair<void*, ZumStatus>(delivered, ZUM_OK),
                                           std::pair<void*, ZumStatus>(nullptr, ZUM_ERROR_TOO_LARGE)));
  EXPECT_EQ(completed.read_again, keys[2]);
}

}  // namespace
}  // namespace zum::test
