/*
 * Checks the lexer from the syntax of its patterns to the files that hold compiled tables, and the
 * two built-in date lexers. A test adds patterns, compiles them and compares the tokens that Lex()
 * returns as pairs of a number and the matched text; with run() the numbers follow the order of
 * the patterns, from 1. Patterns and macros must come before compiling, and running or saving
 * after it. Randomly built expressions are also matched by a simple second implementation, which
 * serves as the reference for both compiled and reloaded lexers.
 */
#include "storage/lexer/lexer.h"

#include <random>
#include <set>

#include <gtest/gtest.h>

#include "messages/general.h"
#include "messages/lexer.h"
#include "storage/channels/scoped_channel.h"
#include "storage/lexer/compiled_file.h"
#include "storage/lexer/date_lexers.h"
#include "storage/lexer/lexing.h"
#include "support/faults.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

using namespace std::string_literals;

// What a run ends with when no pattern fits the rest of the input.
const Token kNoMatch{msg::kLexNoMatch, ""};

class LexerTest : public testing::Test {
 protected:
  // Takes a new lexer for each run, because a compiled one accepts no more patterns. The tokens
  // must not depend on `block_size`.
  Tokens run(const std::vector<std::string>& patterns, std::string_view input, std::size_t block_size = 4096) {
    ScopedLexer fresh(gsv);
    Compile(gsv, fresh.get(), patterns);
    return Lex(gsv, fresh.get(), input, block_size);
  }

  TempDir dir;
  TestState state;
  GlobalState* gsv = state.gsv();
  // Declared after `state`, so the lexer is freed while its instance still exists.
  ScopedLexer owner{gsv};
  Lexer* lexer = owner.get();
};

TEST_F(LexerTest, PatternsMatchWhatTheySpell) {
  // `matched` has to come back whole as one token, and `refused` must not, though a part of it may
  // match. A sign without an operand is literal, as in "*a" or after the first bar of "a||b", and
  // a stray ")" ends the pattern. In a class, "z-a" works like "a-z", "a-c-e" reaches from a to e,
  // and "-a" begins at byte 0. An octal escape takes at most three digits, so "\1018" is "A8". A
  // backslash before a line end removes both.
  const struct {
    const char* pattern;
    std::string matched;
    std::string refused;
  } cases[] = {
      {R"("a*\n")", R"(a*\n)", "a"},
      {R"("ab"+)", "abab", "abb"},
      {R"(""a)", "a", "b"},
      {"a+?b", "b", "a"},
      {"*a", "*a", "a"},
      {"a||b", "|b", "b"},
      {"a)b", "a", "a)b"},
      {".", "\xFF", "\n"},
      {"[-a]", "\0"s, "b"},
      {"[a-]", "a", "-"},
      {"[\\t-]", "\x1F", " "},
      {"[a-c-e]", "d", "f"},
      {"[z-a]", "z", "a"},
      {"[^\\n]", "\r", "\n"},
      {"[{.]", "{", "a"},
      {"[\\]\\-]+", "]-", "\\"},
      {"\\101b\\x43\\e\\7", "AbC\x1B\a", "A"},
      {"\\1018", "A8", "A"},
      {"a\\\n+[b\\\n]", "aab", "a\nb"},
      {"(^a|^b)c", "bc", "c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run({c.pattern}, c.matched), Tokens({{1, c.matched}})) << c.pattern;
    EXPECT_NE(run({c.pattern}, c.refused), Tokens({{1, c.refused}})) << c.pattern;
  }
}

TEST_F(LexerTest, FaultyPatternsAreRefusedAndChangeNothing) {
  // A macro that contains itself can be defined; the fault shows when a pattern uses it.
  ASSERT_EQ(LEX_define(gsv, lexer, "{LOOP}", "LOOP"), kOk);
  EXPECT_EQ(LEX_compile(gsv, lexer), msg::kLexNoPatterns);
  EXPECT_EQ(LEX_reset(gsv, lexer), msg::kLexNotCompiled);
  ASSERT_EQ(LEX_add_token(gsv, lexer, "x", 1), kOk);
  // The names of macros depend on case, so "{loop}" is undefined. "\400" is 256 and exceeds a
  // byte. The 100000 parentheses must end in an error and not exhaust the stack.
  const std::pair<std::string, MessageCode> cases[] = {
      {"$", msg::kLexMisplacedDollar},
      {"a$b", msg::kLexMisplacedDollar},
      {"a$$", msg::kLexMisplacedDollar},
      {"(a$)", msg::kLexMisplacedDollar},
      {"a|$", msg::kLexMisplacedDollar},
      {"a^", msg::kLexMisplacedCaret},
      {"a(^b)", msg::kLexMisplacedCaret},
      {"{LOOP}", msg::kLexMacrosTooDeep},
      {"[]", msg::kLexEmptyClass},
      {"[^]", msg::kLexEmptyClass},
      {"", msg::kLexPatternCutShort},
      {"a|", msg::kLexPatternCutShort},
      {"a\\", msg::kLexPatternCutShort},
      {"{LO", msg::kLexPatternCutShort},
      {"[a-", msg::kLexOpenClass},
      {"\"a", msg::kLexOpenQuote},
      {"(a", msg::kLexOpenGroup},
      {"{loop}", msg::kLexUndefinedMacro},
      {"\\x4g", msg::kBadEscape},
      {"\\400", msg::kBadEscape},
      {std::string(100000, '('), msg::kLexTooComplex},
  };
  for (const auto& [pattern, code] : cases) {
    EXPECT_EQ(LEX_add_token(gsv, lexer, pattern.c_str(), 2), code) << pattern.substr(0, 20);
    EXPECT_TRUE(state.reported(code));
  }
  ASSERT_EQ(LEX_compile(gsv, lexer), kOk);
  // Had a refused pattern such as "a$b" left anything behind, the "a" might match with token 2.
  EXPECT_EQ(Lex(gsv, lexer, "xa"), Tokens({{1, "x"}, kNoMatch}));
  EXPECT_EQ(LEX_add_token(gsv, lexer, "a", 2), msg::kLexAlreadyCompiled);
  EXPECT_EQ(LEX_define(gsv, lexer, "a", "A"), msg::kLexAlreadyCompiled);
}

TEST_F(LexerTest, MacrosAreTextAndNestTenDeep) {
  ASSERT_EQ(LEX_define(gsv, lexer, "x", "M1"), kOk);
  // A second definition replaces the first.
  ASSERT_EQ(LEX_define(gsv, lexer, "ab", "M1"), kOk);
  // Each macro refers to the one before, so M10 is ten levels deep and M11 one too many.
  for (int i = 2; i <= 11; ++i) {
    const std::string inner = "{M" + std::to_string(i - 1) + "}";
    ASSERT_EQ(LEX_define(gsv, lexer, inner.c_str(), ("M" + std::to_string(i)).c_str()), kOk);
  }
  EXPECT_EQ(LEX_add_token(gsv, lexer, "{M11}", 9), msg::kLexMacrosTooDeep);
  Compile(gsv, lexer, {"{M10}+"});
  // The macro is inserted as text without a group, so the pattern reads "ab+" and the plus repeats
  // just the "b".
  EXPECT_EQ(Lex(gsv, lexer, "abbabx"), Tokens({{1, "abb"}, {1, "ab"}, kNoMatch}));
}

TEST_F(LexerTest, AnchorsSeeLinesAndTheEndOfTheInput) {
  // "$" holds before a newline and at the end of the input without consuming anything, so the
  // newline is still a token of its own. Where two patterns match the same length, the earlier one
  // wins: the last "b" of a line is token 2 and not 3.
  EXPECT_EQ(run({"^a", "b$", ".|\\n"}, "aabb\nab"),
            Tokens({{1, "a"}, {3, "a"}, {3, "b"}, {2, "b"}, {3, "\n"}, {1, "a"}, {2, "b"}}));
}

TEST_F(LexerTest, AnEmptyTokenDoesNotComeTwice) {
  // After "aa" the pattern could match emptily before "b" for ever, so this counts as no match.
  EXPECT_EQ(run({"a*"}, "aab"), Tokens({{1, "aa"}, kNoMatch}));
  // The empty second line gives token 1 once; then the newline has to be consumed.
  EXPECT_EQ(run({"^$", ".|\\n"}, "a\n\nb"), Tokens({{2, "a"}, {2, "\n"}, {1, ""}, {2, "\n"}, {2, "b"}}));
}

TEST_F(LexerTest, OtherItemsEndATokenAndFailuresDropIt) {
  // In the input, "\1" stands for a zone and "\2" for a failure. "aab" makes the lexer read on
  // after "aa", so both arrive within an unfinished token. The zone lets the two "a" out first,
  // while the failure discards them.
  EXPECT_EQ(run({"a", "aab"}, "aa\1aa\2"), Tokens({{1, "a"}, {1, "a"}, {kTokenZone, ""}, {kFailed, ""}}));
}

TEST_F(LexerTest, LongTokensAreCutAndLongOvershootsAreReadAgain) {
  // A token holds at most 1023 characters, so 1100 are cut into 1023 and 77. In the second run
  // "xa*b" reads all 1030 "a" in vain; the lexer falls back to "x" and must read them once more.
  for (const std::size_t block_size : {0, 100, 4096}) {
    EXPECT_EQ(run({"a+"}, std::string(1100, 'a'), block_size),
              Tokens({{1, std::string(1023, 'a')}, {1, std::string(77, 'a')}}));
    EXPECT_EQ(run({"xa*b", "x", "a+"}, "x" + std::string(1030, 'a'), block_size),
              Tokens({{2, "x"}, {3, std::string(1023, 'a')}, {3, std::string(7, 'a')}}));
  }
  EXPECT_TRUE(state.reported(msg::kLexTokenTooLong));
}

TEST_F(LexerTest, MoreStatesThanAFileCanNumberAreRefused) {
  // A text of n characters needs n + 1 states. The pattern itself is accepted, and compiling
  // fails.
  ASSERT_EQ(LEX_add_token(gsv, lexer, ("\"" + std::string(33000, 'a') + "\"").c_str(), 1), kOk);
  EXPECT_EQ(LEX_compile(gsv, lexer), kFailed);
  EXPECT_TRUE(state.reported(msg::kLexTooComplex));
}

/// A random regular expression that can also be matched directly.
class Expression {
 public:
  // At depth 0 this is an atom, marked 'a'. Above that, one draw in eight gives an atom, three
  // give a sequence, marked ',', and one each gives the other operators.
  Expression(std::mt19937& random, int depth) : operator_(depth == 0 ? 'a' : "a,,,|*+?"[random() % 8]) {
    // Each atom as it is written, with the characters it accepts out of a, b, c and newline, the
    // ones the inputs consist of.
    const std::pair<const char*, const char*> atoms[] = {{"a", "a"},   {"b", "b"},       {"c", "c"},     {"\\n", "\n"},
                                                         {".", "abc"}, {"[^a]", "bc\n"}, {"[a-b]", "ab"}};
    if (operator_ == 'a') {
      std::tie(text_, members_) = atoms[random() % std::size(atoms)];
      return;
    }
    // The text is copied at once, because adding a second operand may move the first.
    text_ = "(" + operands_.emplace_back(random, depth - 1).text_;
    // A sequence has no sign of its own. The parentheses keep the structure independent of
    // precedence.
    if (operator_ != ',') text_ += operator_;
    if (operator_ == ',' || operator_ == '|') text_ += operands_.emplace_back(random, depth - 1).text_;
    text_ += ")";
  }

  const std::string& text() const { return text_; }

  /// Where the matches end that begin at one of `starts`.
  std::set<std::size_t> ends(std::string_view input, const std::set<std::size_t>& starts) const {
    std::set<std::size_t> result;
    if (operator_ == 'a') {
      for (const std::size_t i : starts) {
        if (i < input.size() && members_.find(input[i]) != std::string::npos) result.insert(i + 1);
      }
      return result;
    }
    result = operands_[0].ends(input, starts);
    if (operator_ == ',') return operands_[1].ends(input, result);
    if (operator_ == '|') result.merge(operands_[1].ends(input, starts));
    // Applies the operand again to all ends found until no new one appears. For "a*" on "aab" from
    // 0, the ends grow from {1} to {1, 2}, and the next round adds nothing. Positions are limited
    // by the input, so this ends even if the operand matches emptily.
    for (std::size_t known = 0; (operator_ == '*' || operator_ == '+') && known != result.size();) {
      known = result.size();
      result.merge(operands_[0].ends(input, result));
    }
    // No repetition at all ends where it starts, which adds 0 in that example.
    if (operator_ == '*' || operator_ == '?') result.insert(starts.begin(), starts.end());
    return result;
  }

 private:
  char operator_;
  std::string text_;
  std::string members_;
  std::vector<Expression> operands_;
};

struct Rule {
  bool anchored;
  Expression expression;
};

// The reference: tries each rule at the current place and takes the longest match, without any
// table.
Tokens NaiveLongestMatches(const std::vector<Rule>& rules, std::string_view input) {
  Tokens tokens;
  for (bool line_begin = true; !input.empty();) {
    Token best = kNoMatch;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const std::set<std::size_t> ends = rules[i].expression.ends(input, {0});
      if (ends.empty() || (rules[i].anchored && !line_begin)) continue;
      // Strictly longer, so that the earlier rule keeps a tie.
      if (best == kNoMatch || *ends.rbegin() > best.second.size()) best = Token(i + 1, input.substr(0, *ends.rbegin()));
    }
    // An empty match counts just at the beginning of a line.
    tokens.push_back(best.second.empty() && !line_begin ? kNoMatch : best);
    if (tokens.back() == kNoMatch) break;
    // False after an empty token, so the next one must consume something. No anchored rule is
    // missed by this, since a longer match of it would have won before.
    line_begin = best.second.ends_with('\n');
    input.remove_prefix(best.second.size());
  }
  return tokens;
}

TEST_F(LexerTest, RandomPatternsAgreeWithANaiveLongestMatchBeforeAndAfterSaving) {
  // The fixed seed gives the same patterns and inputs in each run.
  std::mt19937 random(7);
  const std::string path = dir / "random.lxt";
  for (int round = 0; round < 150; ++round) {
    std::vector<Rule> rules;
    std::vector<std::string> patterns;
    for (const int depth : {4, 3, 2, 0, 0}) {
      // About one rule in four is anchored.
      rules.push_back({random() % 4 == 0, Expression(random, depth)});
      patterns.push_back((rules.back().anchored ? "^" : "") + rules.back().expression.text());
    }
    ScopedLexer compiled(gsv);
    ScopedLexer loaded(gsv);
    Compile(gsv, compiled.get(), patterns);
    ASSERT_EQ(LEX_save(gsv, compiled.get(), path.c_str()), kOk);
    ASSERT_EQ(LEX_load(gsv, loaded.get(), path.c_str()), kOk);

    // Each round tries six inputs, and the number also serves as the block size for the loaded
    // lexer.
    for (std::size_t block_size = 0; block_size < 6; ++block_size) {
      std::string input;
      while (input.size() < 24)
        input += "aabbc\n"[random() % 6];
      const Tokens expected = NaiveLongestMatches(rules, input);
      ASSERT_EQ(Lex(gsv, compiled.get(), input), expected) << testing::PrintToString(patterns) << input;
      ASSERT_EQ(Lex(gsv, loaded.get(), input, block_size), expected) << testing::PrintToString(patterns) << input;
    }
  }
}

// The pattern "^[a-c]$" with token 1.
const std::string kSmallFile =
    "\4\0\0\0\0\0\3\0\0\0"        // Four states; the starts are 0 and 3.
    "\0\xFF\xFF\1\0ac\1\0\0\0"    // 0: a to c lead to 1.
    "\0\xFF\xFF\1\0\n\n\2\0\0\0"  // 1: a newline leads to 2.
    "\2\1\0\0\0"                  // 2: accepts token 1 with '$'.
    "\0\xFF\xFF\0\0"s;            // 3: nothing matches within a line.

TEST_F(LexerTest, ACompiledFileHasExactlyItsBytesAndMayBeEmbedded) {
  const std::string path = dir.write("small.lxt", "precious");
  // The refusal comes before the file is opened for writing, so its old content survives.
  EXPECT_EQ(LEX_save(gsv, lexer, path.c_str()), msg::kLexNotCompiled);
  EXPECT_EQ(dir.read("small.lxt"), "precious");
  Compile(gsv, lexer, {"^[a-c]$"});
  ASSERT_EQ(LEX_save(gsv, lexer, path.c_str()), kOk);
  EXPECT_EQ(dir.read("small.lxt"), kSmallFile);
  EXPECT_EQ(LEX_load(gsv, lexer, path.c_str()), msg::kLexNotEmpty);
  EXPECT_EQ(LEX_save(gsv, lexer, (dir / "no/such.lxt").c_str()), msg::kLexCannotOpen);

  ScopedChannel file(gsv);
  ASSERT_EQ(file.open(dir.write("larger", "123" + kSmallFile + "rest").c_str(), OpenMode::kRead), kOk);
  ScopedLexer embedded(gsv);
  // The table starts after "123". Reading moves the offset just past its last byte and ignores
  // "rest", so a table can lie between other data.
  std::int32_t offset = 3;
  ASSERT_EQ(LEX_read(gsv, embedded.get(), file.get(), &offset), kOk);
  EXPECT_EQ(offset, 3 + kSmallFile.size());
  EXPECT_EQ(Lex(gsv, embedded.get(), "b"), Tokens({{1, "b"}}));
}

TEST_F(LexerTest, AFailedSaveLeavesNoFile) {
  Compile(gsv, lexer, {"\"" + std::string(200, 'a') + "\""});
  const int runs = FailEach({Operation::kWrite, Operation::kFlush}, [&](const ScopedFault&) {
    const bool saved = LEX_save(gsv, lexer, (dir / "long.lxt").c_str()) == kOk;
    // A failed write or flush must remove the unfinished file, and then loading has nothing to
    // open.
    EXPECT_EQ(dir.has("long.lxt"), saved);
    ScopedLexer loaded(gsv);
    EXPECT_EQ(LEX_load(gsv, loaded.get(), (dir / "long.lxt").c_str()) == kOk, saved);
  });
  // Without a single run the checks above would prove nothing.
  EXPECT_GT(runs, 0);
}

TEST_F(LexerTest, ADamagedFileIsRefusedOrHarmless) {
  const auto load = [&](const std::string& bytes) {
    ScopedLexer fresh(gsv);
    const StatusCode status = LEX_load(gsv, fresh.get(), dir.write("damaged.lxt", bytes).c_str());
    // A damaged table that is accepted still has to run without harm; its tokens do not matter.
    if (status == kOk) Lex(gsv, fresh.get(), "b\nb\n");
    return status;
  };
  // The flags, the tokens and the upper ends of the ranges.
  const std::set<std::size_t> harmless = {10, 11, 12, 16, 21, 22, 23, 27, 32, 33, 34, 37, 38, 39};
  // Cuts the file at each length and replaces each byte by 'x', which is 120. As a count or a
  // target state this exceeds what the file has, and as the lower end of a range it lies above the
  // upper one, so these are refused. At offset 16 it merely widens "a to c" to "a to x".
  for (std::size_t i = 0; i < kSmallFile.size(); ++i) {
    EXPECT_EQ(load(kSmallFile.substr(0, i)), msg::kLexBadData) << i;
    std::string changed = kSmallFile;
    changed[i] = 'x';
    EXPECT_EQ(load(changed), harmless.contains(i) ? kOk : msg::kLexBadData) << i;
  }
  EXPECT_EQ(LEX_load(gsv, lexer, (dir / "missing.lxt").c_str()), msg::kLexCannotOpen);
}

TEST_F(LexerTest, TheDateLexersKnowTheirTokensAndStayWithTheInstance) {
  const auto ids = [&](Lexer* date_lexer, std::string_view input) {
    std::vector<int> result;
    for (const Token& token : Lex(gsv, date_lexer, input))
      result.push_back(token.first);
    return result;
  };
  Lexer* format = UTL_date_format_lexer(gsv);
  // Freeing a built-in lexer reports success but leaves it in place, as the same pointer
  // afterwards shows.
  EXPECT_EQ(LEX_free(gsv, format), kOk);
  EXPECT_EQ(LEX_load(gsv, format, dir.write("small.lxt", kSmallFile).c_str()), msg::kLexBuiltIn);
  EXPECT_EQ(UTL_date_format_lexer(gsv), format);
  // The longest name wins: seven "Y" split into four, two and one, giving 218, 217 and 219, the
  // number for any other character. The newline matches nothing.
  EXPECT_EQ(ids(format, "AMANNOAPDAYDDDYDDDGMTHH12HHHH24MIMMMONMONTHQSSWYYYYYYYM0D0\n"),
            std::vector<int>({200, 201, 202, 203, 205, 219, 205, 207, 208, 208, 209, 210,
                              211, 212, 213, 214, 215, 216, 218, 217, 219, 220, 221, msg::kLexNoMatch}));
  EXPECT_EQ(ids(format, "DDxDY"), std::vector<int>({204, 219, 206}));
  // "1:2:3" is one token, while "1:" before "Z" gives two. "AMT" is a word and not "AM" with a
  // rest. " -0100" after the "Z" is a single token, but "-0100" after the 5 falls into a sign and
  // a number.
  EXPECT_EQ(ids(UTL_date_input_lexer(gsv), "3M\216RZ1:2:3PM1:Z -01005-0100,AMT\n"),
            std::vector<int>({100, 101, 102, 111, 100, 104, 112, 113, 100, 104, 100, 104, 101, 103}));
}

TEST_F(LexerTest, AFormatNameGetsTheTokenThatTheFormatLexerGivesItsStart) {
  Lexer* format = UTL_date_format_lexer(gsv);
  // Includes names cut short or too long: "HH1" must give the token of "HH", and "MONTHS" that of
  // "MONTH".
  for (const std::string_view name :
       {"AM", "ANNO", "ANN",  "AP",   "DAY",  "DDD",   "DDDD", "DD",  "DY",   "D0",     "D",  "GMT",
        "HH", "HH1",  "HH12", "HH24", "HH2",  "MI",    "MM",   "MON", "MONT", "MONTHS", "M0", "Q",
        "SS", "W",    "YY",   "YYY",  "YYYY", "YYYYY", "X",    "\n",  "",     "$"}) {
    const Tokens tokens = Lex(gsv, format, name);
    // Names on which the lexer finds nothing, such as the empty one or a newline, count as kOther.
    // The function and the lexer's patterns must therefore be changed together.
    const int expected =
        tokens.empty() || tokens.front().first <= 0 ? ToNumber(DateFormatToken::kOther) : tokens.front().first;
    EXPECT_EQ(ToNumber(UTL_date_format_token(name)), expected) << name;
  }
}

}  // namespace
}  // namespace zum::test
