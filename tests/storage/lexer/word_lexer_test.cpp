/*
 * Checks how a lexer cuts text into words, white space, line ends and punctuation, and that it
 * makes no difference where a block of input ends. Some tests compare with tokens written out by
 * hand. Others read the same input in two ways and compare the results: in large and small blocks,
 * or by single matches and in runs. The latter also compare how often the source was asked for
 * input.
 */
#include <array>
#include <random>
#include <span>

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

  // The lexer is made with the state's gsv, so the state is declared first and destroyed last.
  TestState state;
  GlobalState* gsv = state.gsv();
  ScopedLexer lexer{gsv};
};

TEST_F(WordLexerTest, CutsTextIntoItsTokens) {
  const auto letters = [](std::size_t count) { return std::string(count, 'w'); };
  const auto blanks = [](std::size_t count) { return std::string(count, ' '); };
  // A token has at most 250 characters: 300 letters come as 250 and 50. After 247 letters ".ab"
  // still joins the word and fills it to 250, but after 248 the dot ends the sentence. The 252
  // blanks behind a newline come as 249 and 3, as if the newline counted towards the first 250.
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
  // The zone parts what would otherwise join: "a.b" without it would be one word, as "e.g" is. The
  // failure comes last because Lex stops at a negative token.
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
  // To tell a newline from a paragraph the lexer must look past the blanks, so it has already read
  // into the old text here. The reset at the start of Lex has to drop that.
  ASSERT_EQ(LEX_reset(gsv, lexer.get(), "\n  old"), kOk);
  EXPECT_EQ(LEX_match(gsv, lexer.get(), &text), kTokenNewline);
  EXPECT_EQ(Lex(gsv, lexer.get(), "new"), Tokens({{kTokenWord, "new"}}));
}

TEST_F(WordLexerTest, TokensAddUpToTheInputWhereverBlocksEnd) {
  std::mt19937 random(11);
  // The suffix keeps the zero byte and what follows it; a plain literal would end there.
  // Characters that are repeated come up more often.
  const std::string alphabet = "aaaZ9...  \t\n\n!,\0\xFF\1"s;
  std::string input;
  while (input.size() < 20000) {
    // About one step in a hundred adds 240 to 259 equal characters, on both sides of the limit of
    // 250.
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

/// Feeds an input in blocks of a size, a zone byte as a zone item, and counts its calls.
struct CountingSource {
  int operator()(std::string_view* out) {
    ++calls;
    if (rest.empty()) return kEnd;
    if (rest.front() == kZoneByte) {
      rest.remove_prefix(1);
      return kTokenZone;
    }
    // With no zone byte ahead, find gives npos and the block size decides. That size must be at
    // least 1, or empty blocks would follow for ever. The copy in block lasts until the next block
    // overwrites it.
    block = rest.substr(0, std::min(block_size, rest.find(kZoneByte)));
    rest.remove_prefix(block.size());
    *out = block;
    return kTokenBlock;
  }

  std::string_view rest;
  std::size_t block_size;
  int calls = 0;
  std::string block;
};

/// A token with the number of calls of the source that came before it.
using CountedTokens = std::vector<std::pair<Token, int>>;

CountedTokens LexOneByOne(GlobalState* gsv, Lexer* lexer, std::string_view input, std::size_t block_size) {
  CountingSource source{input, block_size};
  EXPECT_EQ(LEX_reset(gsv, lexer), kOk);
  CountedTokens tokens;
  std::string_view text;
  for (int token = 0; token != kEnd;) {
    token = LEX_match(gsv, lexer, source, &text);
    tokens.push_back({{token, std::string(text)}, source.calls});
  }
  return tokens;
}

/// Every text of a run is looked at once the run is read whole, since each lasts until the next call.
CountedTokens LexInRuns(GlobalState* gsv, Lexer* lexer, std::string_view input, std::size_t block_size) {
  CountingSource source{input, block_size};
  EXPECT_EQ(LEX_reset(gsv, lexer), kOk);
  CountedTokens tokens;
  std::array<LexToken, 8> run;
  // Holds two texts of 250 with their terminators, 502 characters, but not three, so long texts
  // can fill it before eight tokens are read.
  std::array<char, 600> texts;
  while (tokens.empty() || tokens.back().first.first != kEnd) {
    const std::size_t count = LEX_match_run(gsv, lexer, source, run, texts);
    EXPECT_TRUE(count >= 1 && count <= run.size());
    for (const LexToken& token : std::span(run).first(count)) {
      EXPECT_EQ(token.text.data()[token.text.size()], '\0');
      // The count is taken after the run, so its tokens share one number. That agrees with single
      // matches only if the run stopped before a token that needed another call: with "a" after
      // two calls and the next token after three, a run holding both would give 3 for "a".
      tokens.push_back({{token.id, std::string(token.text)}, source.calls});
    }
  }
  return tokens;
}

TEST_F(WordLexerTest, TokensReadInRunsAreThoseReadOneByOneAndAskNoSoonerForInput) {
  std::vector<std::string> inputs = {"a b. c, d?! e\n  f\n\n g.h i.  j", "x.", "x", " ", "a ", ".. .", "-- x"};
  // About the longest token and the longest word that goes on over a dot.
  for (const std::size_t length : {246, 247, 248, 249, 250, 251, 252}) {
    for (const char* after : {" ", ".", ".a", ". ", "!", "-", "\n"}) {
      inputs.push_back(std::string(length, 'w') + after + " b");
      inputs.push_back(std::string(length, '-') + after + "b");
      inputs.push_back("." + std::string(length - 1, ' ') + after + "b");
    }
  }
  std::mt19937 random(5);
  const std::string alphabet = "aaaaZ9.....?!   \t\n\n,;(\"\0\xFF\x01"s;
  for (int round = 0; round < 20; ++round) {
    std::string& input = inputs.emplace_back();
    while (input.size() < 2000)
      input.append(random() % 50 == 0 ? 200 + random() % 60 : 1, alphabet[random() % alphabet.size()]);
  }
  for (const std::string& input : inputs) {
    for (const std::size_t block_size : {1, 2, 3, 7, 64, 251, 4096}) {
      EXPECT_TRUE(LexInRuns(gsv, lexer.get(), input, block_size) == LexOneByOne(gsv, lexer.get(), input, block_size))
          << block_size << " " << input;
    }
  }
}

}  // namespace
}  // namespace zum::test
