/*
 * Adds, updates and deletes documents by submissions and by direct calls of the executors, then
 * judges the outcome by searches, partition sizes, reported codes and the files on disk. Bulk
 * tests write a bulk file and submit it to run at once, so that results can be read when the call
 * returns. Tests that need a special field open their collection with a style edited from the
 * installed one. One suite replaces the documents' own text by a token stream hook, and two others
 * run without threads alone.
 */
#include "collection/status/collection_files.h"
#include "collection/work/executors.h"
#include "storage/files/file_system.h"
#include "work_fixture.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// Files from bulk_file share the name add.blk, so one must be submitted before the next is written
// over it.
class DocumentWork : public WorkTest {
 protected:
  /// Records with the keys "k0" and up, all of one text.
  std::string bulk_file(int records) {
    // All records name this one file and differ in their keys alone: bulk_file(3) makes k0, k1 and
    // k2, three documents with the text "bulk".
    const std::string file = collection.write({"bulk"}).front();
    std::string text;
    for (int i = 0; i < records; ++i)
      text += "ZumPtlKey: k" + std::to_string(i) + "\nDOC_FN: " + file + "\n<<EOD>>\n";
    return dir.write("add.blk", text);
  }

  // A limit of 0 sets none: 20 records then all go in. args points at item and at the text of
  // file, and both last until the call returns.
  ZumStatus submit_bulk(std::uint32_t kind, const std::string& file, std::uint32_t limit = 0) {
    const char* item = file.c_str();
    auto args = ZUM_RECORD_INIT(ZumCollectionSubmitArgs);
    args.kind = kind;
    args.count = 1;
    args.items = &item;
    args.queue = ZUM_RUN_AT_ONCE;
    args.delete_bulk_files = ZUM_YES;
    args.bulk_limit = limit;
    return ZumCollectionSubmit(collection, &args);
  }
};
ZUM_WITH_AND_WITHOUT_THREADS(DocumentWork);

TEST_P(DocumentWork, AddedUpdatedAndDeletedDocumentsAreSoForEverybody) {
  const Texts keys = collection.add({"red fox", "red hen", "red cow"});
  EXPECT_EQ(found("red").size(), 3);
  // The keys are full paths under dir, while dir.write takes a name relative to it, so the
  // directory and its slash are cut off. The write then replaces the very file that the key names,
  // and the update reads the new text.
  dir.write(keys[0].substr(dir.path().size() + 1), "grey wolf");
  EXPECT_EQ(collection.submit(ZUM_SUBMIT_UPDATE, {keys[0], keys[0]}), ZUM_OK);
  EXPECT_EQ(collection.submit(ZUM_SUBMIT_DELETE, {keys[1], "unknown"}), ZUM_OK);
  EXPECT_THAT(found("red"), ElementsAre(keys[2]));
  EXPECT_THAT(found("wolf"), ElementsAre(keys[0]));
  // The first partition still counts three, because replaced and deleted documents keep their
  // place until a squeeze. The second holds the new version of keys[0] once, though the update
  // named it twice.
  EXPECT_THAT(SizesOf(collection), ElementsAre(3, 1));
  EXPECT_EQ(session.complaints(), "");

  const TestSession other;
  const TestCollection theirs(other, dir);
  EXPECT_THAT(Found(other, theirs, "red, wolf"), UnorderedElementsAre(keys[0], keys[2]));
  EXPECT_EQ(collection.submit(ZUM_SUBMIT_DELETE, {keys[2]}), ZUM_OK);
  other.settle();
  EXPECT_THAT(Found(other, theirs, "red, wolf"), ElementsAre(keys[0]));
}

TEST_P(DocumentWork, OpenSearchesLoseADocumentAsSoonAsItsDeletionIsSubmitted) {
  const Texts keys = collection.add({"red fox", "red hen", "red cow"});
  // The search is made before the deletion and its keys are read after it. A list of hits fixed at
  // the start would still give all three.
  const TestSearch open(session, "red");
  EXPECT_EQ(collection.submit(ZUM_SUBMIT_DELETE, {keys[0], keys[2], keys[0]}, ZUM_YES), ZUM_OK);
  EXPECT_THAT(open.keys(), ElementsAre(keys[1]));
}

// A field value, its NUL counted, holds at most 65535 bytes. A mail's longer subject is cut, and loses no mail.
TEST_P(DocumentWork, LongSubjectsAreCutAndTheirMailIsIndexedWithTheOthers) {
  std::ifstream installed(std::string(InstallationPath()) + "/style/style.ddd");
  std::string table(std::istreambuf_iterator<char>(installed), {});
  // The installed style has this line as a comment. Putting a text without the "#" in its place
  // makes it a live field. The position is asserted first because replace throws when it is given
  // npos.
  const std::string example = "#   varwidth: TITLE dti";
  ASSERT_NE(table.find(example), std::string::npos);
  table.replace(table.find(example), example.size(), "varwidth: SUBJECT dsu");
  const std::string style = MakeStyle(
      dir, "mail", {{"ddd", table}, {"dft", "$control: 1\ndft:\n{\n  field: DOC\n    /filter = \"zone -email\"\n}\n"}});

  // The field keeps a subject with a blank for the end of its line, and a NUL.
  const struct {
    // With the blank and the NUL, 65533 characters take 65535 bytes and just fit, while 65534 take
    // 65536 and are cut.
    std::size_t length;
    bool is_cut;
  } subjects[] = {{65532, false}, {65533, false}, {65534, true}, {70000, true}};
  for (const auto& subject : subjects) {
    SCOPED_TRACE(subject.length);
    session.clear_messages();
    const TestCollection letters(session, dir, "letters" + std::to_string(subject.length),
                                 [&](ZumCollectionOpenArgs& args) { args.style_directory = style.c_str(); });
    const Texts keys = letters.write({"From: Ann\nSubject: Rain\n\nA kitten sleeps.\n",
                                      "From: Bob\nSubject: " + std::string(subject.length, 'x') + "\n\nA kitten too.\n",
                                      "From: Cy\nSubject: Sun\n\nA kitten stays in.\n"});
    EXPECT_EQ(letters.submit(ZUM_SUBMIT_ADD, keys), ZUM_OK);
    EXPECT_EQ(Found(session, letters, "kitten").size(), 3U);
    // A cut value keeps its beginning, so the long subject is still found by it. The next mail
    // must have its own subject, and nothing left over from the long one.
    EXPECT_THAT(Found(session, letters, "SUBJECT <Starts> xxx"), ElementsAre(keys[1]));
    EXPECT_THAT(Found(session, letters, "SUBJECT <Starts> sun"), ElementsAre(keys[2]));
    EXPECT_EQ(session.reported("E2-0741"), subject.is_cut) << session.complaints();
  }
}

/// Gives each document the word "kitten" and a TITLE of bytes, of which the second document's are one too many.
struct ByteTitles {
  // The callbacks capture nothing and reach their state through stream->data. One object serves
  // all documents in turn, so open must set both value and given anew, or a later document would
  // end before its first item.
  static std::int16_t Make(void* user_data, ZumTokenStream* stream, std::int16_t /*size*/) {
    stream->data = user_data;
    stream->open = [](void* data, PtlDocContext* document) {
      auto* self = static_cast<ByteTitles*>(data);
      self->value.assign(document->document == 1 ? 65536 : 65535, 'x');
      self->given = false;
      return std::int16_t{0};
    };
    // The first read gives two items and the next an empty block, which ends the document. The
    // block, the items and the title are members because the caller uses them after read has
    // returned.
    stream->read = [](void* data, PtlStreamItems** out) {
      auto* self = static_cast<ByteTitles*>(data);
      self->items[0] = {.type = ZUM_ITEM_WORD, .value = {.text = "kitten"}};
      self->items[1].type = ZUM_ITEM_FIELD;
      self->items[1].value.field = {"TITLE", 0, self->value.size(), self->value.data()};
      self->block = {.size = sizeof(PtlStreamItems), .item_count = self->given ? 0 : 2, .items = self->items};
      self->given = true;
      *out = &self->block;
      return std::int16_t{0};
    };
    return 0;
  }

  PtlStreamItem items[2]{};
  PtlStreamItems block{};
  std::string value;
  bool given = false;
};

// The session is given a pointer to titles, so titles is declared before it: members are built in
// this order and destroyed in reverse, and the hook's data outlives the session.
class ValueWork : public ::testing::TestWithParam<bool> {
 protected:
  TempDir dir;
  ByteTitles titles;
  TestSession session{GetParam(), [this](ZumSessionNewArgs& args) {
                        args.stream_hook = ByteTitles::Make;
                        args.stream_hook_data = &titles;
                      }};
};
ZUM_WITH_AND_WITHOUT_THREADS(ValueWork);

// The other documents of the batch are indexed, and the call that ran the work at once does not claim them all.
TEST_P(ValueWork, ADocumentWhoseBytesOutgrowTheirFieldIsLeftOutAlone) {
  std::ifstream installed(std::string(InstallationPath()) + "/style/style.ddd");
  std::string table(std::istreambuf_iterator<char>(installed), {});
  const std::string example = "#   varwidth: TITLE dti";
  ASSERT_NE(table.find(example), std::string::npos);
  table.replace(table.find(example), example.size(), "varwidth: TITLE dti");
  const std::string style = MakeStyle(dir, "titles", {{"ddd", table}});
  const TestCollection collection(session, dir, "c",
                                  [&](ZumCollectionOpenArgs& args) { args.style_directory = style.c_str(); });
  const Texts keys = collection.write({"one", "two", "three"});
  EXPECT_EQ(collection.submit(ZUM_SUBMIT_ADD, keys), ZUM_ERROR);
  EXPECT_THAT(Found(session, collection, "kitten"), UnorderedElementsAre(keys[0], keys[2]));
  EXPECT_TRUE(session.reported("E2-0742")) << session.complaints();
  EXPECT_THAT(session.complaints(), HasSubstr(keys[1]));

  // The error belonged to that batch: the session and the collection go on, and the next
  // submission answers success.
  EXPECT_EQ(collection.submit(ZUM_SUBMIT_ADD, {keys[0]}), ZUM_OK);
}

class DirectWork : public DocumentWork {};
INSTANTIATE_TEST_SUITE_P(, DirectWork, ::testing::Values(false), [](const auto&) { return "Single"; });

// The separate files that a new or merged partition is packed from are never synced, and one that the style keeps out
// of the container is synced where it stays.
TEST_P(DirectWork, APackedPartitionSyncsTheFileThatStaysBesideItAndNoScratch) {
  std::ifstream installed(std::string(InstallationPath()) + "/style/style.ddd");
  std::string table(std::istreambuf_iterator<char>(installed), {});
  const std::string names = "varwidth: DOC_FN      dfn";
  ASSERT_NE(table.find(names), std::string::npos);
  table.insert(table.find(names) + names.size(), "\n      /packed = no");
  const std::string style = MakeStyle(dir, "loose", {{"ddd", table}});
  const TestCollection loose(session, dir, "loose",
                             [&](ZumCollectionOpenArgs& args) { args.style_directory = style.c_str(); });
  session.gsv()->debug.set(Debug::kPackNewPartitions);

  Texts keys;
  for (const char* text : {"one red", "two red", "three red"}) {
    const Texts written = loose.write({text});
    keys.push_back(written.front());
    // The count of keys is also the number of the partition watched. In rounds one and two the
    // submission builds it. In round three the merge of 1 and 2 builds partition 3, and "three
    // red" then gets a partition of its own, hence the final sizes 2 and 1.
    const std::string part = loose.path() + "/parts/0000000" + std::to_string(keys.size()) + ".";
    // The two faults serve as counters: one flush is expected of the dfn file and none of the wlv
    // file, and the work is to succeed all the same.
    const ScopedFault kept({Operation::kFlush}, 0, FaultAction::kFailOnce, EIO, part + "dfn");
    const ScopedFault scratch({Operation::kFlush}, 0, FaultAction::kFailOnce, EIO, part + "wlv");
    if (keys.size() < 3) {
      EXPECT_EQ(loose.submit(ZUM_SUBMIT_ADD, written), ZUM_OK) << session.complaints();
    } else {
      clock.advance_seconds(loose.record()->mode->maintenance_interval + 1);
      EXPECT_EQ(Optimize(session, loose, ZUM_OPTIMIZE_MERGE), ZUM_OK) << session.complaints();
      EXPECT_EQ(loose.submit(ZUM_SUBMIT_ADD, written), ZUM_OK) << session.complaints();
    }
    EXPECT_TRUE(IO_path_exists((part + "dfn").c_str())) << part;
    EXPECT_FALSE(IO_path_exists((part + "wlv").c_str())) << part;
    EXPECT_EQ(kept.count(), 1) << part;
    EXPECT_EQ(scratch.count(), 0) << part;
  }
  EXPECT_THAT(SizesOf(loose), ElementsAre(2, 1));
  EXPECT_THAT(Found(session, loose, "red"), UnorderedElementsAreArray(keys));
}

TEST_P(DirectWork, ChangesInAPartitionThatIsBeingMergedAreQueuedAgain) {
  const Texts keys = collection.add({"one", "two"});
  const Texts others = collection.add({"three"});
  // An empty .mrg file is enough to mark partition 1, which holds "one" and "two", as being
  // merged. Partition 2 with "three" stays free.
  dir.write("c/parts/00000001.mrg", "");

  // keys[0] lies in the marked partition, so it moves from items to postponed_keys. others[0]
  // stays in items and is updated.
  WorkBatch update = {.type = WorkType::kUpdate, .partition = 3, .items = {keys[0], others[0]}};
  EXPECT_EQ(UpdateDocuments(session.gsv(), collection.record(), &update), kOk);
  EXPECT_EQ(update.items, others);
  EXPECT_THAT(update.postponed_keys, ElementsAre(keys[0]));

  // The deletion by key succeeds by queuing new work, which names the document by number: keys[1]
  // was added second and becomes 0000000002.
  EXPECT_EQ(DeleteDocuments(session.gsv(), collection.record(), {&keys[1], 1}, DeleteForm::kBatch, NamedBy::kKey), kOk);
  const Texts work = FilesIn(dir / "c/work", ".wrk");
  ASSERT_EQ(work.size(), 1);
  EXPECT_THAT(dir.read("c/work/" + work[0] + ".wrk"), HasSubstr("DELBYID \"0000000002\""));

  const Texts number = {"0000000002"};
  EXPECT_EQ(DeleteDocuments(session.gsv(), collection.record(), number, DeleteForm::kBatch, NamedBy::kNumber), kFailed);
  EXPECT_TRUE(session.reported("E3-0361"));
}

TEST_P(DocumentWork, BulkFileIsAddedInBatchesUpToItsLimit) {
  // Batches of at most 10 turn 25 records under a limit of 15 into 10 and 5, and 20 records
  // without a limit into 10 and 10.
  mode().max_new_docs = 10;
  EXPECT_EQ(submit_bulk(ZUM_SUBMIT_BULK_ADD, bulk_file(25), 15), ZUM_OK);
  EXPECT_EQ(submit_bulk(ZUM_SUBMIT_BULK_ADD, bulk_file(20)), ZUM_OK);
  EXPECT_THAT(SizesOf(collection), ElementsAre(10, 5, 10, 10));
  EXPECT_FALSE(dir.has("add.blk"));
  EXPECT_EQ(session.complaints(), "");
}

TEST_P(DocumentWork, BadBulkRecordsAndFilesAreReportedAndPassedOver) {
  const Texts keys = collection.write({"red", "red"});
  // An empty record and one with two keys come before two good ones. The good ones have no DOC_FN,
  // so their key, a path, names the file. The last one ends with the file instead of an <<EOD>>.
  const std::string records =
      "<<EOD>>\nZumPtlKey: a\nZumPtlKey: b\n<<EOD>>\nZumPtlKey: " + keys[0] + "\n<<EOD>>\nZumPtlKey: " + keys[1] + "\n";
  for (const std::string& file :
       {dir / "none.blk", dir.write("empty.blk", "<<EOD>>\n"), dir.write("some.blk", records)})
    EXPECT_EQ(submit_bulk(ZUM_SUBMIT_BULK_ADD, file), ZUM_OK);
  for (const char* code : {"E3-0322", "E3-0035", "E3-0034"})
    EXPECT_TRUE(session.reported(code)) << code;
  EXPECT_THAT(found("red"), UnorderedElementsAre(keys[0], keys[1]));
  EXPECT_EQ(FilesIn(dir / "c/parts", ".ddd").size(), 1);
}

TEST_P(DocumentWork, BulkFilesDeleteByKeyOrByNumber) {
  EXPECT_EQ(submit_bulk(ZUM_SUBMIT_BULK_ADD, bulk_file(6)), ZUM_OK);
  const std::string by_key = dir.write("keys.blk", "ZumPtlKey: k0\nZumPtlKey: k2\nZumPtlKey: k4\n");
  // The limit of 2 stops before k4, so k0 and k2 go. The two numbers then take k1 and k4. The key
  // file is removed although its last record was not used.
  EXPECT_EQ(submit_bulk(ZUM_SUBMIT_BULK_DELETE, by_key, 2), ZUM_OK);
  EXPECT_EQ(submit_bulk(ZUM_SUBMIT_BULK_DELETE, dir.write("ids.blk", "_ZumDocId: 2\n_ZumDocId: 16777220\n")), ZUM_OK);
  EXPECT_THAT(found("bulk"), ElementsAre("k3", "k5"));
  EXPECT_FALSE(dir.has("keys.blk"));
}

class LargeWork : public DocumentWork {};
INSTANTIATE_TEST_SUITE_P(, LargeWork, ::testing::Values(false), [](const auto&) { return "Single"; });

TEST_P(LargeWork, EightThousandKeysMakeTwoPackedPartitions) {
  // One path is repeated for all items. Adding does not join equal keys, so each repetition
  // becomes a document.
  EXPECT_EQ(collection.submit(ZUM_SUBMIT_ADD, Texts(ZUM_MAX_SUBMIT_ITEMS, collection.write({"word"}).front())), ZUM_OK);
  EXPECT_THAT(SizesOf(collection), ElementsAre(4000, 4000));
  EXPECT_EQ(IdxPartitionPacked(session.gsv(), collection.record(), 2), kPartitionPacked);
  EXPECT_EQ(session.complaints(), "");
}

TEST_P(LargeWork, BulkRecordsMakeAPartitionForEachBatch) {
  mode().max_new_docs = 1000;
  EXPECT_EQ(submit_bulk(ZUM_SUBMIT_BULK_ADD, bulk_file(2500)), ZUM_OK);
  EXPECT_THAT(SizesOf(collection), ElementsAre(1000, 1000, 500));
}

TEST_P(LargeWork, MillionWordDocumentIsFoundByItsLastWord) {
  std::string text;
  // 100000 lines of ten words make a million, from just 1009 different ones: nine letters and w0
  // to w999. "omega" follows them all, so finding it shows that the text was indexed to its end.
  for (int line = 0; line < 100000; ++line)
    text += "a b c d e f g h i w" + std::to_string(line % 1000) + ".\n";
  const Texts keys = collection.add({text + "omega"});
  EXPECT_EQ(found("omega"), keys);
  EXPECT_THAT(found("alpha"), IsEmpty());
}

}  // namespace
}  // namespace zum::test
