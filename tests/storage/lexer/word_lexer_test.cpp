#include <random>

#include <gtest/gtest.h>

#include "storage/lexer/compiled_file.h"
#include "storage/lexer/lexing.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

using namespace std::string_literals;

class WordLexerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(LEX_load(gsv, lexer.get(), "-"), kOk); }

  TestState state;
  GlobalState* gsv = state.gsv();
  ScopedLexer lexer{gsv};
};

TEST_F(WordLexerTest, CutsTextIntoItsTokens) {
  const auto letters = [](std::size_t count) { return std::string(count, 'w'); };
  const auto blanks = [](std::size_t count) { return std::string(count, ' '); };
  const Tokens cases[] = {
      {{kTokenWord, "e.g"}, {kTokenSentenceEnd, ". \t?!"}, {kTokenWord, "3.14"}, {kTokenSentenceEnd, "."}},
      {{kTokenWord, "a"}, {kTokenSentenceEnd, ".."}, {kTokenNewline, "\n"}, {kTokenWord, "b"}},
      {{kTokenWord, "caf\x82"}, {kTokenPunctuation, "\0\"),"s}, {kTokenSentenceEnd, "!"}, {kTokenPunctuation, "-"}},
      {{kTokenParagraph, " \n \n"}, {kTokenWhite, " \t"}, {kTokenWord, "a"}, {kTokenWhite, " \t"}},
      {{kTokenNewline, "\r\n"}, {kTokenWhite, " "}},
      {{kTokenWord, "a"},
       {kTokenWhite, " "},
       {kTokenPunctuation, ","},
       {kTokenWhite, " "},
       {kTokenWord, "b"},
       {kTokenNewline, " \n"}},
      {{kTokenWord, letters(250)}, {kTokenWord, letters(50)}},
      {{kTokenWord, letters(247) + ".ab"}, {kTokenWord, "c"}},
      {{kTokenWord, letters(248)}, {kTokenSentenceEnd, "."}, {kTokenWord, "a"}},
      {{kTokenWhite, blanks(250)}, {kTokenNewline, "\n"}, {kTokenWhite, blanks(249)}, {kTokenWhite, blanks(3)}},
  };
  for (const Tokens& tokens : cases) {
    std::string input;
    for (const Token& token : tokens)
      input += token.second;
    EXPECT_EQ(Lex(gsv, lexer.get(), input), tokens);
  }
}

TEST_F(WordLexerTest, OtherItemsKeepTheirPlace) {
  const Token zone{kTokenZone, ""};
  EXPECT_EQ(Lex(gsv, lexer.get(), "a.\1b\n \1c\2"), Tokens({{kTokenWord, "a"},
                                                            {kTokenSentenceEnd, "."},
                                                            zone,
                                                            {kTokenWord, "b"},
                                                            {kTokenNewline, "\n"},
                                                            {kTokenWhite, " "},
                                                            zone,
                                                            {kTokenWord, "c"},
                                                            {kFailed, ""}}));
}

TEST_F(WordLexerTest, AResetForgetsWhatWasReadAhead) {
  std::string_view text;
  ASSERT_EQ(LEX_reset(gsv, lexer.get(), "\n  old"), kOk);
  EXPECT_EQ(LEX_match(gsv, lexer.get(), &text), kTokenNewline);
  EXPECT_EQ(Lex(gsv, lexer.get(), "new"), Tokens({{kTokenWord, "new"}}));
}

TEST_F(WordLexerTest, TokensAddUpToTheInputWhereverBlocksEnd) {
  std::mt19937 random(11);
  const std::string alphabet = "aaaZ9...  \t\n\n!,\0\xFF\1"s;
  std::string input;
  while (input.size() < 20000) {
    input.append(random() % 100 == 0 ? 240 + random() % 20 : 1, alphabet[random() % alphabet.size()]);
  }
  const Tokens expected = Lex(gsv, lexer.get(), input, input.size());
  std::string sum;
  for (const auto& [token, text] : expected) {
    EXPECT_LE(text.size(), 250U);
    sum += token == kTokenZone ? std::string(1, kZoneByte) : text;
  }
  EXPECT_TRUE(sum == input);
  for (const std::size_t block_size : {0, 1, 2, 3, 7, 249, 250, 251}) {
    EXPECT_TRUE(Lex(gsv, lexer.get(), input, block_size) == expected) << block_size;
  }
}

}  // namespace
}  // namespace zum::test
