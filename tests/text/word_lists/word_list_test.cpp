/*
 * Tests word lists from reading and adding through saving and loading to matching. A list goes
 * through two stages: entries are put in first, and once it has been saved, loaded or matched it
 * takes no more, so a test that wants to fill it again creates it anew. listed() reduces a set of
 * lookups to one string that is easy to compare.
 */
#include "text/word_lists/word_list.h"

#include <gtest/gtest.h>

#include "support/faults.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

class WordListTest : public testing::Test {
 protected:
  // Done here and not in a constructor because a failing ASSERT returns, which a constructor does
  // not allow.
  void SetUp() override { ASSERT_EQ(list.create(WordCase::kFolded), kOk); }

  /// Those of the words that are in the list, each followed by a blank.
  std::string listed(std::initializer_list<std::string> words) {
    std::string result;
    for (const std::string& word : words) {
      // A match is exactly 1, so an error counts as not listed.
      if (WORDLEX_match(gsv, list.get(), word) == 1) result += word + " ";
    }
    return result;
  }

  TempDir dir;
  TestState state;
  GlobalState* gsv = state.gsv();
  ScopedWordLex list{gsv};
};

TEST_F(WordListTest, WholeWordsMatchInAnyCaseBeforeAndAfterSaving) {
  const std::string longest(131, 'x');
  // Covers a comment, an empty line, blanks before a line's end, a pattern, an overlong line and a
  // last line without a newline. The overlong line still yields the word of its first 131
  // characters.
  const std::string path = dir.write("list.stp", "#not\n\nthe  \r\ncolou?r\n" + longest + "cut\na");
  ASSERT_EQ(WORDLEX_read(gsv, list.get(), path.c_str()), kOk);
  ASSERT_EQ(WORDLEX_save(gsv, list.get(), (dir / "list.stc").c_str()), kOk);
  // The first round tests the list as read from text, the second the one loaded from the saved
  // file; both must answer alike.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(listed({"THE", "The", "thereby", "th", "bathe", "", "#not", "a", "b", "color", "colour", longest}),
              "THE The a color colour " + longest + " ");
    // The list is finished by now, so adding, reading and loading must each be refused.
    EXPECT_EQ(WORDLEX_add(gsv, list.get(), "late"), kFailed);
    EXPECT_EQ(WORDLEX_read(gsv, list.get(), path.c_str()), kFailed);
    EXPECT_NE(WORDLEX_load(gsv, list.get(), (dir / "list.stc").c_str()), kOk);

    ASSERT_EQ(list.create(WordCase::kFolded), kOk);
    ASSERT_EQ(WORDLEX_load(gsv, list.get(), (dir / "list.stc").c_str()), kOk);
  }
}

TEST_F(WordListTest, AnExactListTellsCasesApart) {
  ASSERT_EQ(list.create(WordCase::kExact), kOk);
  ASSERT_EQ(WORDLEX_add(gsv, list.get(), "Who"), kOk);
  // Entries are patterns, so an unclosed parenthesis is an error and not a character to match.
  EXPECT_EQ(WORDLEX_add(gsv, list.get(), "(who"), kFailed);
  EXPECT_EQ(listed({"who", "Who", "WHO"}), "Who ");
}

TEST_F(WordListTest, AReadErrorIsNotTheEndOfTheList) {
  const std::string path = dir.write("list.stp", "one\ntwo\n");
  // Set after the file has been written, so that it meets the reading of the list.
  const ScopedFault fault({Operation::kRead}, 1);
  // A list cut short by the error must not pass for a complete one.
  EXPECT_EQ(WORDLEX_read(gsv, list.get(), path.c_str()), kFailed);
}

TEST_F(WordListTest, RunningOutOfMemoryFailsAndLeaksNothing) {
  const int runs = FailEachAllocation(state, [&](const ScopedFault& fault) {
    ScopedWordLex other(gsv);
    // The steps stop at the first failure, and together they must work exactly when no allocation
    // was made to fail.
    const bool works = other.create(WordCase::kFolded) == kOk && WORDLEX_add(gsv, other.get(), "a") == kOk &&
                       WORDLEX_match(gsv, other.get(), "a") == 1;
    EXPECT_EQ(works, !fault.struck());
  });
  // Guards against a loop that never ran and so checked nothing.
  EXPECT_GT(runs, 0);
}

TEST_F(WordListTest, TheEnglishStopListLoads) {
  ASSERT_EQ(WORDLEX_read(gsv, list.get(), ZUM_STOP_LIST), kOk);
  // "theatre" begins with the listed "the" but is not listed itself, as whole words are compared.
  EXPECT_EQ(listed({"a", "history", "Of", "the", "theatre", "very"}), "a Of the very ");
}

}  // namespace
}  // namespace zum::test
