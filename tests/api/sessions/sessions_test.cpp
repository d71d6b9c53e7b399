/*
 * Tests the life of a session: how it is spawned, set up, asked about and freed, and what it hands
 * on to the sessions spawned from it. Say and Info are the two probes: one sends a message through
 * a session, the other reads back the session's settings. Several tests close or free a session
 * while others live on, to see that settings, defaults and handles stay right. Others look into
 * the session record or the global state directly, where the public calls do not show enough.
 */
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/frame/call_frame.h"
#include "collection/handles/session.h"
#include "collection/knowledge/knowledge_base.h"
#include "collection/record/collection.h"
#include "core/runtime/message.h"
#include "messages/queries.h"
#include "support/collection_fixture.h"
#include "support/faults.h"
#include "support/session_fixture.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Sessions = SessionTest;
ZUM_WITH_AND_WITHOUT_THREADS(Sessions);

// The result frees itself through ZumSessionGetInfoFree, so a text taken from a temporary
// Info(...) is good only within that expression. If the call fails, the pointer is null and
// nothing is freed. A null session is passed on as it is, which one test relies on.
auto Info(ZumSession session) {
  const auto args = ZUM_RECORD_INIT(ZumSessionGetInfoArgs);
  ZumSessionGetInfoResult* info = nullptr;
  EXPECT_EQ(ZumSessionGetInfo(session, &args, &info), ZUM_OK);
  return std::unique_ptr<ZumSessionGetInfoResult, decltype(&ZumSessionGetInfoFree)>(info, ZumSessionGetInfoFree);
}

// The same message is used for all levels, so tests tell the outcomes apart by `text` and by the
// prefix that the level adds.
void Say(ZumSession session, MessageLevel level, const char* text) {
  ApiCall(session,
          [&](GlobalState* gsv, SessionHandle*) { return MSG_report(gsv, level, msg::kQueryNotParsed, text); });
}

// Knowledge bases that stand for real ones in the session's lists.
std::vector<ZumKB> FakeKnowledgeBases(ZumSession session, int count) {
  // Each handle is a real KBHandle owned by the session, but its release does nothing except free
  // the handle, since no knowledge base was opened for it. The handles come back in the order in
  // which they were made.
  std::vector<ZumKB> made;
  ApiCall(session, [&](GlobalState* gsv, SessionHandle* record) {
    for (int i = 0; i < count; ++i) {
      made.push_back(ObjNew<KBHandle, [](GlobalState* state, KBHandle* kb) {
        ObjFree(state, kb);
        return kOk;
      }>(gsv, record));
    }
    return kOk;
  });
  return made;
}

// Frees the fakes through the release function that each handle carries. Sessions that list them
// as defaults should be freed first.
void FreeFakes(ZumSession session, const std::vector<ZumKB>& fakes) {
  ApiCall(session, [&](GlobalState* gsv, SessionHandle*) {
    for (ZumKB kb : fakes)
      static_cast<void>(kb->release(gsv, kb));
    return kOk;
  });
}

TEST_P(Sessions, BadCallsAreRefused) {
  const auto spawn = ZUM_RECORD_INIT(ZumSessionSpawnArgs);
  const auto get = ZUM_RECORD_INIT(ZumSessionGetInfoArgs);
  auto set = ZUM_RECORD_INIT(ZumSessionSetInfoArgs);
  ZumSession freed = session.spawn();
  ASSERT_EQ(ZumSessionFree(freed), ZUM_OK);

  ZumSession out = nullptr;
  // Three ways to be wrong: a session already freed, a live object that is no session, and a
  // parser constant that was not made as a session.
  for (ZumSession bad :
       {freed, reinterpret_cast<ZumSession>(session.gsv()->root), reinterpret_cast<ZumSession>(ZUM_PARSER_TOPICS)}) {
    EXPECT_EQ(ZumSessionSpawn(bad, &out, &spawn), ZUM_ERROR_BAD_HANDLE);
    EXPECT_EQ(ZumSessionGetInfo(bad, &get, nullptr), ZUM_ERROR_BAD_HANDLE);
    // The record is null as well, so this also shows that the handle is checked before it.
    EXPECT_EQ(ZumSessionSetInfo(bad, nullptr), ZUM_ERROR_BAD_HANDLE);
    EXPECT_EQ(ZumService(bad), ZUM_ERROR_BAD_HANDLE);
    EXPECT_EQ(ZumSessionFree(bad), ZUM_ERROR_BAD_HANDLE);
  }
  // With several arguments missing, the output is reported first and then the record. Only after
  // these would the null session matter.
  EXPECT_EQ(ZumSessionNew(nullptr, nullptr), ZUM_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(ZumSessionNew(&out, nullptr), ZUM_ERROR_BAD_RECORD);
  EXPECT_EQ(ZumSessionSpawn(nullptr, nullptr, nullptr), ZUM_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(ZumSessionSpawn(nullptr, &out, nullptr), ZUM_ERROR_BAD_RECORD);
  EXPECT_EQ(ZumSessionGetInfoFree(nullptr), ZUM_ERROR_BAD_RECORD);

  auto* const not_a_collection = reinterpret_cast<ZumCollection>(session.get());
  // The handles inside a list are checked too: the session and the record are good here, and the
  // one entry is a session posing as a collection.
  set.collection_count = 1;
  set.collections = &not_a_collection;
  EXPECT_EQ(ZumSessionSetInfo(session, &set), ZUM_ERROR_BAD_HANDLE);
}

// Tries each size from one byte below the shortest accepted record to one byte above the whole.
// The shortest ends just before `collections`; the two sizes at the ends must be refused and all
// those between accepted.
TEST_P(Sessions, AShortRecordIsNotReadPastItsEnd) {
  constexpr std::size_t kShortest = offsetof(ZumSessionSetInfoArgs, collections);
  auto whole = ZUM_RECORD_INIT(ZumSessionSetInfoArgs);
  whole.user_data = &whole;
  for (std::size_t size = kShortest - 1; size <= sizeof whole + 1; ++size) {
    whole.size = size;
    // The buffer is exactly as long as the size claims, so a read beyond that size would leave the
    // allocation.
    std::vector<char> bytes(size);
    // For the largest size the source is one byte shorter than the buffer, so the copy stops at
    // the end of `whole`.
    std::memcpy(bytes.data(), &whole, std::min(size, sizeof whole));
    EXPECT_EQ(ZumSessionSetInfo(session, reinterpret_cast<ZumSessionSetInfoArgs*>(bytes.data())),
              size >= kShortest && size <= sizeof whole ? ZUM_OK : ZUM_ERROR_BAD_RECORD);
  }
  EXPECT_EQ(Info(session)->user_data, &whole);
}

TEST_P(Sessions, TextsCrossInTheSessionsCharacterSet) {
  auto args = ZUM_RECORD_INIT(ZumSessionSpawnArgs);
  args.character_map = "8859";
  // The same letter is \xE9 in the session's character set and \x82 inside the library. The record
  // must hold the second, and ZumSessionGetInfo must give back the first.
  args.application_name = "caf\xE9";
  ZumSession latin = nullptr;
  ASSERT_EQ(ZumSessionSpawn(session, &latin, &args), ZUM_OK) << session.complaints();
  EXPECT_STREQ(FromApp(session.gsv(), latin)->application_name, "caf\x82");
  EXPECT_STREQ(Info(latin)->application_name, "caf\xE9");
  EXPECT_STREQ(Info(latin)->character_map, "8859");

  // With the first session closed, `latin` is the one left to translate messages, so the internal
  // \x82 reaches the application as \xE9.
  session.close();
  Say(latin, MessageLevel::kStatus, "\x82");
  EXPECT_TRUE(session.reported("\xE9")) << "the newest session takes over as the default";
  EXPECT_EQ(ZumSessionFree(latin), ZUM_OK);
}

TEST_P(Sessions, ASecurityLevelHoldsWhicheverSessionIsTheDefault) {
  auto args = ZUM_RECORD_INIT(ZumSessionSpawnArgs);
  args.security_level = 5;
  ZumSession second = nullptr;
  ZumSession third = nullptr;
  ASSERT_EQ(ZumSessionSpawn(session, &second, &args), ZUM_OK) << session.complaints();
  // The first session, which has no level set here, goes away before the third is made. The third
  // must still get level 5 and a security field of its own.
  session.close();
  ASSERT_EQ(ZumSessionSpawn(second, &third, &args), ZUM_OK);
  EXPECT_EQ(Info(third)->security_level, 5);
  EXPECT_NE(FromApp(session.gsv(), third)->security_field, nullptr);
  EXPECT_EQ(ZumSessionFree(second), ZUM_OK);
  EXPECT_EQ(ZumSessionFree(third), ZUM_OK);
}

TEST_P(Sessions, TheLibraryDescribesItselfWithoutASession) {
  const auto info = Info(nullptr);
  EXPECT_EQ(info->library_version, ZUM_RECORD_VERSION);
  EXPECT_GT(info->notice_line_count, 0);
}

// Output and log have separate masks. At first the error "one" goes to the log alone, while "two",
// "three" and "four" go to the output alone, so the output list must not contain "one".
TEST_P(Sessions, EachMaskChoosesItsMessagesAndTheLogSurvivesAChange) {
  const std::string log = dir / "log";
  auto args = ZUM_RECORD_INIT(ZumSessionSetInfoArgs);
  args.output_levels = ZUM_LEVEL_WARNING | ZUM_LEVEL_INFO | ZUM_LEVEL_DEBUG;
  args.log_levels = ZUM_LEVEL_ERROR;
  args.log_file = log.c_str();
  ASSERT_EQ(ZumSessionSetInfo(session, &args), ZUM_OK);
  Say(session, MessageLevel::kError, "one");
  Say(session, MessageLevel::kWarning, "two");
  Say(session, MessageLevel::kInfo, "three");
  Say(session, MessageLevel::kDebug, "four");
  std::vector<std::string> texts;
  for (const AppMessage& message : session.messages())
    texts.push_back(message.text);
  // Only the warning carries a code and a place in parentheses. The place is matched loosely, the
  // other two texts exactly.
  EXPECT_THAT(texts, ElementsAre(::testing::MatchesRegex(R"(Warn    E1-0133 \(.+\): Cannot parse the query: two)"),
                                 "Cannot parse the query: three", "Dbg: Cannot parse the query: four"));

  args.log_levels = ZUM_LEVEL_INFO;
  // A null file name keeps the log that is already open. "five" therefore lands beside "one",
  // while "three" is missing because it was said before the log took that level.
  args.log_file = nullptr;
  ASSERT_EQ(ZumSessionSetInfo(session, &args), ZUM_OK);
  Say(session, MessageLevel::kInfo, "five");
  EXPECT_THAT(dir.read("log"), ::testing::AllOf(HasSubstr("one\n"), HasSubstr("five\n"), Not(HasSubstr("three"))));
}

TEST_P(Sessions, DateFormatsAreSetAndRestored) {
  auto args = ZUM_RECORD_INIT(ZumSessionSetInfoArgs);
  // The service request travels in the same record and stays set for the second call, so both
  // calls must accept it together with a date format.
  args.date_export_format = "$yyyy";
  args.service_request = ZUM_CLOSE_CACHED_FILES;
  ASSERT_EQ(ZumSessionSetInfo(session, &args), ZUM_OK);
  EXPECT_STREQ(Info(session)->date_export_format, "$yyyy");
  // This constant brings back the built-in format, recognised below by the "$Mon" in it.
  args.date_export_format = ZUM_DEFAULT_DATE_FORMAT;
  ASSERT_EQ(ZumSessionSetInfo(session, &args), ZUM_OK);
  EXPECT_THAT(Info(session)->date_export_format, HasSubstr("$Mon"));
}

TEST_P(Sessions, RunningOutOfMemoryLosesNothing) {
  auto spawn = ZUM_RECORD_INIT(ZumSessionSpawnArgs);
  spawn.application_name = "name";
  auto get = ZUM_RECORD_INIT(ZumSessionGetInfoArgs);
  // Asking for these lists gives ZumSessionGetInfo more to build, and so more places where memory
  // can run out.
  get.all_collections = get.searches = ZUM_YES;
  const auto round = [&] {
    ZumSession other = nullptr;
    // A failed spawn leaves no session to free; anything it had half made must be gone already, or
    // the block count at the end would differ.
    if (ZumSessionSpawn(session, &other, &spawn) != ZUM_OK) return;
    EXPECT_THAT(ZumSessionGetInfo(other, &get, nullptr), ::testing::AnyOf(ZUM_OK, ZUM_ERROR_OUT_OF_MEMORY));
    // Freeing has to succeed even while allocations are made to fail.
    EXPECT_EQ(ZumSessionFree(other), ZUM_OK);
  };
  session.settle();
  // One round without faults comes first, so that whatever the library allocates once and keeps is
  // already counted in `before`.
  round();
  const std::size_t before = session.blocks_in_use();
  FailEach(kAllocations, [&](const ScopedFault&) { round(); });
  EXPECT_EQ(session.blocks_in_use(), before);
}

// The guest session makes a collection, a search, a stream and a parser, and none of them is freed
// by hand. After ZumSessionFree each of these handles must be refused, while what the first
// session owns stays usable.
TEST_P(Sessions, AFreedSessionTakesAllThatItMadeAndNothingPointsAtIt) {
  const TestCollection shared(session, dir);
  shared.add({"A fish swims."});
  ZumSession guest = session.spawn();
  const TestCollection theirs(guest, dir, "theirs");

  auto search_args = ZUM_RECORD_INIT(ZumSearchNewArgs);
  search_args.query = "fish";
  ZumSearch search = nullptr;
  ASSERT_EQ(ZumSearchNew(guest, &search, &search_args), ZUM_OK) << session.complaints();
  auto stream_args = ZUM_RECORD_INIT(ZumDocStreamNewArgs);
  stream_args.kind = ZUM_STREAM_HITS;
  stream_args.search = search;
  ZumDocStream stream = nullptr;
  ZumDocStream on_their_search = nullptr;
  ASSERT_EQ(ZumDocStreamNew(guest, &stream, &stream_args), ZUM_OK) << session.complaints();
  // This stream belongs to the first session but reads from the guest's search, so it outlives the
  // search it depends on.
  ASSERT_EQ(ZumDocStreamNew(session, &on_their_search, &stream_args), ZUM_OK);
  const auto parser_args = ZUM_RECORD_INIT(ZumQParserNewArgs);
  ZumQParser parser = nullptr;
  ASSERT_EQ(ZumQParserNew(guest, &parser, &parser_args), ZUM_OK);

  ASSERT_EQ(ZumSessionFree(guest), ZUM_OK);
  const auto read = ZUM_RECORD_INIT(ZumDocStreamReadArgs);
  ZumDocStreamReadResult* piece = nullptr;
  EXPECT_EQ(ZumDocStreamRead(stream, &read, &piece), ZUM_ERROR_BAD_HANDLE);
  // The stream is stale in all three reads, yet a missing record is reported before it, and a
  // missing output before both.
  EXPECT_EQ(ZumDocStreamRead(stream, nullptr, &piece), ZUM_ERROR_BAD_RECORD) << "the record is checked first";
  EXPECT_EQ(ZumDocStreamRead(stream, nullptr, nullptr), ZUM_ERROR_BAD_ARGUMENT) << "and the output before it";
  EXPECT_EQ(ZumDocStreamFree(stream), ZUM_ERROR_BAD_HANDLE);
  EXPECT_EQ(ZumSearchFree(search), ZUM_ERROR_BAD_HANDLE);
  EXPECT_EQ(ZumQParserFree(parser), ZUM_ERROR_BAD_HANDLE);
  EXPECT_EQ(ZumCollectionClose(theirs), ZUM_ERROR_BAD_HANDLE);
  // The stream itself is still valid, but its search went with the guest, so reading is refused.
  // Freeing it below works as usual.
  EXPECT_EQ(ZumDocStreamRead(on_their_search, &read, &piece), ZUM_ERROR_BAD_HANDLE);
  EXPECT_EQ(piece, nullptr);
  EXPECT_EQ(ZumDocStreamFree(on_their_search), ZUM_OK);
  auto get = ZUM_RECORD_INIT(ZumSessionGetInfoArgs);
  get.all_collections = ZUM_YES;
  ZumSessionGetInfoResult* info = nullptr;
  ASSERT_EQ(ZumSessionGetInfo(session, &get, &info), ZUM_OK);
  // The guest's collection must have left the list of all collections, so only the shared one
  // remains.
  EXPECT_THAT(std::vector(info->all_collections, info->all_collections + info->all_collection_count),
              ElementsAre(shared.get()));
  EXPECT_EQ(ZumSessionGetInfoFree(info), ZUM_OK);
}

TEST_P(Sessions, DefaultListsAreInheritedOrGivenAndKnowledgeBasesKeptLastFirst) {
  const TestCollection collection(session, dir);
  const std::vector<ZumKB> kbs = FakeKnowledgeBases(session, 3);
  auto spawn = ZUM_RECORD_INIT(ZumSessionSpawnArgs);
  // The collection count is left unset, so the child takes its collections from the parent and
  // only the knowledge bases from this list.
  spawn.kb_count = 3;
  spawn.kbs = kbs.data();
  ZumSession child = nullptr;
  ASSERT_EQ(ZumSessionSpawn(session, &child, &spawn), ZUM_OK) << session.complaints();
  const auto inherit = ZUM_RECORD_INIT(ZumSessionSpawnArgs);
  ZumSession grandchild = nullptr;
  ASSERT_EQ(ZumSessionSpawn(child, &grandchild, &inherit), ZUM_OK);
  auto without = ZUM_RECORD_INIT(ZumSessionSpawnArgs);
  // ZUM_NO_HANDLES asks for empty lists, unlike a count left unset, which inherits.
  without.collection_count = without.kb_count = ZUM_NO_HANDLES;
  ZumSession alone = nullptr;
  ASSERT_EQ(ZumSessionSpawn(child, &alone, &without), ZUM_OK);

  auto get = ZUM_RECORD_INIT(ZumSessionGetInfoArgs);
  get.default_collections = get.default_kbs = ZUM_YES;
  const auto defaults = [&](ZumSession each) {
    ZumSessionGetInfoResult* info = nullptr;
    EXPECT_EQ(ZumSessionGetInfo(each, &get, &info), ZUM_OK);
    // The handles are copied into vectors because the arrays go with `info` two lines on.
    std::pair lists(std::vector(info->default_collections, info->default_collections + info->default_collection_count),
                    std::vector(info->default_kbs, info->default_kbs + info->default_kb_count));
    EXPECT_EQ(ZumSessionGetInfoFree(info), ZUM_OK);
    return lists;
  };
  for (ZumSession each : {child, grandchild}) {
    const auto [collections, knowledge_bases] = defaults(each);
    EXPECT_THAT(collections, ElementsAre(collection.get()));
    // Given as 0, 1, 2, the knowledge bases are kept as 2, 1, 0. The grandchild shows the same
    // order, so inheriting does not turn the list round again.
    EXPECT_THAT(knowledge_bases, ElementsAre(kbs[2], kbs[1], kbs[0]));
  }
  EXPECT_EQ(defaults(alone), (std::pair<std::vector<ZumCollection>, std::vector<ZumKB>>{}));
  // The sessions go first, because their default lists still name the fakes that are freed after
  // them.
  for (ZumSession each : {alone, grandchild, child})
    EXPECT_EQ(ZumSessionFree(each), ZUM_OK);
  FreeFakes(session, kbs);
}

TEST_P(Sessions, OnlyBackgroundWorkWritesItsWarningsToTheCollectionLog) {
  const TestCollection collection(session, dir);
  // Sets by hand what marks background work, in_service, and the collection that the message
  // concerns. Both are put back within the same call, so that later messages are not taken for
  // this collection's.
  const auto warn = [&](bool in_service, const char* text) {
    ApiCall(session.get(), [&](GlobalState* gsv, SessionHandle*) {
      gsv->root->in_service = in_service;
      gsv->locals->collection = collection.record();
      MSG_report(gsv, MessageLevel::kWarning, msg::kQueryNotParsed, text);
      gsv->locals->collection = nullptr;
      gsv->root->in_service = false;
      return kOk;
    });
  };
  const std::string log = collection.record()->paths.log_file.c_str();
  warn(false, "in the foreground");
  // A foreground warning must not even create the log file.
  EXPECT_FALSE(std::filesystem::exists(log));
  warn(true, "in the background");
  // dir.read takes a path relative to the test directory, so the absolute log path is converted
  // first.
  EXPECT_THAT(dir.read(std::filesystem::relative(log, dir.path()).string()),
              ::testing::AllOf(HasSubstr("msg"), HasSubstr("E1-0133"), HasSubstr("in the background")));
}

// Three errors are reported in one call, but the callback hears of two statuses. The second error
// leaves the status at ZUM_ERROR_QUERY_SYNTAX and is not told again; running out of memory
// outranks it and is.
TEST(SessionNotices, ANewStatusIsToldOnce) {
  std::vector<ZumStatus> told;
  const TestSession session(false, [&](ZumSessionNewArgs& args) {
    args.session_callback_data = &told;
    args.session_callback = [](void* list, const ZumSessionStatusArgs* notice) -> std::int16_t {
      static_cast<std::vector<ZumStatus>*>(list)->push_back(notice->status);
      return 0;
    };
  });
  ApiCall(session.get(), [](GlobalState* gsv, SessionHandle*) {
    ReportError(gsv, msg::kQuerySyntaxError, 1);
    ReportError(gsv, msg::kQueryNotParsed, "x");
    return ReportError(gsv, msg::kOutOfMemory);
  });
  EXPECT_THAT(told, ElementsAre(ZUM_ERROR_QUERY_SYNTAX, ZUM_ERROR_OUT_OF_MEMORY));
}

}  // namespace
}  // namespace zum::test
