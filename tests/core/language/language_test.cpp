/*
 * Checks the tables and routines behind comparison, case and stemming, first for the built-in
 * languages and then with single slots, files and stemmers replaced. Selecting a name or loading
 * files changes the language in the global state, while a record opened for a task counts only as
 * long as the task's locals point to it. The fake services replace the installation, so a path
 * here is just the file name asked for.
 */
#include "core/language/language.h"

#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/base/characters.h"
#include "core/base/task_locals.h"
#include "core/drivers/driver.h"
#include "core/language/builtin_languages.h"
#include "core/runtime/services.h"
#include "core/strings/strings.h"
#include "messages/drivers.h"
#include "storage/files/finder.h"
#include "support/test_state.h"

namespace zum {
namespace {

// An installation in which every file but "absent" exists. A language file's name is that of its stemmer.
constexpr FileServices kFiles = {.find_installed = [](GlobalState*, const char* name, std::string* path) {
  *path = name;
  return *path != "absent";
}};

constexpr TextServices kReaders = {
    .read_charmaps = [](GlobalState*, const char*, CharacterMapTables**) { return kOk; },
    .read_language =
        [](GlobalState*, const char* path, LanguageTables* tables, LngRecord* record) {
          // A letter underscore and a decimal comma show later whether the file's tables were
          // taken over.
          tables->ctype['_'] = kClassLower;
          record->decimal = ',';
          if (std::string_view(path) == "rules") {
            // The cast pointer merely marks that rules exist; stem_by_rules below never looks at
            // it.
            record->stem_rules = reinterpret_cast<StemTable*>(tables);
          } else {
            record->stemmer_specification = std::string_view(path) == "lng" ? "lng" : "unknown";
          }
          return kOk;
        },
    .free_language = [](GlobalState*, LngRecord*) {},
    .stem_by_rules = [](GlobalState* gsv, const StemTable*, char* out, const char*,
                        std::size_t size) { return STR_copy(gsv, out, "RULED", size); },
};

// Points the stem into the word itself, without a copy, and returns nonzero to refuse a word that
// starts with '!'.
std::int16_t DropFirstLetter(void*, const char* word, const char** stem) {
  *stem = word + 1;
  return *word == '!' ? 1 : 0;
}

class Language : public testing::Test {
 protected:
  void select(const char* name) { ASSERT_EQ(STR_set_language(gsv, {.name = name}), kOk); }
  std::string stem(const char* word) {
    char out[16];
    return std::string(out, STR_stem(gsv, out, word, sizeof out));
  }

  test::TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(Language, EveryBuiltinLanguageHasConsistentTables) {
  for (const LngRecord& language : BuiltinLanguages()) {
    select(language.name);
    SCOPED_TRACE(language.name);
    const bool ascii = std::string_view(language.name) == "7bit";
    // With 256 different weights, no two bytes tie.
    EXPECT_EQ(std::set<int>(language.SortTable, language.SortTable + 256).size(), 256U);
    EXPECT_EQ(std::count(language.CtypeTable, language.CtypeTable + 256, kClassUpper), ascii ? 26 : 56);
    EXPECT_EQ(std::count(language.CtypeTable, language.CtypeTable + 256, kClassLower), ascii ? 26 : 58);
    if (ascii) continue;
    // The weights fit together: 56 + 58 letters fill 34 to 147, the control characters 1 to 31
    // take 148 to 178, and '[' follows at 179.
    for (const auto& [c, weight] :
         {std::pair{0, 0}, {' ', 1}, {'@', 33}, {'A', 34}, {1, 148}, {'[', 179}, {127, 189}}) {
      EXPECT_EQ(SortWeight(gsv, c), weight);
    }
    for (int c = 0; c < 256; ++c) {
      if (!IsUpper(gsv, c)) continue;
      EXPECT_EQ(ByteOf(ToUpper(gsv, ToLower(gsv, c))), c);
      // A small letter comes right after its own capital, with no other byte between them.
      EXPECT_EQ(SortWeight(gsv, ToLower(gsv, c)), SortWeight(gsv, c) + 1);
    }
  }
}

TEST_F(Language, WordsSortAsTheirLanguageHasIt) {
  // In code page 850: 8E Ä, B5 Á, 8F Å, 92 Æ, E1 ß.
  const std::pair<const char*, std::vector<const char*>> orders[] = {
      {"ENGLISH", {"", "AB", "Ab", "ab", "ABC", "\xB5", "sz", "\xE1", "t", "zz", "\x8F", "\x8E", "\x92", "_"}},
      {"deutsch", {"Az", "\x8E", "\xB5", "B"}},
      {"norsk", {"Z", "\x92", "\x8F", "\x8E"}},
      {"sv8859", {"Z", "\xE5", "\xC4"}}};
  // The lists ascend, and neighbours are compared both ways round. Case decides only between words
  // of the same letters, so "ab" still precedes "ABC". Ä follows "Az" in German but comes after Å
  // in Norwegian.
  for (const auto& [name, words] : orders) {
    select(name);
    for (std::size_t i = 1; i < words.size(); ++i) {
      EXPECT_LT(Strcmp(gsv, words[i - 1], words[i]), 0) << name << i;
      EXPECT_GT(Strcmp(gsv, words[i], words[i - 1]), 0) << name << i;
    }
  }
  // sv8859 is still selected, so E5 and C5 are å and Å of ISO 8859-1.
  EXPECT_EQ(Stricmp(gsv, "\xE5g", "\xC5G"), 0);
  EXPECT_EQ(Strnicmp(gsv, "abX", "ABY", 2), 0);
  EXPECT_GT(Strncmp(gsv, "abX", "ABY", 2), 0);
}

TEST_F(Language, AnUnknownNameIsPlainAsciiAndSlotsCanBeOverridden) {
  select(std::string(40, 'k').c_str());
  EXPECT_EQ(gsv->language.name, std::string(31, 'k'));
  // The fallback does not stem: it raises the ASCII letters and leaves byte 84 alone.
  EXPECT_EQ(stem("walking\x84"), "WALKING\x84");

  select("english");
  // Without a name only the given slot changes, so English stemming stays in force.
  ASSERT_EQ(STR_set_language(gsv, {.Stricmp = [](GlobalState*, const char*, const char*) { return 42; }}), kOk);
  EXPECT_EQ(Stricmp(gsv, "a", "a"), 42);
  EXPECT_EQ(stem("walking"), "WALK");
}

TEST_F(Language, FilesReplaceTablesAndStemmerAndATaskMayHaveItsOwn) {
  ASSERT_EQ(IO_find_init(gsv), kOk);  // Forgets the installation, whose files start-up has read.
  ASSERT_EQ(STR_load_language_files(gsv), kOk);
  EXPECT_EQ(gsv->language.decimal, '.');

  gsv->file_services = &kFiles;
  gsv->text_services = &kReaders;
  // No stemmer called "lng" is registered yet. The failed load must leave the old tables whole, so
  // the underscore is still no letter.
  EXPECT_EQ(STR_load_language_files(gsv), kFailed);
  EXPECT_TRUE(state.reported(msg::kDriverNotFound));
  EXPECT_FALSE(IsAlpha(gsv, '_'));

  const DriverEntry entries[] = {{"STEM", DropFirstLetter}};
  ASSERT_EQ(DRVR_register_table(gsv, {"lng", "STEMMER", entries}), kOk);
  ASSERT_EQ(STR_load_language_files(gsv), kOk);
  EXPECT_TRUE(IsAlpha(gsv, '_') && IsAlpha(gsv, 'a'));
  EXPECT_EQ(gsv->language.decimal, ',');
  EXPECT_EQ(stem("word"), "ord");
  // A word the stemmer refuses comes back as it was, without folding.
  EXPECT_EQ(stem("!word"), "!word");

  // Counted before the two failing opens, so that they too must give back what they allocated.
  const std::size_t blocks = state.blocks_in_use();
  LngRecord* own = nullptr;
  EXPECT_EQ(STR_language_open(gsv, "absent", &own), kLanguageNotFound);
  EXPECT_EQ(STR_language_open(gsv, "broken", &own), kFailed);
  ASSERT_EQ(STR_language_open(gsv, "rules", &own), kOk);
  gsv->locals->language = own;
  EXPECT_EQ(stem("word"), "RULED");
  // The record is detached before it is closed, or the task would keep a pointer to a closed one.
  gsv->locals->language = nullptr;
  STR_language_close(gsv, own);
  EXPECT_EQ(state.blocks_in_use(), blocks);
}

}  // namespace
}  // namespace zum
