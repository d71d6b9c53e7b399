/*
 * Checks the string helpers for copying, tokenising, number and escape parsing, word splitting,
 * name qualifiers and searching. Several tests run a table of inputs through one routine and
 * compare the return value and what it wrote. Texts that a routine cuts up are writable arrays or
 * by-value strings, since the tokens and words are pointers into the text itself.
 */
#include "core/strings/strings.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/general.h"
#include "support/test_state.h"

namespace zum {
namespace {

using Words = std::vector<std::string>;

class Strings : public testing::Test {
 protected:
  // Takes the text by value because UTL_argv cuts it in place. The extra entry leaves room for the
  // closing null pointer, and the words are copied into strings before text goes away.
  Words split(std::string text, std::size_t most) {
    std::vector<char*> words(most + 1);
    const int count = UTL_argv(gsv, text.data(), words);
    EXPECT_EQ(words[count], nullptr);
    return {words.begin(), words.begin() + count};
  }

  test::TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(Strings, CopyIsBoundedAndTerminated) {
  char out[4] = "xyz";
  EXPECT_EQ(STR_copy(gsv, out, "abc", 0), 0);
  EXPECT_STREQ(out, "xyz");
  EXPECT_EQ(STR_copy(gsv, out, "abc", 1), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(STR_copy(gsv, out, "abcdef", sizeof out), 3);
  EXPECT_EQ(STR_copy(gsv, out, out + 1, sizeof out), 2);
  EXPECT_STREQ(out, "bc");
  EXPECT_EQ(STR_copy(gsv, out, static_cast<const char*>(nullptr), sizeof out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(STR_copy(gsv, nullptr, "abc", 4), 0);
}

TEST_F(Strings, TokensAreCutInPlace) {
  char text[] = ",,ab, c,";
  char* cursor = text;
  EXPECT_STREQ(STR_token(gsv, &cursor, ", "), "ab");
  EXPECT_STREQ(STR_token(gsv, &cursor, ", "), "c");
  EXPECT_EQ(STR_token(gsv, &cursor, ", "), nullptr);
  EXPECT_EQ(cursor, text + 8);
}

TEST_F(Strings, IntegersAreDecimalOrHexadecimal) {
  // Parsing ends at the first character that does not fit: XfFg stops at g with 0xFF. 4294967295
  // is 2^32 - 1 and wraps to -1 in 32 bits.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"0x1F", 31}, {"XfFg", 255}, {"-12", -12}, {"\t\n 7a", 7},     {"\r7", 0},
      {"+7", 0},    {"-", 0},      {"-0x1", 0},  {"4294967295", -1}, {"-2147483648", INT32_MIN}};
  for (const auto& [text, value] : cases)
    EXPECT_EQ(STR_atoi(text), value) << text;
}

TEST_F(Strings, EscapesAreDecoded) {
  struct Case {
    std::string_view input;
    int value;
    int look_ahead = kNoLookAhead;
  };
  // Octal 101 is 1 * 64 + 1 = 65 and reads one character further, which comes back as the
  // look-ahead; 400 would be 256, too large for a byte.
  const Case cases[] = {
      {"101z", 65, 'z'}, {"0", 0, kEnd}, {"400", msg::kBadEscape},  {"x4Az", 0x4A}, {"x4z", msg::kBadEscape},
      {"e", 27},         {"v", 11},      {"\n", kLineContinuation}, {"", kEnd},     {"8", '8'}};
  for (const Case& test : cases) {
    std::size_t next = 0;
    const auto read = [&]() -> int { return next < test.input.size() ? test.input[next++] : kEnd; };
    int look_ahead = 0;
    EXPECT_EQ(STR_backslash(gsv, read, &look_ahead), test.value) << test.input;
    EXPECT_EQ(look_ahead, test.look_ahead) << test.input;
  }
}

TEST_F(Strings, CommandTextsSplitIntoWords) {
  // Quotes group words and are removed, but a backslash stays in the word. The last quote is never
  // closed, so its word runs to the end.
  EXPECT_EQ(split(R"( a "b c" 'd"' e\ f "" "g\"h)", 9), (Words{"a", "b c", "d\"", "e\\ f", "", "g\\\"h"}));
  EXPECT_EQ(split("a b c", 2), (Words{"a", "b"}));
  EXPECT_EQ(split("a\\", 2), (Words{"a\\"}));

  char text[] = "a 'b c' d";
  // With no room for pointers UTL_argv only counts the words and leaves the text uncut.
  EXPECT_EQ(UTL_argv(gsv, text, {}), 3);
  EXPECT_STREQ(text, "a 'b c' d");
  EXPECT_EQ(UTL_argv(gsv, nullptr, {}), 0);
}

TEST_F(Strings, QualifiersAreAddedAndRemoved) {
  struct Case {
    const char *name, *prefix;
    PrefixMode mode;
    const char* result;
    bool qualified;
  };
  // The flag tells whether the name still has a qualifier afterwards. .abcd.title keeps its own
  // because the whole qualifier has to match abc, not just its start.
  const Case cases[] = {{"title", "abc", PrefixMode::kAdd, ".abc.title", true},
                        {"title", "abc.", PrefixMode::kAdd, ".abc.title", true},
                        {".x.title", "abc", PrefixMode::kAdd, ".x.title", true},
                        {"title", nullptr, PrefixMode::kAdd, "title", false},
                        {nullptr, "abc", PrefixMode::kAdd, "", false},
                        {".ABC.title", ".abc.", PrefixMode::kRemove, "title", false},
                        {".abcd.title", "abc", PrefixMode::kRemove, ".abcd.title", true},
                        {".abc.title", nullptr, PrefixMode::kTest, "?", true},
                        {".abc", nullptr, PrefixMode::kTest, "?", false}};
  for (const Case& test : cases) {
    char out[32] = "?";
    EXPECT_EQ(STR_prefix(gsv, test.name, test.prefix, test.mode, out, sizeof out), test.qualified) << test.result;
    EXPECT_STREQ(out, test.result);
  }
}

TEST_F(Strings, SearchAndSuccessorFollowTheLanguage) {
  // The text sought comes first: 0x84 and 0x8E are small and capital a-umlaut in code page 850,
  // equal only when case is folded.
  EXPECT_TRUE(STR_contains_fold(gsv, "\x84r", "B\x8ERLIN"));
  EXPECT_FALSE(STR_contains(gsv, "\x84r", "B\x8ERLIN"));
  EXPECT_FALSE(STR_contains_fold(gsv, "abc", "ab"));
  EXPECT_EQ(STR_next_sort_char(gsv, 'F'), 'G');
  EXPECT_EQ(STR_next_sort_char(gsv, 'A'), 0xB5);  // Á
  EXPECT_EQ(STR_next_sort_char(gsv, 0xFF), 0xFF);
}

}  // namespace
}  // namespace zum
