/*
 * Pins down the wildcard language: what a pattern matches, which spellings count as plain, pattern
 * or malformed, how a literal prefix is cut out, and how runs of words are compared. Matching is
 * checked twice, once against a table of chosen cases and once against a small backtracking
 * matcher on random patterns. The WildcardSyntax tests need no global state, as they look at the
 * spelling of a pattern alone.
 */
#include "core/values/wildcard.h"

#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_state.h"

namespace zum {
namespace {

using enum LetterCase;

class WildcardTest : public testing::Test {
 protected:
  test::TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(WildcardTest, EachElementMatchesWhatItShould) {
  // Braces commit to the first alternative that fits: "{ab,abc}d" takes "ab" from "abcd" and then
  // meets "c" instead of "d", so it misses. A dash that opens a set is a literal, while in "[ba-]"
  // neither the dash nor the "a" before it matches. The range from \200 to \377 needs bytes
  // compared as unsigned. Unclosed brackets and a trailing backslash match nothing, not even their
  // own spelling.
  const std::tuple<const char*, std::vector<const char*>, std::vector<const char*>> cases[] = {
      {"a*b", {"ab", "axxb", "abab"}, {"a", "aba", "aXB"}},
      {"ab**", {"ab", "abc"}, {"a"}},
      {"?!", {"ab"}, {"a", "abc"}},
      {"[^a-c]x", {"dx"}, {"bx", "x"}},
      {"[-a]x", {"-x", "ax"}, {"Ax"}},
      {"[a\\]]", {"a", "]"}, {"\\"}},
      {"[ba-]", {"b"}, {"a", "-"}},
      {"[\200-\377]", {"\204"}, {"a"}},
      {"{ab,abc}d", {"abd"}, {"abcd"}},
      {"{a\\,b,c}", {"a,b", "c"}, {"a", "b"}},
      {"a\\*", {"a*"}, {"ab"}},
      {"[a", {}, {"a", "[a"}},
      {"{a", {}, {"a", "{a"}},
      {"a\\", {}, {"a", "ab"}},
  };
  for (const auto& [pattern, hits, misses] : cases) {
    for (const char* text : hits)
      EXPECT_TRUE(WILD_match(gsv, pattern, text, kExact)) << pattern << ' ' << text;
    for (const char* text : misses)
      EXPECT_FALSE(WILD_match(gsv, pattern, text, kExact)) << pattern << ' ' << text;
  }
  EXPECT_TRUE(WILD_match(gsv, "a[b-d]{xy,z}\204", "ACXY\216", kFold));
  // The view is four bytes long, yet "ab" matches it exactly: the text ends at its zero byte.
  EXPECT_TRUE(WILD_match(gsv, "ab", std::string_view("ab\0c", 4), kExact));
  EXPECT_TRUE(WILD_match(gsv, nullptr, "anything", kExact));
  // A default view matches nothing, even for a star, whereas the random test below expects a star
  // to match an empty std::string.
  EXPECT_FALSE(WILD_match(gsv, "*", {}, kExact));
}

/// A piece of a pattern with the texts that it takes, in order. A star has none.
struct Element {
  const char* spelling;
  std::vector<std::string_view> choices;
};

// Reference matcher for the random test. A star either takes nothing and is dropped, or swallows
// one character and stays; an exhausted pattern matches if the text is used up as well.
bool MatchByBacktracking(std::span<const Element> pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern[0].choices.empty()) {
    return MatchByBacktracking(pattern.subspan(1), text) ||
           (!text.empty() && MatchByBacktracking(pattern, text.substr(1)));
  }
  for (const std::string_view choice : pattern[0].choices) {
    // The first fitting choice is final, as in the real matcher: "{aa,}aa" against "aa" takes "aa"
    // and fails, although the empty choice would have led to a match. At the end of the text no
    // choice fits, the empty one included.
    if (!text.empty() && text.starts_with(choice)) {
      return MatchByBacktracking(pattern.subspan(1), text.substr(choice.size()));
    }
  }
  return false;
}

TEST_F(WildcardTest, AgreesWithBacktrackingWithoutTakingItsTime) {
  // The star is listed twice to be drawn twice as often. The choices of "?" are "a" and "b"
  // because the random texts hold no other letters; a larger alphabet would need more choices
  // here.
  const Element elements[] = {{"*", {}},
                              {"*", {}},
                              {"a", {"a"}},
                              {"b", {"b"}},
                              {"?", {"a", "b"}},
                              {"{abb,b}", {"abb", "b"}},
                              {"{aa,}", {"aa", ""}}};
  // The constant seed makes a failing round come back in the next run.
  std::mt19937 random(1);
  for (int round = 0; round < 30000; ++round) {
    // Up to six elements against up to eight letters keeps the backtracking cheap, and lengths of
    // zero cover the empty pattern and the empty text.
    std::vector<Element> pattern(random() % 7);
    std::string spelling;
    for (Element& element : pattern)
      spelling += (element = elements[random() % std::size(elements)]).spelling;
    std::string text(random() % 9, ' ');
    for (char& c : text)
      c = "ab"[random() % 2];
    ASSERT_EQ(WILD_match(gsv, spelling, text, kExact), MatchByBacktracking(pattern, text)) << spelling << ' ' << text;
  }
  // Backtracking would try a huge number of ways to spread the stars over 500 letters before
  // giving up on the final "b", so a matcher of that kind would show here as a hang.
  EXPECT_FALSE(WILD_match(gsv, "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(500, 'a'), kExact));
}

TEST(WildcardSyntax, TellsPlainTextsPatternsAndMistakesApart) {
  // A dash or comma outside brackets is plain text unless refused, as the last two checks below
  // do, and escaped specials count as plain too.
  for (const char* text : {"", "a-b,c", "a\\*\\]"})
    EXPECT_EQ(WILD_check(text), PatternKind::kPlainText) << text;
  for (const char* text : {"ab[c", "a]", "}", "[[a]]", "{a[b]}", "[{]", "{a", "a\\"}) {
    EXPECT_EQ(WILD_check(text), PatternKind::kMalformed) << text;
  }
  EXPECT_EQ(WILD_check("[a-c]{d,e}", Refuse::kDashOutsideSet | Refuse::kCommaOutsideBraces), PatternKind::kPattern);
  EXPECT_EQ(WILD_check("a,b", Refuse::kCommaOutsideBraces), PatternKind::kMalformed);
  EXPECT_EQ(WILD_check("a-b", Refuse::kDashOutsideSet), PatternKind::kMalformed);
}

TEST(WildcardSyntax, APrefixThatWasCutIsNotTheWholePattern) {
  const std::tuple<const char*, const char*, bool> cases[] = {{"data*", "data", true},   {"da?a*", "da", false},
                                                              {"a\\*b*", "a*b", true},   {"ab", "ab", false},
                                                              {"datas*", "data", false}, {"a*b", "a", false}};
  for (const auto& [pattern, prefix, whole] : cases) {
    // Room for four characters and the terminator, so "datas*" is cut to "data". The result is
    // true just when the pattern is the returned prefix followed by a single star: "ab" has no
    // star, and "da?a*" goes on after its prefix.
    char out[5];
    EXPECT_EQ(WILD_prefix(pattern, out, sizeof out), whole) << pattern;
    EXPECT_STREQ(out, prefix);
  }
}

TEST_F(WildcardTest, WordsMustStandInARow) {
  // The first "New" is followed by another "New", so the search has to start again at the second
  // one. Hyphens, commas and blanks all part words.
  EXPECT_TRUE(STR_match_words(gsv, "new york", "in New New-York City", kFold));
  EXPECT_TRUE(STR_match_words(gsv, "N?w, Y*", "in New York", kExact));
  EXPECT_FALSE(STR_match_words(gsv, "new york", "in New York", kExact));
  EXPECT_FALSE(STR_match_words(gsv, "new york", "New Jersey and York", kFold));
  EXPECT_FALSE(STR_match_words(gsv, "new york", "renew Yorkshire", kFold));
  // A star stands for one word here and needs one to be there; after "York" nothing is left but
  // the full stop.
  EXPECT_FALSE(STR_match_words(gsv, "york *", "New York.", kFold));

  std::string words;
  for (int i = 0; i < 32; ++i)
    words += "a ";
  // The pattern has 33 words and its last, "b", is not in the text. It still matches, so words
  // past the 32nd take no part in the comparison.
  EXPECT_TRUE(STR_match_words(gsv, words + "b", words, kFold));
}

}  // namespace
}  // namespace zum
