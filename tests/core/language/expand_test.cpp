/*
 * Expands patterns with dollar variables and checks both the text and the status. Values come from
 * the caller's variables, then the caller's lookup, then the preferences, then the environment.
 * The fixture fills the last two with known values, and expand() runs a pattern into a small
 * buffer so that cut results can be seen as well.
 */
#include "core/language/expand.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gmock/gmock.h>

#include "core/runtime/heap.h"
#include "core/runtime/services.h"
#include "core/strings/strings.h"
#include "messages/general.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum {
namespace {

constexpr ConfigServices kPreferences = {.preference_text = [](GlobalState*, const char* name) -> const char* {
  return std::string_view(name).starts_with("pref") ? "preferred" : nullptr;
}};

using Outcome = std::pair<std::string, int>;

class Expansion : public testing::Test {
 protected:
  Expansion() {
    gsv->config_services = &kPreferences;
    // The name is set in both places, so "preferred" proves that preferences hide the environment.
    setenv("pref_both", "hidden", 1);
    setenv("ZUM_TEST_N", "41", 1);
  }

  Outcome expand(std::string_view pattern, const ExpandSources& sources = {}) {
    // There is room for 31 characters and the terminator. The buffer is read after a failure too,
    // so UTL_expand has to terminate it then as well.
    char out[32];
    const StatusCode status = UTL_expand(gsv, pattern, out, sizeof out, sources);
    return {out, status};
  }

  test::TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(Expansion, EveryFormOfVariableIsReplaced) {
  // An unknown name leaves the whole pattern as it was, even the $pref that could be filled, while
  // a malformed brace keeps only the text before it. Thirty letters leave room for just the "p" of
  // "preferred", which is kFailed and not kUnresolved.
  const std::pair<std::string, Outcome> cases[] = {
      {"plain", {"plain", kOk}},
      {"$$a$$", {"$a$", kOk}},
      {"$pref_both.${ZUM_TEST_N}x", {"preferred.41x", kOk}},
      {"${none:x} ${pref:x}", {"x preferred", kOk}},
      {"${none?a:b}${pref?a:b}${none?a:}", {"ba", kOk}},
      {"${ZUM_TEST_N+1}", {"42", kOk}},
      {"$(<%4s>)ZUM_TEST_N ${(%.1s%%)pref}", {"<  41> p%", kOk}},
      {"a $none-$pref.b", {"a $none-$pref.b", kUnresolved}},
      {"5$", {"5$", kUnresolved}},
      {"a${pref b", {"a", kUnresolved}},
      {"a${pref?b}", {"a", kUnresolved}},
      {std::string(31, 'a'), {std::string(31, 'a'), kOk}},
      {std::string(30, 'a') + "$pref", {std::string(30, 'a') + "p", kFailed}},
      {"$(%99s)pref", {std::string(31, ' '), kFailed}}};
  for (const auto& [pattern, outcome] : cases)
    EXPECT_EQ(expand(pattern), outcome) << pattern;
}

TEST_F(Expansion, AFormatMayTakeOneTextOnly) {
  // One text is passed along with the format: %d would misread it, %s%s and %*s would take
  // arguments that were not passed, and %n would write through the pointer.
  for (const char* pattern : {"$(%d)pref", "$(%s%s)pref", "$(%0t)pref", "$(%*s)pref", "$(%n)pref"}) {
    EXPECT_EQ(expand(pattern).second, kFailed) << pattern;
    EXPECT_THAT(state.take_codes(), testing::ElementsAre(msg::kVariableFormatInvalid));
  }
}

TEST_F(Expansion, TheCallersSourcesComeFirstAndAreDataInACommand) {
  // PREF1 matches $pref1 without regard to case, and pref3 with its null value expands to nothing.
  // No variable is called pref2, so the lookup supplies it.
  ExpandVariable variables[] = {{.name = "PREF1", .value = "a;b"}, {.name = "pref3"}};
  const auto lookup = [&](const char* name, char* out, std::size_t room) {
    return std::string_view(name).starts_with("pref") ? STR_copy(gsv, out, "c d", room) : kFailed;
  };
  ExpandSources sources{.special = "tmp", .variables = variables, .lookup = lookup};
  EXPECT_EQ(expand("$pref1 $pref2 [$pref3] $$", sources), Outcome("a;b c d [] tmp", kOk));

  sources.for_shell = true;
  // A plain value such as 41 stays unquoted. Inside double quotes the value closes them, stands in
  // single quotes and opens them again, hence ""'c d'"".
  EXPECT_EQ(expand("$ZUM_TEST_N $pref1 \"$pref2\"", sources), Outcome("41 'a;b' \"\"'c d'\"\"", kOk));
  EXPECT_EQ(expand("`x $pref1`", sources).second, kFailed);
  EXPECT_TRUE(state.reported(msg::kVariableUnsafeInCommand));
}

TEST_F(Expansion, AGetterIsAskedOnceAndItsFileIsRemoved) {
  test::TempDir dir;
  FileServices files{};
  files.files.unlink = [](GlobalState*, const char* path, int) { return std::remove(path) == 0 ? kOk : kFailed; };
  gsv->file_services = &files;
  // The path is a heap copy that stays with the variable until UTL_expand_release removes the file
  // and frees the block.
  const auto make_file = [](GlobalState* inner, void* folder) {
    return HEAP_strdup(inner, inner->root_heap, static_cast<test::TempDir*>(folder)->write("t", ""));
  };
  ExpandVariable variables[] = {{.name = "file", .get_temporary_file = make_file, .argument = &dir}};

  const std::size_t blocks = state.blocks_in_use();
  EXPECT_EQ(expand("${file?y:n}${file?y:n}", {.variables = variables}), Outcome("yy", kOk));
  EXPECT_TRUE(dir.has("t"));
  UTL_expand_release(gsv, variables);
  EXPECT_FALSE(dir.has("t"));
  EXPECT_EQ(state.blocks_in_use(), blocks);
  // The services are a local of this test, and the fixture's state outlives them.
  gsv->file_services = nullptr;
}

TEST_F(Expansion, EscapedTextExpandsToItself) {
  char escaped[16];
  ASSERT_EQ(UTL_escape_dollars("$pref$$ ${", escaped, sizeof escaped), kOk);
  EXPECT_EQ(expand(escaped), Outcome("$pref$$ ${", kOk));
  // "ab$$" needs five bytes with its terminator, so the pair is left out whole and no lone dollar
  // remains.
  EXPECT_EQ(UTL_escape_dollars("ab$", escaped, 4), kFailed);
  EXPECT_STREQ(escaped, "ab");
}

TEST(TableLookup, GivesTheFirstMatchOrZero) {
  const std::pair<int, int> table[] = {{1, 10}, {2, 20}, {2, 30}};
  // A row matches where the function gives 0; rows two and three both do, and the earlier one
  // wins.
  EXPECT_EQ(UTL_table_lookup(table, [](int key) { return key - 2; }), 20);
  EXPECT_EQ(UTL_table_lookup(table, [](int key) { return key - 5; }), 0);
}

}  // namespace
}  // namespace zum
