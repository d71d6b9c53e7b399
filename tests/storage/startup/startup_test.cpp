/*
 * Starts and stops whole instances on a private copy of the installation and checks what a start
 * gives back: its status, its messages, the arguments left over and the settings in the instance.
 * The fixture's start() ends the running instance first, so a test can start several in a row and
 * change options, environment or files in between. A callback collects the message codes of the
 * latest start. The destructor compares the open descriptors with those at the beginning.
 */
#include "storage/startup/startup.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "catalogue/catalogue.h"
#include "core/dates/date_state.h"
#include "core/language/language.h"
#include "core/runtime/message.h"
#include "core/runtime/shutdown.h"
#include "messages/general.h"
#include "storage/files/finder.h"
#include "storage/files/locks.h"
#include "storage/options/preferences.h"
#include "storage/paths/temp_names.h"
#include "storage/startup/library_preferences.h"
#include "support/faults.h"
#include "support/temp_dir.h"
#include "support/test_state.h"
#include "text/startup/text_layer.h"
#include "text/word_lists/word_list.h"

namespace zum {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Codes = std::vector<MessageCode>;
using Words = std::vector<std::string>;

// The iterator's own descriptor is counted too, but in both counts, so comparing them still works.
std::ptrdiff_t OpenDescriptors() { return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}); }

// Starts instances from a copy of the installation.
class Startup : public testing::Test {
 protected:
  Startup() {
    std::filesystem::create_directories(home);
    for (const char* name : {"/zum10.mrk", "/zum10.msd", "/zum10.rsd", "/zum10.cmp"})
      std::filesystem::copy(test::InstallationPath() + std::string(name), home);
    options.message_callback = [](GlobalState*, void* out, MessageLevel, MessageCode code, const char*, const char*) {
      static_cast<Codes*>(out)->push_back(code);
    };
  }
  ~Startup() override {
    stop();
    EXPECT_EQ(OpenDescriptors(), descriptors);
  }

  // The words are a copy because argv needs writable strings that live through the call. Stopping
  // comes before clearing, so messages from the old instance's shutdown are not taken for those of
  // the new start.
  StatusCode start(Words words = {}) {
    stop();
    codes.clear();
    std::vector<char*> argv;
    for (std::string& word : words)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    const StatusCode status = UTL_init(&gsv, &argc, argv.data(), &options);
    left.assign(argv.begin(), argv.begin() + argc);
    return status;
  }
  // Sets gsv to null before the shutdown, so that stopping again does not end the same instance
  // twice.
  void stop() { UTL_term(std::exchange(gsv, nullptr), 0); }

  // The first member, so the count is taken before the others can open anything.
  const std::ptrdiff_t descriptors = OpenDescriptors();
  test::TempDir dir;
  // Declared before options, which keeps a pointer into this string.
  const std::string home = dir / "app/common";
  Codes codes;
  InitOptions options = {.debug = Debug::kQuiet,
                         .common_directory = home.c_str(),
                         .strictness = Strictness::kReturnWarning,
                         .message_user_data = &codes,
                         .start_upper_layers = StartTextLayer};
  GlobalState* gsv = nullptr;
  Words left;
};

TEST_F(Startup, EveryCodeOfTheCatalogueReadsBackAsAValidFormat) {
  ASSERT_EQ(start(), kOk);
  // Reads and heap allocations fail from here on, so the texts must come from what the start has
  // already loaded. Messages have to work then, since they report such failures.
  const test::ScopedFault nothing_works({test::Operation::kRead, test::Operation::kHeapBlock}, 1,
                                        test::FaultAction::kFailFromThen);
  for (const catalogue::Group& group : catalogue::Read(ZUM_MESSAGES_DIR)) {
    for (const catalogue::Entry& entry : group.entries) {
      MessageText found;
      EXPECT_EQ(MSG_lookup(gsv, entry.code, MessageTitles::kGroupAndFacility, &found), kOk);
      EXPECT_EQ(found.group_title.data(), group.title);
      EXPECT_EQ(found.text.data(), entry.text);
      std::array<FormatArg::Kind, 9> kinds;
      EXPECT_EQ(FormatArgumentKinds(found.text.data(), kinds), entry.argument_kinds.size()) << entry.printed_code;
    }
  }
  EXPECT_STREQ(MSG_text(gsv, static_cast<MessageCode>(0x803F)), "Message E0-0063 Missing");
}

TEST_F(Startup, AMovedInstallationIsFoundByEachRoute) {
  const auto expect_found = [&](const Words& words) {
    ASSERT_EQ(start(words), kOk);
    EXPECT_TRUE(std::filesystem::equivalent(IO_get_install_path(gsv), home));
  };
  expect_found({});
  // With no directory given the next start finds no database, which shows that the later successes
  // are due to the routes they try.
  options.common_directory = nullptr;
  EXPECT_EQ(start(), kNoMessageDatabase);
  expect_found({"prog", "-common", home});
  // Here "-v" names the directory above common. The program below lies in app/bin, and common is
  // found beside bin.
  expect_found({"prog", "-v", dir / "app"});
  const std::string program = dir.write("app/bin/prog", "");
  expect_found({program});

  setenv("ZUM10ZUMHOME", home.c_str(), 1);
  expect_found({});
  // Removed at once, or it would answer for the routes that follow.
  unsetenv("ZUM10ZUMHOME");

  // Copied into a string, since setenv may change the text that getenv points to.
  const std::string path = std::getenv("PATH");
  setenv("PATH", ("/nowhere:" + dir / "app/bin").c_str(), 1);
  expect_found({});
  setenv("PATH", path.c_str(), 1);

  options.start_directory = home.c_str();
  expect_found({});
}

TEST_F(Startup, StrictnessDecidesWhatBecomesOfAWarning) {
  std::filesystem::remove(home + "/zum10.rsd");
  options.debug = {};
  options.charmap_name = "none";
  // There are two faults, and the status names the missing database. It is a warning here, so the
  // instance runs all the same.
  EXPECT_EQ(start(), kNoMessageDatabase);
  EXPECT_EQ(gsv->state, RunState::kStarted);
  EXPECT_EQ(codes.back(), msg::kStartupWarning);

  options.strictness = Strictness::kSucceed;
  EXPECT_EQ(start(), kOk);
  EXPECT_EQ(codes.back(), msg::kStartupWarning);

  options.strictness = Strictness::kStopAtWarning;
  EXPECT_EQ(start(), kNoMessageDatabase);
  EXPECT_EQ(gsv, nullptr);
  // The exact list shows that the start ends at the database and does not get as far as the
  // character map.
  EXPECT_THAT(codes, ElementsAre(msg::kBanner, msg::kMessageDatabaseFailed, msg::kFatalExit, msg::kProgramDone));
}

TEST_F(Startup, EachFaultHasItsResult) {
  // Results of kFailed leave no instance, while the others are warnings with one running. Giving
  // 20 for "-_max_files" and 2 for "-maxfiles" fails, whereas 2 and 20 work in a later test.
  const std::tuple<Words, StatusCode, MessageCode> cases[] = {
      {{"p", "-common", "a", "-zumhome", "b"}, kFailed, msg::kBadCommandArguments},
      {{"p", "-l"}, kFailed, msg::kBadCommandArguments},
      {{"p", "-_max_files", "20", "-maxfiles", "2"}, kFailed, msg::kIoStartFailed},
      {{"p", "-_pref"}, kFailed, msg::kBadPreferenceArguments},
      {{"p", "-c", "none"}, kBadCharacterMap, msg::kStartupWarning},
      {{"p", "-datefmt", "none"}, kBadPreferences, msg::kStartupWarning},
      {{"p", "-data_path", "/nowhere"}, kBadPreferences, msg::kStartupWarning},
  };
  for (const auto& [words, result, last_code] : cases) {
    EXPECT_EQ(start(words), result) << words[1];
    EXPECT_EQ(gsv == nullptr, result == kFailed);
    EXPECT_EQ(codes.back(), last_code) << words[1];
  }

  // The bad language file stays until the end of the test, yet a fault in the database is what the
  // later starts return.
  dir.write("app/common/zum10.lng", "nonsense");
  EXPECT_EQ(start(), kBadLanguageFiles);
  std::string database = dir.read("app/common/zum10.rsd");
  // One character of the version is changed and the length kept, so the file can still be read as
  // a database. Cut in half further down, it no longer can.
  database.replace(database.find(kLibraryVersion), 1, "0");
  dir.write("app/common/zum10.rsd", database);
  EXPECT_EQ(start(), kWrongMessageDatabase);
  dir.write("app/common/zum10.rsd", database.substr(0, database.size() / 2));
  EXPECT_EQ(start(), kNoMessageDatabase);
}

TEST_F(Startup, OptionsWinOverTheRecordAndLeaveTheOtherArguments) {
  options.language.name = "norsk";
  options.charmap_name = "none";
  options.date_input_order = "YMD";
  options.date_export_format = "$yyyy";
  // The clashes have known winners: deutsch over norsk, DMY over YMD, and 8859 over the none of
  // both the options record and "-_pref".
  ASSERT_EQ(start({"bin/prog",
                   "-l",
                   "deutsch",
                   "-other",
                   "1",
                   "-c",
                   "8859",
                   "-_d",
                   "9",
                   "-_max_files",
                   "2",
                   "-maxfiles",
                   "20",
                   "-datefmt",
                   "DMY",
                   "-_pref",
                   "_gmtoff: 90",
                   "-_pref",
                   "charmap: none",
                   "/tmp_dir=" + home,
                   "file"}),
            kOk);
  EXPECT_THAT(left, ElementsAre("bin/prog", "-other", "1", "file"));
  EXPECT_THAT(codes, IsEmpty());
  EXPECT_STREQ(gsv->program_name, "prog");
  EXPECT_STREQ(gsv->language.name, "deutsch");
  EXPECT_STREQ(STR_charmap_name(gsv), "8859");
  EXPECT_EQ(gsv->debug.bits(), 9);
  EXPECT_EQ(gsv->dates->input_order, DateOrder::kDmy);
  EXPECT_EQ(gsv->dates->utc_offset, 90);
  EXPECT_STREQ(PREF_first_arg(gsv, "date_export"), "$yyyy");
  EXPECT_EQ(IO_get_tmpdir(gsv), home + "/");

  // Without "-c" to win over it, the name none would give a warning.
  options.charmap_name = nullptr;
  ASSERT_EQ(start(), kOk);
  EXPECT_EQ(gsv->dates->input_order, DateOrder::kYmd);

  options.skip_preferences = true;
  // With preferences skipped, "-datefmt" is an unknown word like others: it is left in place, and
  // its bad value gives no warning.
  ASSERT_EQ(start({"prog", "-datefmt", "none"}), kOk);
  EXPECT_THAT(left, ElementsAre("prog", "-datefmt", "none"));
}

TEST_F(Startup, ALongDataPathGivenAsARecordIsTakenWhole) {
  const std::string deep = dir / ("app/" + std::string(150, 'd'));
  std::filesystem::create_directories(deep);
  ASSERT_EQ(start({"prog", "-_pref", "data_path: " + deep}), kOk) << testing::PrintToString(codes);
  EXPECT_EQ(IO_get_data_path(gsv)->directory, deep + "/");
}

TEST_F(Startup, APreferencesFileIsAppliedOnce) {
  ASSERT_EQ(start(), kOk);
  // A relative data_path counts from the directory of the preferences file, so common beside
  // app/prefs is home.
  const std::string file = dir.write("app/prefs", "$control: 1\ndata_path: common\n_free_files: 3\n_max_allocs: 999\n");
  ASSERT_EQ(PREF_load(gsv, file.c_str()), kOk);
  ASSERT_EQ(UTL_apply_prefs(gsv), kOk);
  EXPECT_EQ(IO_get_data_path(gsv)->directory, home + "/");
  EXPECT_EQ(gsv->memory.max_allocs, 999);
  // Reads the 3 and leaves 0, so applying the same preference a second time would show as 3 again.
  EXPECT_EQ(std::exchange(gsv->files_to_free, 0), 3);
  ASSERT_EQ(UTL_apply_prefs(gsv), kOk);
  EXPECT_EQ(gsv->files_to_free, 0);
}

TEST_F(Startup, TheInstalledLanguageFileStems) {
  // The rule turns the ending ix into ex. The stem comes in capitals, so matrix gives MATREX, with
  // a length of 6.
  dir.write("app/common/zum10.lng",
            "$control: 1\nlanguage:\n{\ndecimal: \",\"\nstemtable:\n{\nmap: ix ex \"\"\n}\n}\n");
  ASSERT_EQ(start(), kOk);
  std::array<char, 16> stem;
  EXPECT_EQ(STR_stem(gsv, stem.data(), "matrix", stem.size()), 6);
  EXPECT_STREQ(stem.data(), "MATREX");
  EXPECT_EQ(gsv->language.decimal, ',');
}

TEST_F(Startup, ShutdownReleasesTheLocksThatAreStillHeld) {
  const std::string lock = dir.write("lock", "");
  ASSERT_EQ(start(), kOk);
  ASSERT_EQ(IO_lock(gsv, lock.c_str(), 0), kOk);
  // This shuts the first instance down while it still holds the lock. Had the shutdown not
  // released it, the IO_lock below would fail.
  ASSERT_EQ(start(), kOk);
  EXPECT_EQ(IO_lock(gsv, lock.c_str(), 0), kOk);
}

// Leaked memory is the sanitizer's to find, leaked descriptors the fixture's.
TEST_F(Startup, LackOfMemoryIsReportedAndLeavesNothingBehind) {
  const int failures = test::FailEach(test::kAllocations, [&](const test::ScopedFault&) {
    // Set again in every round and compared after the start, when the flag and the scheduler must
    // agree.
    options.multithread = true;
    options.date_input_order = "DMY";
    const StatusCode status = start({"prog", "-c", "8859", "-data_path", home});
    // Errors lie below kOk and leave no instance; warnings lie above it and leave one.
    EXPECT_EQ(gsv == nullptr, status < kOk);
    EXPECT_TRUE(status == kOk || !codes.empty());
    EXPECT_TRUE(gsv == nullptr || options.multithread == (gsv->scheduler != nullptr));
    stop();
  });
  EXPECT_GT(failures, 100);
}

TEST(StartupDefaults, NeedNoOptionsNoArgumentsAndNoInstallation) {
  GlobalState* gsv = nullptr;
  testing::internal::CaptureStdout();
  ASSERT_EQ(UTL_init(&gsv, nullptr, nullptr, nullptr), kOk);
  EXPECT_STREQ(gsv->language.name, "english");
  EXPECT_FALSE(gsv->multithread);
  UTL_term(gsv, 0);
  // There is no argv to take a program name from, so the output begins with the dash. It is
  // fetched after UTL_term, so it includes what the shutdown prints.
  EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::StartsWith(std::string(" - ") + kLibraryVersion));
}

// The installation ships the stop list compiled, so that an instance need not compile it when it starts; the compiled
// form is taken only when it is not older than the words, and must hold the same words.
TEST_F(Startup, TheInstalledStopListIsCompiledWithTheSameWords) {
  ASSERT_EQ(start(), kOk);
  const std::string words = test::InstallationPath() + std::string("/zum10.stp");
  const std::string compiled = test::InstallationPath() + std::string("/zum10.stc");
  EXPECT_GE(std::filesystem::last_write_time(compiled), std::filesystem::last_write_time(words));
  ScopedWordLex read(gsv);
  ScopedWordLex loaded(gsv);
  ASSERT_EQ(read.create(WordCase::kFolded), kOk);
  ASSERT_EQ(loaded.create(WordCase::kFolded), kOk);
  ASSERT_EQ(WORDLEX_read(gsv, read.get(), words.c_str()), kOk);
  ASSERT_EQ(WORDLEX_load(gsv, loaded.get(), compiled.c_str()), kOk);

  std::vector<std::string> probes = {"searching", "zum", "thee", "a1", ""};
  std::ifstream in(words);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') probes.insert(probes.end(), {line, line + "s", line.substr(1)});
  }
  // A list that cannot be opened gives no lines, and the five fixed probes alone could agree
  // without proving much.
  ASSERT_GT(probes.size(), 100U);
  for (const std::string& word : probes)
    EXPECT_EQ(WORDLEX_match(gsv, loaded.get(), word), WORDLEX_match(gsv, read.get(), word)) << word;
}

}  // namespace
}  // namespace zum
