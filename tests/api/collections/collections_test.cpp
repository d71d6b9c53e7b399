/*
 * Exercises the collection calls from outside, from opening and describing to changing, submitting
 * and closing, and judges them by the returned status, the message codes that the session gathered
 * and the files below a temporary directory. Fixture tests run with and without threads; the plain
 * tests build a session of their own. Since a second open of the same path shares the first
 * handle, a test that edits a collection's files closes it before it opens it again. Some checks
 * also read the library's own records, where the public calls do not show enough.
 */
#include <filesystem>

#include "collection/handles/root.h"
#include "collection/handles/session.h"
#include "collection/service/service.h"
#include "core/tasks/gate.h"
#include "support/collection_fixture.h"
#include "support/faults.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Key;
using ::testing::Not;
using ::testing::Pair;
using Args = ZumCollectionOpenArgs;

class CollectionTest : public SessionTest {
 protected:
  TestCollection open(
      const std::string& name, const TestCollection::Adjust& adjust = [](Args&) {}) {
    return {session, dir, name, adjust};
  }
  // The record only borrows the characters of `style`, so the string must live until the open is
  // done. A temporary passed by the caller does, as it lasts to the end of the full expression.
  TestCollection styled(const std::string& name, const std::string& style) {
    return open(name, [&](Args& args) { args.style_directory = style.c_str(); });
  }
  static ZumStatus set(ZumCollection collection, const std::function<void(ZumCollectionSetInfoArgs&)>& adjust) {
    auto args = ZUM_RECORD_INIT(ZumCollectionSetInfoArgs);
    adjust(args);
    return ZumCollectionSetInfo(collection, &args);
  }
  // The call takes an array of pointers to fields, so `list` serves as an array of one. Both
  // locals outlive the call made inside `set`.
  static ZumStatus set_about(ZumCollection collection, const char* name, const char* value) {
    const ZumAboutField field = {nullptr, name, nullptr, value};
    const ZumAboutField* list = &field;
    return set(collection, [&](auto& args) {
      args.about_count = 1;
      args.about_fields = &list;
    });
  }
  // Status and handle are returned apart because a path that is not open gives ZUM_OK with a null
  // handle, while a file that is no collection gives ZUM_ERROR.
  std::pair<ZumStatus, ZumCollection> from_path(const std::string& path) {
    ZumCollection found = nullptr;
    const ZumStatus status = ZumCollectionFromPath(session, path.c_str(), &found);
    return {status, found};
  }
  // Counts the records behind the handles, which shows whether a second open added one and whether
  // a close took one away.
  std::size_t default_count() const { return session.gsv()->root->default_session->default_collections.size(); }
};
ZUM_WITH_AND_WITHOUT_THREADS(CollectionTest);

TEST_P(CollectionTest, NewCollectionHasItsTreeAndDescribesItself) {
  const TestCollection letters = open("letters.col");
  ASSERT_EQ(letters.open_status(), ZUM_OK) << session.complaints();
  for (const char* name : {"style/style.plc", "pdd", "parts", "work", "trans/data.trn", "morgue", "temp", "topicidx"})
    EXPECT_TRUE(fs::exists(letters.path() + "/" + name)) << name;
  EXPECT_THAT(dir.read("letters.col/assists/00000000.abt"),
              HasSubstr("field_name: ZumNumberDocuments\n{\nexternal_name: \"Number of documents\"\nvalue: 0\n}\n"));

  const CollectionInfo info = InfoOf(letters);
  EXPECT_STREQ(info->name, "letters");
  EXPECT_STREQ(info->mode, "DEFAULT");
  EXPECT_EQ(info->service_mode, kPlainService);
  EXPECT_EQ(info->state, ZUM_STATE_UP);
  EXPECT_EQ(info->about_count, 6U);
  EXPECT_THAT(AboutOf(letters), Contains(Pair("ZumName", letters.path())));
  // The pattern has to match the whole value, so a date of nothing but digits, such as a raw count
  // of seconds, fails here, and so does an empty one.
  EXPECT_THAT(AboutOf(letters).at("ZumCreationDate"), Not(::testing::MatchesRegex("[0-9]*")));
  EXPECT_EQ(session.complaints(), "");
}

// The descriptor declares five fields, but _SECURITY must be missing from the schema, so the first
// gateway follows in fifth place.
TEST_P(CollectionTest, SchemaShowsVisibleFieldsAndThenTheGateways) {
  const std::string style = MakeStyle(dir, "a_style_with_a_long_name", {{"ddd", R"($control: 1
descriptor:
{
  data-table: doc
  {
    varwidth: TITLE dti
    fixwidth: _SECURITY 4 unsigned-integer
    fixwidth: NOTE 32 text
    fixwidth: NOTE_XY 4 date
    constant: KIND text "memo"
  }
}
)"}});
  const CollectionInfo info = InfoOf(styled("c", style));
  std::vector<std::string> fields;
  for (const ZumSchemaField* field : std::span(info->schema, info->schema_count))
    fields.push_back(::testing::PrintToString(
        std::tuple(std::string(field->name), field->type, field->source, field->width, field->flags)));
  // Cuts the list after the first gateway. A schema that is too short is padded with empty
  // strings, so the match below fails instead of reading past the end.
  fields.resize(5);
  // Each entry is name, type, source, width and flags. Fields without a fixed width show 0, and
  // the constant differs from the others in its flags, 11 instead of 10.
  EXPECT_THAT(fields, ElementsAre(R"(("TITLE", 1, 1, 0, 10))", R"(("NOTE", 1, 1, 32, 10))",
                                  R"(("NOTE_XY", 4, 1, 4, 10))", R"(("KIND", 1, 1, 0, 11))", HasSubstr(", 2, ")));
}

TEST_P(CollectionTest, OpenThatFailsSaysWhyAndCanBeTriedAgain) {
  const std::string incomplete = MakeStyle(dir, "half", {});
  fs::remove(incomplete + "/half.did");
  const std::string broken = MakeStyle(dir, "broken", {{"did", "junk"}});
  const std::string too_long(ZUM_MAX_COLLECTION_PATH + 1, 'x');
  const std::string no_index = dir.write("p.prf", "$control: 1\npreferences: 1\n");
  const std::string empty = dir / "empty";
  fs::create_directory(empty);
  // Each row spoils one argument of an otherwise good open and names the status and the message
  // code expected for it. The last row announces one about field without supplying an array.
  const std::vector<std::tuple<TestCollection::Adjust, ZumStatus, const char*>> cases = {
      {[](Args& args) { args.path = ""; }, ZUM_ERROR_MISSING_ARGUMENT, ""},
      {[&](Args& args) { args.path = too_long.c_str(); }, ZUM_ERROR_PATH_TOO_LONG, "E3-0325"},
      {[](Args& args) { args.create = ZUM_DEFAULT; }, ZUM_ERROR, "E3-0007"},
      {[&](Args& args) { args.path = no_index.c_str(); }, ZUM_ERROR, "E3-0330"},
      {[](Args& args) { args.style_directory = "/no/style"; }, ZUM_ERROR, "E3-0013"},
      {[&](Args& args) { args.style_directory = incomplete.c_str(); }, ZUM_ERROR, "E3-0015"},
      {[&](Args& args) { args.style_directory = empty.c_str(); }, ZUM_ERROR_COLLECTION_FILES, "E3-0038"},
      {[](Args& args) { args.mode = "none"; }, ZUM_ERROR, "E3-0021"},
      {[](Args& args) { args.about_count = 1; }, ZUM_ERROR_BAD_ARGUMENT, ""},
  };
  for (const auto& [adjust, status, code] : cases) {
    // Without this, a code reported for an earlier row could satisfy the check of a later one.
    session.clear_messages();
    const TestCollection failed = open("c", adjust);
    EXPECT_EQ(failed.open_status(), status) << code;
    EXPECT_EQ(failed.get(), nullptr);
    EXPECT_THAT(session.complaints(), HasSubstr(code));
  }
  EXPECT_EQ(styled("b", broken).open_status(), ZUM_ERROR_COLLECTION_FILES);
  // The same name now opens, so the failures left nothing in its way. First document 1 means that
  // they used up no collection number either.
  EXPECT_EQ(InfoOf(open("c"))->first_document, 1U);
  // Directory, separator and name together come to exactly the limit: with a directory of 20
  // characters the name gets the limit less 21. The row with `too_long` covers a path one
  // character longer.
  const std::string longest(ZUM_MAX_COLLECTION_PATH - dir.path().size() - 1, 'x');
  EXPECT_EQ(open(longest).open_status(), ZUM_OK) << session.complaints();
}

TEST_P(CollectionTest, SecondOpenSharesTheHandleAndNeverClosesIt) {
  const TestCollection first = open("c");
  const TestCollection again = open("./c/");
  // This status comes with a usable handle, so a caller must not take everything other than ZUM_OK
  // for a failure.
  EXPECT_EQ(again.open_status(), ZUM_ALREADY_OPEN);
  EXPECT_EQ(again.get(), first.get());
  EXPECT_EQ(default_count(), 1U);
  // Arguments are checked even when the collection is already open, and the refusal leaves the
  // first handle working.
  EXPECT_EQ(open("c", [](Args& args) { args.about_count = 1; }).open_status(), ZUM_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(InfoOf(first)->collection, first.get());

  // No collection "C" has been opened yet, and this spelling with a backslash and a capital finds
  // "c". Once "C" exists as a collection of its own, its path finds that one, and after its close
  // finds none, although "c" is still open.
  EXPECT_THAT(from_path(dir.path() + "\\C"), Pair(ZUM_OK, first.get()));
  TestCollection upper = open("C");
  EXPECT_THAT(from_path(dir / "C"), Pair(ZUM_OK, upper.get()));
  // Collection number n starts its documents at n * 2^24 + 1. The second collection has number 1,
  // hence 16777217.
  EXPECT_EQ(InfoOf(upper)->first_document, (1U << 24) + 1);
  // Keeps the bare handle, so that a close after the close can be tried: it must be refused as a
  // bad handle.
  ZumCollection stale = upper;
  upper.close();
  EXPECT_EQ(ZumCollectionClose(stale), ZUM_ERROR_BAD_HANDLE);
  EXPECT_EQ(default_count(), 1U);
  EXPECT_THAT(from_path(dir / "C"), Pair(ZUM_OK, nullptr));
  EXPECT_THAT(from_path(dir.write("text", "no collection")), Pair(ZUM_ERROR, nullptr));
}

// Symbolic links give one collection on disk many paths, and each path opened counts as a
// collection of its own. That fills the 128 numbers without creating 128 trees.
TEST(CollectionNumbers, LowestFreeOneIsTakenUntilNoneIsLeft) {
  const TempDir dir;
  const TestSession session;
  TestCollection(session, dir, "c").close();
  const auto open = [&](int link) {
    fs::create_directory_symlink("c", dir / std::to_string(link));
    // The handle is taken from a temporary holder and has to stay open after it is gone; otherwise
    // the numbers would never run out.
    return TestCollection(session, dir, std::to_string(link), [](Args& args) { args.service_mode = 0; }).get();
  };
  std::vector<ZumCollection> all(128);
  for (int i = 0; i < 128; ++i)
    all[i] = open(i);
  EXPECT_EQ(open(128), nullptr);
  EXPECT_TRUE(session.reported("E3-0011"));
  EXPECT_EQ(ZumCollectionClose(all[2]), ZUM_OK);
  // Closing `all[2]` freed number 2, the only free one, so the new collection starts at 2 *
  // 16777216 + 1 = 33554433.
  EXPECT_EQ(InfoOf(open(129))->first_document, 33554433U);
}

TEST_P(CollectionTest, StyleDecidesVersionAndReadOnlyState) {
  MakeStyle(dir, "now", {});
  // The default text is read from a style made just for this, then only its version mark is
  // changed. The mark must be present, since `replace` throws if `find` comes back without a
  // position.
  std::string pdd = dir.read("now/now.pdd");
  const TestCollection old =
      styled("old", MakeStyle(dir, "older", {{"pdd", pdd.replace(pdd.find("zum12"), 5, "ZUM10b")}}));
  EXPECT_EQ(InfoOf(old)->kind, ZUM_COLLECTION_OLD_VERSION);
  EXPECT_EQ(old.record()->mode->merge_maxdocs, kMaxOldPartitionDocuments);

  // The collection must exist before its own copy of the policy can be overwritten, and must be
  // closed so that the next open reads the new text.
  open("c").close();
  dir.write("c/style/style.plc", "$control: 1\npolicy:\n{\nread_only: yes\n}\n");
  TestCollection fixed = open("c");
  EXPECT_EQ(set(fixed,
                [](auto& args) {
                  args.mode = "GENERIC";
                  args.service_mode = ZUM_SERVICE_ALL;
                }),
            ZUM_OK);
  // The request for all services was answered with ZUM_OK, but the read-only policy wins: the mode
  // in effect is none.
  EXPECT_EQ(InfoOf(fixed)->service_mode, ZUM_SERVICE_NONE);
  EXPECT_EQ(fixed.submit(ZUM_SUBMIT_ADD, {"x"}, ZUM_DEFAULT), ZUM_ERROR_READ_ONLY_MODE);
  EXPECT_EQ(set_about(fixed, "ZumType", "x"), ZUM_ERROR_READ_ONLY_MODE);
  fixed.close();

  // An unreadable policy is reported but does not keep the collection from opening, unlike the
  // junk "did" file in the test of failing opens.
  dir.write("c/style/style.plc", "junk");
  EXPECT_EQ(open("c").open_status(), ZUM_OK);
  EXPECT_TRUE(session.reported("E3-0002"));
}

TEST_P(CollectionTest, SubmissionsAreChecked) {
  // With no services, accepted work stays in "c/work", where the test can look at it.
  const TestCollection idle = open("c", [](Args& args) { args.service_mode = 0; });
  const auto queue = [&](std::uint32_t kind, std::size_t count) {
    return idle.submit(kind, std::vector<std::string>(count, "key"), ZUM_DEFAULT);
  };
  // Without the third argument the submission is to run at once, which is refused here because the
  // collection has no service to run it.
  EXPECT_EQ(idle.submit(ZUM_SUBMIT_ADD, {"key"}), ZUM_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(queue(ZUM_SUBMIT_ADD, 0), ZUM_ERROR_MISSING_ARGUMENT);
  EXPECT_EQ(queue(ZUM_SUBMIT_ADD, ZUM_MAX_SUBMIT_ITEMS + 1), ZUM_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(queue(5, 1), ZUM_ERROR_BAD_ARGUMENT);
  // Refused submissions must leave no file behind. This also makes the next accepted one the only
  // file in the directory, which the read below relies on when it takes the first entry.
  EXPECT_TRUE(fs::is_empty(dir / "c/work"));
  // The literal holds two backslashes in a row, and the queued text has a single slash in their
  // place.
  EXPECT_EQ(idle.submit(ZUM_SUBMIT_BULK_ADD, {"a\\\\b.blk"}, ZUM_DEFAULT), ZUM_OK);
  EXPECT_THAT(dir.read("c/work/" + fs::directory_iterator(dir / "c/work")->path().filename().string()),
              HasSubstr("BULKADD \"a/b.blk\""));
  EXPECT_EQ(queue(ZUM_SUBMIT_ADD, ZUM_MAX_SUBMIT_ITEMS), ZUM_OK);
  EXPECT_EQ(set(idle, [](auto& args) { args.state = ZUM_STATE_DOWN; }), ZUM_OK);
  EXPECT_EQ(queue(ZUM_SUBMIT_ADD, 1), ZUM_ERROR_COLLECTION_UNAVAILABLE);
  EXPECT_EQ(InfoOf(idle)->state, ZUM_STATE_DOWN);
}

TEST_P(CollectionTest, AboutFieldsChangeAtOnceInANewCollectionAndLaterInAnOldOne) {
  TestCollection made = open("c");
  // Quotes, a backslash, a dollar sign, a line break and more than 400 characters have to come
  // back unchanged, though the about file is itself text with quoted values.
  const std::string odd = "a \"quoted\" \\ $line\n" + std::string(400, 'x');
  EXPECT_EQ(set_about(made, "Own field", odd.c_str()), ZUM_OK) << session.complaints();
  EXPECT_EQ(set_about(made, "ZumDescription", ""), ZUM_OK);
  // The document count is not the caller's to set: the call still returns ZUM_OK, and only the
  // message tells of it.
  EXPECT_EQ(set_about(made, "ZumNumberDocuments", "9"), ZUM_OK);
  EXPECT_TRUE(session.reported("E3-0056"));
  EXPECT_THAT(AboutOf(made), ::testing::AllOf(Contains(Pair("Own field", odd)), Not(Contains(Key("ZumDescription")))));
  made.close();

  const TestCollection reopened = open("c");
  // In a reopened collection the change is only queued, so the work is run by hand below before
  // the value is looked up.
  EXPECT_EQ(set_about(reopened, "ZumType", "Letters"), ZUM_OK);
  {
    // The entry is confined to this block, so it has ended before the public calls that follow.
    const ApiEntry entry(session.gsv());
    EXPECT_EQ(MultRunNow(session.gsv(), reopened.record()), kOk);
  }
  const CollectionInfo info = InfoOf(reopened);
  EXPECT_STREQ(info->about_fields[info->about_count - 1]->value, "Letters") << session.complaints();
  // The caller gave no external name, so this one was supplied by the library.
  EXPECT_STREQ(info->about_fields[info->about_count - 1]->external_name, "Type");
  EXPECT_TRUE(fs::is_empty(dir / "c/temp"));
}

// The callback runs inside a call that is using `closed`, so both closes are accepted but put off
// until that call is over. Opening "kept" again meanwhile cancels its close and gives back the
// same handle.
TEST_P(CollectionTest, CloseInACallbackWaitsAndAnOpenCallsItOff) {
  const TestCollection kept = open("kept");
  const TestCollection closed = open("closed");
  session.on_message = [&](const ZumMessageArgs& message) {
    // Reacts only to the message that the bad mode below provokes; other messages must not set off
    // the closes.
    if (std::string(message.text).find("E3-0021") == std::string::npos) return;
    EXPECT_EQ(ZumCollectionClose(kept), ZUM_OK);
    EXPECT_EQ(ZumCollectionClose(closed), ZUM_OK);
    EXPECT_EQ(open("kept").get(), kept.get());
  };
  EXPECT_EQ(set(closed, [](auto& args) { args.mode = "none"; }), ZUM_ERROR);
  // The callback refers to locals of this test, and the session outlives them.
  session.on_message = nullptr;
  EXPECT_THAT(from_path(closed.path()), Pair(ZUM_OK, nullptr));
  EXPECT_THAT(from_path(kept.path()), Pair(ZUM_OK, kept.get()));
}

TEST_P(CollectionTest, SessionClosesTheCollectionsThatItOpened) {
  ZumSession other = session.spawn();
  const TestCollection theirs(other, dir);
  EXPECT_EQ(ZumSessionFree(other), ZUM_OK);
  EXPECT_EQ(ZumCollectionClose(theirs), ZUM_ERROR_BAD_HANDLE);

  const std::string path = theirs.path();
  // A session can open a collection as it starts. The test's own open then finds it there, hence
  // ZUM_ALREADY_OPEN.
  const TestSession started(threads(), [&](ZumSessionNewArgs& args) { args.collection = path.c_str(); });
  ASSERT_EQ(started.start_status(), ZUM_OK);
  EXPECT_EQ(TestCollection(started, dir).open_status(), ZUM_ALREADY_OPEN);
}

// Three missing files over two opens must give two log entries: one for the first pair, one for
// the third file.
TEST(CollectionLog, BackgroundWorkLogsItsFirstTroubleOncePerOpen) {
  const TempDir dir;
  const TestSession session;
  const auto add_missing = [&](std::vector<std::string> files) {
    TestCollection collection(session, dir);
    ASSERT_EQ(collection.submit(ZUM_SUBMIT_ADD, files, ZUM_DEFAULT), ZUM_OK) << session.complaints();
    // Lets the background work meet the missing files before the collection is closed.
    session.settle();
    collection.close();
  };
  add_missing({dir / "one", dir / "two"});
  add_missing({dir / "three"});
  // The dots stand for a date of fixed width. The whole log has to match, so an entry too many
  // fails as surely as one too few.
  const std::string entry = "... ... .. ..:..:.. ....\nmsg\\(1\\): [^\n]*E[0-9A-F]-[0-9]{4}[^\n]*\n";
  EXPECT_THAT(dir.read("c/sysinfo.log"), ::testing::MatchesRegex("\n\n" + entry + entry));
}

TEST(CollectionOpening, FailsCleanlyWhereverMemoryRunsOut) {
  const TempDir dir;
  TestSession session;
  const auto use = [&] {
    TestCollection collection(session, dir, "c", [](Args& args) { args.service_mode = 0; });
    // A failed open has no handle to close. After a good one, the close comes before the return so
    // that its blocks are given back before they are counted.
    if (collection.get() != nullptr) collection.close();
    return collection.open_status();
  };
  // The first run creates the files and makes whatever allocations the session keeps, so the count
  // taken next is a fair base for later runs.
  ASSERT_EQ(use(), ZUM_OK);
  const std::size_t blocks = session.blocks_in_use();
  FailEach({Operation::kHeapBlock}, [&](const ScopedFault& fault) {
    // An open may fail only if the fault really struck; a failure without it is an error of its
    // own.
    EXPECT_TRUE(use() == ZUM_OK || fault.struck());
    session.clear_messages();
  });
  // The same count as before shows that neither the failed opens nor the good ones kept a block.
  EXPECT_EQ(session.blocks_in_use(), blocks);
}

}  // namespace
}  // namespace zum::test
