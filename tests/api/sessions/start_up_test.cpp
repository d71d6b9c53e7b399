#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "api/frame/call_frame.h"
#include "collection/handles/session.h"
#include "collection/topic_set/session_topic_set.h"
#include "core/base/characters.h"
#include "storage/options/preferences.h"
#include "support/faults.h"
#include "support/session_fixture.h"
#include "support/test_state.h"
#include "support/topic_set_fixture.h"

namespace zum::test {
namespace {

TEST(StartUp, OptionsOfACommandLineWinAndLeaveItWhole) {
  const TempDir dir;
  std::string command = "tool -date_export $yyyy -OutLevel 6 -LogFile '" + dir / "the log" + "'";
  const std::string original = command;
  char* line = command.data();
  const TestSession session(false, [&](ZumSessionNewArgs& args) {
    args.argument_count = ZUM_COMMAND_LINE;
    args.arguments = &line;
    args.output_levels = ZUM_LEVEL_DEBUG;
  });
  ASSERT_EQ(session.start_status(), ZUM_OK) << session.complaints();
  EXPECT_EQ(command, original);
  EXPECT_EQ(session.gsv()->root->output_levels, ZUM_LEVEL_FATAL | ZUM_LEVEL_ERROR | ZUM_LEVEL_WARNING);
  EXPECT_EQ(session.gsv()->root->log_levels, ZUM_LEVELS_DEFAULT);
  EXPECT_STREQ(PREF_get(session.gsv(), "date_export").text, "$yyyy");
  EXPECT_STREQ(session.gsv()->root->installation, InstallationPath());
  EXPECT_TRUE(dir.has("the log"));
}

TEST(StartUp, ACommandLineToolKeepsItsOwnArgumentsAndGetsItsTopicDirectory) {
  const TempDir dir;
  std::string words[] = {"tool", "-ZUMHOME", InstallationPath(), "-TopicSet", dir / "topics", "mine"};
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  const TestSession session(false, [&](ZumSessionNewArgs& args) {
    args.installation = ZUM_COMMAND_LINE_MODE;
    args.argument_count = static_cast<std::int16_t>(argv.size());
    args.arguments = argv.data();
  });
  ASSERT_EQ(session.start_status(), ZUM_OK) << session.complaints();
  EXPECT_STREQ(argv[1], "mine");
  EXPECT_EQ(argv[2], nullptr);
  EXPECT_TRUE(session.reported("E3-0317"));
  EXPECT_TRUE(dir.has("topics"));
  EXPECT_NE(session.gsv()->root->topic_set, nullptr);
}

TEST(StartUp, AFailedStartSaysWhyAndLeavesNothing) {
  const TempDir dir;
  static const ZumDriverEntry kUnknown[] = {{"Other", {nullptr}}, {}};
  static const ZumDriverTable kUtilities = {"UtlFncs", nullptr, kUnknown};
  static const ZumDriverTable* const kTables[] = {nullptr, &kUtilities};
  const std::pair<TestSession::Adjust, ZumStatus> cases[] = {
      {[&](auto& args) { args.installation = dir.path().c_str(); }, ZUM_ERROR_NO_MESSAGES},
      {[](auto& args) { args.drivers = kTables, args.driver_count = 2; }, ZUM_ERROR},
      {[](auto& args) { args.character_map = "unknown"; }, ZUM_ERROR},
      {[](auto& args) { args.log_file = "/no/such/log"; }, ZUM_ERROR},
      {[](auto& args) { args.preferences = "/no/such/preferences"; }, ZUM_ERROR},
      {[](auto& args) { args.collection = "/no/such/collection"; }, ZUM_ERROR_COLLECTION_UNAVAILABLE},
      {[](auto& args) { args.language_driver = "unknown"; }, ZUM_ERROR},
  };
  for (const bool threads : {false, true}) {
    for (const auto& each : cases) {
      const TestSession session(threads, each.first);
      EXPECT_EQ(session.start_status(), each.second) << "case " << &each - cases << session.complaints();
      EXPECT_EQ(session.get(), nullptr);
    }
  }
}

TEST(StartUp, WithoutAMessageCallbackNoMessageReachesTheApplication) {
  const TempDir dir;
  const TestSession session(true, [](ZumSessionNewArgs& args) { args.message_callback = ZUM_MESSAGES_TO_CONSOLE; });
  ASSERT_EQ(session.start_status(), ZUM_OK);
  auto open = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
  const std::string missing = dir / "missing";
  open.path = missing.c_str();
  ZumCollection collection = nullptr;
  EXPECT_EQ(ZumCollectionOpen(session, &collection, &open), ZUM_ERROR);
  EXPECT_EQ(collection, nullptr);
  EXPECT_TRUE(session.messages().empty());
}

TEST(StartUp, AnyAllocationMayFail) {
  for (const bool threads : {false, true}) {
    FailEach({Operation::kAllocate}, [&](const ScopedFault&) {
      auto args = ZUM_RECORD_INIT(ZumSessionNewArgs);
      args.installation = InstallationPath();
      args.threaded = threads ? ZUM_YES : ZUM_NO;
      ZumSession session = nullptr;
      const ZumStatus status = ZumSessionNew(&session, &args);
      EXPECT_EQ(status == ZUM_OK, session != nullptr);
      ZumSessionFree(session);
    });
  }
}

TEST(StartUp, ALanguageDriverReplacesOnlyWhatItHas) {
  int calls = 0;
  std::int16_t (*const same_length)(void*, const char*, const char*) = [](void* count, const char* a, const char* b) {
    ++*static_cast<int*>(count);
    return static_cast<std::int16_t>(std::strlen(a) - std::strlen(b));
  };
  const ZumDriverEntry entries[] = {
      {"AppData", {&calls}}, {"Stricmp", {.routine = reinterpret_cast<void (*)()>(same_length)}}, {}};
  const ZumDriverTable table = {"lengths", "Lng", entries};
  const ZumDriverTable* const tables[] = {&table};
  const TestSession session(true, [&](ZumSessionNewArgs& args) {
    args.drivers = tables;
    args.driver_count = 1;
    args.language_driver = "lengths";
  });
  ASSERT_EQ(session.start_status(), ZUM_OK) << session.complaints();
  ApiCall(session.get(), [&](GlobalState* gsv, SessionHandle*) {
    EXPECT_EQ(Stricmp(gsv, "cat", "dog"), 0);
    EXPECT_LT(Strcmp(gsv, "cat", "dog"), 0);
    return kOk;
  });
  EXPECT_EQ(calls, 1);
}

class SessionTopics : public TopicSetTest {
 protected:
  void write_generation(const char* file, const std::string& topic) {
    filled(open(file, kNewSystem), "$control: 1\n" + topic + " <Or>\n* \"word\"\n");
    close_all();
  }

  static bool knows(const TestSession& session, const char* topic) {
    return ApiCall(session.get(), [&](GlobalState* instance, SessionHandle*) {
             TopicId id = kNoTopic;
             ZUM_TRY(TopicSetRefresh(instance->root));
             return TopLookup(instance, TopDefaultSet(instance), TopicLookup::kIdOfName, topic, &id);
           }) == ZUM_OK;
  }

  void touch(const char* file) {
    std::filesystem::last_write_time(dir / file,
                                     std::filesystem::last_write_time(dir / file) + std::chrono::milliseconds(1));
  }

  static TestSession::Adjust in(const std::string& directory) {
    return [directory](ZumSessionNewArgs& args) { args.topic_set = directory.c_str(); };
  }
};

TEST_F(SessionTopics, ANewGenerationIsLoadedOnceTheOldOneIsTouched) {
  write_generation("00000001.std", "Old");
  const TestSession session(true, in(dir.path()));
  ASSERT_EQ(session.start_status(), ZUM_OK) << session.complaints();
  EXPECT_TRUE(knows(session, "Old"));

  write_generation("00000002.std", "New");
  EXPECT_FALSE(knows(session, "New"));
  touch("00000001.std");
  EXPECT_TRUE(knows(session, "New"));
  EXPECT_FALSE(knows(session, "Old"));

  dir.write("00000003.std", "damaged");
  touch("00000002.std");
  EXPECT_FALSE(knows(session, "New"));
  EXPECT_EQ(session.gsv()->root->topic_set, nullptr);
  EXPECT_NE(CurrentTopicState(session.gsv())->user_overlay, nullptr) << "queries still need a set";
}

TEST_F(SessionTopics, AnUnfitDirectoryIsReportedAndTheSessionStarts) {
  const std::pair<std::string, const char*> cases[] = {
      {dir.path(), "E3-0058"}, {std::string(246, 'x'), "E3-0058"}, {std::string(247, 'x'), "E3-0326"}};
  for (const auto& [directory, code] : cases) {
    const TestSession session(false, in(directory));
    ASSERT_EQ(session.start_status(), ZUM_OK) << session.complaints();
    EXPECT_TRUE(session.reported(code)) << session.complaints();
    EXPECT_EQ(session.gsv()->root->topic_set, nullptr);
  }
}

}  // namespace
}  // namespace zum::test
