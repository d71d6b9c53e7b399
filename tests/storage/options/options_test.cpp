/*
 * Checks how settings get from argument vectors, environment variables and files into an instance,
 * and how changed ones are written back. The fixture owns a temporary directory and an instance,
 * and its helpers turn a parse into one string or load a file named prefs. Records that were read
 * reach the registered keywords at the next PREF_register, so loading comes before registering.
 * The save tests compare whole files, since other lines must stay as they are.
 */
#include <cstdlib>
#include <filesystem>
#include <regex>

#include <gmock/gmock.h>

#include "core/language/expand.h"
#include "core/runtime/console.h"
#include "messages/configuration.h"
#include "storage/config/cdb.h"
#include "storage/options/arguments.h"
#include "storage/options/option_entries.h"
#include "storage/options/preferences.h"
#include "storage/streams/output.h"
#include "support/faults.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum {
namespace {

using ::testing::ElementsAre;

// An argument vector that starts with a program name.
class Words {
 public:
  // The pointers lead into the strings, so the program name goes in before they are taken and
  // words_ must not change afterwards. No null pointer closes the vector; the count alone gives
  // its end.
  explicit Words(std::vector<std::string> words) : words_(std::move(words)) {
    words_.insert(words_.begin(), "program");
    for (std::string& word : words_)
      pointers_.push_back(word.data());
    count_ = static_cast<int>(words_.size());
  }
  int* argc() { return &count_; }
  char** argv() { return pointers_.data(); }
  std::string rest() const {
    std::string rest;
    for (int i = 1; i < count_; ++i)
      rest.append(" ").append(pointers_[static_cast<std::size_t>(i)]);
    return rest;
  }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
  int count_;
};

// Sets an environment variable for a scope. The destructor removes it and does not bring back an
// earlier value. The name must outlive the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedVariable() { unsetenv(name_); }

 private:
  const char* name_;
};

// The array of values in parse runs parallel to this table. A name's underscore belongs to its
// letter too: "-_d 5" is taken, "-d 5" is left.
constexpr ArgOption kOptions[] = {
    {'l', "language", ArgType::kText},
    {'d', "_DEBUG", ArgType::kInt},
    {kNoLetter, "html", ArgType::kSwitch},
    {kNoLetter, "config", ArgType::kFileName},
};

constexpr CdbKeyword kKeys[] = {
    CdbKey("datefmt", 1, kCdbString).option('f'),
    CdbKey("nice", 2, kCdbInt.or_else("3")).defaulted().option(),
    CdbKey("pair", 3, kCdbInt, kCdbInt).at_least(0).repeatable(),
    CdbKey("user", 4, kCdbString),
};

class Options : public ::testing::Test {
 protected:
  // The options that were given, then ';' and the words that are left.
  std::string parse(const std::vector<std::string>& list) {
    Words words(list);
    std::array<ArgValue, std::size(kOptions)> values;
    // ArgValuesFree is not reached here, so a failed parse must free its texts itself; the block
    // count in the first test checks that.
    if (ARG_parse(gsv, words.argc(), words.argv(), kOptions, values) != kOk) return "failed";
    std::string given;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const auto& [is_given, number, text] = values[i];
      // A value without a text is printed as its number, so a given switch reads html=0.
      if (is_given) given += kOptions[i].name + ("=" + (text != nullptr ? text : std::to_string(number))) + " ";
    }
    ArgValuesFree(gsv, kOptions, values);
    return given + ";" + words.rest();
  }

  void load(const std::string& text) {
    ASSERT_EQ(PREF_load(gsv, dir.write("prefs", text).c_str()), kOk);
    ASSERT_EQ(PREF_register(gsv, kKeys), kOk);
  }
  // The preferences file, with '@' for each stamp.
  std::string saved() const { return std::regex_replace(dir.read("prefs"), std::regex("\t# .*\\(.+\\)\n"), "@\n"); }

  test::TempDir dir;
  test::TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(Options, TakeTheirWordsOutOfTheVector) {
  // Names and letters match in either case. A dash option takes its value from the next word, a
  // slash option from behind the equals sign. Words that do not fit, such as "/language=" and
  // "/htmlx", stay in place. A repeated option fails the parse, and so does "-l" with another
  // option where its value belongs.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-L", "german", "-_d", "5", "file", "-html"}, "language=german _DEBUG=5 ; file -html"},
      {{"/LANGUAGE=x", "-_debug", "0x10", "/html"}, "language=x _DEBUG=16 html=0 ;"},
      {{"-d", "5", "-", "-_", "-_l", "/language=", "/htmlx", "-html"}, "html=0 ; -d 5 - -_ -_l /language= /htmlx"},
      {{"-config", "a\\b/./c"}, "config=a/b/c ;"},
      {{"-config", "a", "/config=b"}, "failed"},
      {{"-l"}, "failed"},
      {{"-l", "-html"}, "failed"},
  };
  const std::size_t blocks = state.blocks_in_use();
  for (const auto& [words, outcome] : cases)
    EXPECT_EQ(parse(words), outcome);
  EXPECT_EQ(state.blocks_in_use(), blocks);

  // The variable's name is ZUM10 followed by the option's name with its underscore. It stands in
  // for an option that is missing and loses to one that is given.
  const ScopedVariable debug("ZUM10_DEBUG", "9");
  const ScopedVariable language("ZUM10LANGUAGE", "loses");
  EXPECT_EQ(parse({"-l", "wins"}), "language=wins _DEBUG=9 ;");
}

TEST_F(Options, ExplainThemselves) {
  OutputStream* stream = nullptr;
  ASSERT_EQ(OSTR_open_file(gsv, (dir / "out").c_str(), {}, &stream), kOk);
  IO_set_stream(gsv, Display::kOutput, stream);
  EXPECT_EQ(parse({"-_?", "/?"}), "; -_? /?");
  ASSERT_EQ(OSTR_flush(gsv, stream), kOk);
  // Each question is answered in its own style, and the slash list leaves out _DEBUG and the
  // letters.
  EXPECT_EQ(dir.read("out"), R"(Args:
  -LANGUAGE <str>         (-l)
  -_DEBUG <int>          (-_d)
  -HTML
  -CONFIG <fname>
Args:
  /LANGUAGE=<str>
  /HTML
  /CONFIG=<fname>
)");
}

TEST_F(Options, BecomePreferences) {
  ASSERT_EQ(PREF_register(gsv, kKeys), kOk);
  EXPECT_EQ(PREF_get(gsv, "nice").number, 3);
  EXPECT_EQ(PREF_find_set(gsv, "nice"), nullptr);

  // CDB_cmdline leaves "-_pref" for CDB_cmdline_records. A record is split at its first colon and
  // the blanks behind it are dropped, so user keeps the colon in c:/me. "bare" becomes a record
  // without a value.
  Words words({"-f", "DMY", "-nice", "7", "-_pref", "user:  c:/me", "/_pref=bare", "file"});
  ASSERT_EQ(CDB_cmdline(gsv, PREF_cdb(gsv), words.argc(), words.argv(), kKeys), kOk);
  ASSERT_EQ(CDB_cmdline_records(gsv, PREF_cdb(gsv), words.argc(), words.argv(), "_pref"), kOk);
  EXPECT_EQ(words.rest(), " file");
  EXPECT_EQ(PREF_find(gsv, "user"), nullptr);
  ASSERT_EQ(PREF_register(gsv, kKeys), kOk);

  EXPECT_STREQ(PREF_get_id(gsv, 1).text, "DMY");
  EXPECT_EQ(PREF_get(gsv, "nice").number, 7);
  EXPECT_STREQ(PREF_get(gsv, "user").text, "c:/me");
  EXPECT_EQ(PREF_find(gsv, "user")->origin, CDB_ORIGIN_CMDLINE);
  EXPECT_NE(PREF_find(gsv, "bare"), nullptr);
  EXPECT_FALSE(PREF_get(gsv, "bare"));

  for (const std::string& bad : {std::string("-_pref"), std::string("/_pref=")}) {
    Words one({bad});
    EXPECT_EQ(CDB_cmdline_records(gsv, PREF_cdb(gsv), one.argc(), one.argv(), "_pref"), kFailed) << bad;
  }
  const std::string long_value(300, 'a');
  Words long_record({"/_pref=long: " + long_value});
  ASSERT_EQ(CDB_cmdline_records(gsv, PREF_cdb(gsv), long_record.argc(), long_record.argv(), "_pref"), kOk);
  const CdbEntry* added = PREF_cdb(gsv)->nested;
  EXPECT_STREQ(added->name, "long");
  ASSERT_EQ(added->value_count, 1);
  EXPECT_STREQ(added->values[0].text, long_value.c_str());
}

TEST_F(Options, FallBackOnTheirOwnVariables) {
  const ScopedVariable variable("ZUM_TEST_QUIET", "anything");
  // The variable is looked up in capitals. Its own text does not matter: being set, it stores the
  // 19 under nice. The second spec finds neither argument nor variable and adds no entry.
  const ArgSpec specs[] = {{"quiet", kNoLetter, "zum_test_quiet", "nice", true, "19"}, {"x", 'x', "unset", "user"}};
  Words words({});
  ASSERT_EQ(CDB_from_args(gsv, PREF_cdb(gsv), words.argc(), words.argv(), specs), kOk);
  ASSERT_EQ(PREF_register(gsv, kKeys), kOk);
  EXPECT_EQ(PREF_get(gsv, "nice").number, 19);
  EXPECT_EQ(PREF_find(gsv, "nice")->origin, CDB_ORIGIN_ENV);
  EXPECT_EQ(CDB_count(PREF_cdb(gsv)), 1);
}

using Preferences = Options;

TEST_F(Preferences, AreAppliedOnceAndSeenByTemplates) {
  EXPECT_EQ(PREF_load(gsv, ""), kFailed);
  EXPECT_STREQ(PREF_file_name(gsv), "defaults");
  load("$control: 1\ndatefmt: MDY\npair: 1 2\npair: 3 4\n");
  // Taking a setting clears its mark, so a change is applied once. Being dirty is a separate mark:
  // loading does not set it, and taking does not clear it.
  EXPECT_TRUE(PREF_take_set(gsv, "datefmt"));
  EXPECT_FALSE(PREF_take_set(gsv, "datefmt"));
  EXPECT_FALSE(PREF_any_dirty(gsv));

  ASSERT_EQ(PREF_set(gsv, "DATEFMT", "YMD"), kOk);
  EXPECT_TRUE(PREF_take_set(gsv, "datefmt"));
  EXPECT_TRUE(PREF_any_dirty(gsv));
  char text[16];
  EXPECT_EQ(UTL_expand(gsv, "<$datefmt>", text, sizeof text), kOk);
  EXPECT_STREQ(text, "<YMD>");

  ASSERT_EQ(PREF_store_arg(gsv, "pair", 2, 2, 20), kOk);
  EXPECT_EQ(PREF_store_arg(gsv, "pair", 3, 3, 30), kFailed);
  std::vector<int> numbers;
  for (const PrefNode* node = PREF_list(gsv, "pair", 40); node != nullptr; node = node->next) {
    numbers.insert(numbers.end(), {node->entry->number(1), node->entry->number(2)});
  }
  EXPECT_THAT(numbers, ElementsAre(1, 20, 3, 4));
}

TEST_F(Preferences, HaveRoomForEightTables) {
  PREF_term(gsv);  // Start-up has taken a slot.
  ASSERT_EQ(PREF_init(gsv), kOk);
  // The nine tables have equal contents, so their addresses must tell them apart. Going round the
  // first eight twice shows that a table registered again needs no second slot.
  static constexpr CdbKeyword kTables[9][1] = {};
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(PREF_register(gsv, kTables[i % 8]), kOk);
  EXPECT_EQ(PREF_register(gsv, kTables[8]), kFailed);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kPreferenceTablesFull));
}

TEST_F(Preferences, SavingChangesOnlyTheirOwnLines) {
  load("$control: 1\r\n# Mine.  \ndatefmt: 'M\\\nDY'\nother: 1\nnice: 1\n  $$\nnotes");
  EXPECT_EQ(PREF_save(gsv, PrefSave::kIfUntouched), kFailed);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kPreferencesUnchanged));

  ASSERT_EQ(PREF_set(gsv, "datefmt", "YMD"), kOk);
  ASSERT_EQ(PREF_set(gsv, "user", "me"), kOk);
  ASSERT_EQ(PREF_set(gsv, "unregistered", "x"), kOk);
  ASSERT_EQ(PREF_save(gsv, PrefSave::kIfUntouched), kOk);
  // datefmt shrinks from two lines to one in its old place. The new user goes in before the $$
  // line, and the unregistered preference is not written.
  EXPECT_EQ(saved(), "$control: 1\r\n# Mine.  \ndatefmt: \"YMD\"@\nother: 1\nnice: 1\nuser: \"me\"@\n  $$\nnotes");

  ASSERT_EQ(PREF_store(gsv, "nice", 2), kOk);
  ASSERT_EQ(PREF_set(gsv, "user", "you"), kOk);
  ASSERT_EQ(PREF_save(gsv, PrefSave::kIfUntouched), kOk);
  // The first save moved lines, so the second must know their new places. It must also not take
  // the instance's own write for a foreign change.
  EXPECT_EQ(saved(), "$control: 1\r\n# Mine.  \ndatefmt: \"YMD\"@\nother: 1\nnice: 2@\nuser: \"you\"@\n  $$\nnotes");
}

TEST_F(Preferences, NeverOverwriteTheLineOfSomethingElse) {
  ASSERT_EQ(PREF_load(gsv, dir.write("site", "$control: 1\nuser: site\n").c_str()), kOk);
  load("$control: 1\n# Two.\ndatefmt: MDY\n");
  ASSERT_EQ(PREF_set(gsv, "user", "me"), kOk);
  ASSERT_EQ(PREF_set(gsv, "datefmt", "YMD"), kOk);

  const std::string edited = "$control: 1\n# Two.\nother: 1\ndatefmt: MDY\n# End.";
  const std::string path = dir.write("prefs", edited);
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(10));
  EXPECT_EQ(PREF_save(gsv, PrefSave::kIfUntouched), kPrefFileTouched);
  EXPECT_EQ(saved(), edited);
  ASSERT_EQ(PREF_save(gsv, PrefSave::kForce), kOk);
  // Neither record has a line of its own any more, so both go to the end and the old datefmt line
  // stays.
  EXPECT_EQ(saved(), edited + "\nuser: \"me\"@\ndatefmt: \"YMD\"@\n");
}

TEST_F(Preferences, AFailedSaveIsReportedAndKeepsTheOldFile) {
  using enum test::Operation;
  const std::string old_text = "$control: 1\nuser: old\n";
  load(old_text);
  ASSERT_EQ(PREF_set(gsv, "user", "new"), kOk);

  const int failures = test::FailEach({kRead, kWrite, kFlush, kRename}, [&](const test::ScopedFault&) {
    // The body runs many times, so each round puts back the file and drops old messages. The save
    // is forced because this write can change the file's time.
    dir.write("prefs", old_text);
    state.clear_messages();
    const bool done = PREF_save(gsv, PrefSave::kForce) == kOk;
    EXPECT_EQ(saved(), done ? "$control: 1\nuser: \"new\"@\n" : old_text);
    EXPECT_TRUE(done || !state.messages().empty());
    // The preferences file must be alone in the directory; a temporary file left behind would be
    // counted here.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  });
  EXPECT_GE(failures, 3);
}

}  // namespace
}  // namespace zum
