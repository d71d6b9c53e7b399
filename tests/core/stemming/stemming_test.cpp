/*
 * Runs the stemmers and the Soundex coder on fixed words and compares the results with expected
 * text. A test hands a stemmer and a table of pairs to ExpectStems, which passes each word to
 * Stem; Stem also checks the returned length, so that check covers the random words too. Accented
 * letters in the stemmer tables are octal escapes, in code page 850 except for the ISO 8859-1 word
 * given to STEM_sv8859.
 */
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/global_state.h"
#include "core/stemming/soundex.h"
#include "core/stemming/stemmers.h"
#include "support/test_state.h"

namespace zum {
namespace {

using Cases = std::initializer_list<std::pair<const char*, const char*>>;

class StemmingTest : public testing::Test {
 protected:
  std::string Stem(WordRoutine stemmer, const std::string& word, std::size_t size = 64) {
    // The buffer starts without a null byte, so a terminator found in it has to come from the
    // stemmer.
    std::vector<char> out(size, 'x');
    const int length = stemmer(gsv, out.data(), word.c_str(), size);
    std::string stem = out.data();
    EXPECT_EQ(length, static_cast<int>(stem.size())) << word;
    return stem;
  }
  void ExpectStems(WordRoutine stemmer, Cases cases) {
    for (const auto& [word, stem] : cases)
      EXPECT_EQ(Stem(stemmer, word), stem) << word;
  }

  // Must stay above gsv, whose initialiser reads it; members are initialised in the order of
  // declaration.
  test::TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(StemmingTest, English) {
  ExpectStems(STEM_english, {{"running", "RUNN"},
                             {"studies", "STUDY"},
                             {"flies", "FLIE"},
                             {"possibly", "POSS"},
                             {"words", "WORD"},
                             {"cats", "CATS"},
                             {"classes", "CLASS"},
                             {"apple", "APPLE"},
                             {"dissolved", "DISSOLUT"},
                             {"organizations", "ORGANIZ"},
                             {"capabilities", "CAP"},
                             {"ordinary", "ORDINARY"}});
}

TEST_F(StemmingTest, Swedish) {
  ExpectStems(STEM_swedish, {{"forskningarna", "FORSK"},
                             {"bilarna", "BILARNA"},
                             {"inspektor", "INSPEKT"},
                             {"likartad", "LIKART"},
                             {"nationalen", "NATIONAL"},
                             {"internationalen", "INTERNATION"},
                             {"ingenj\224r", "INGENJ"}});
  ExpectStems(STEM_sv8859, {{"\304ndringar", "\304NDRING"}});
}

TEST_F(StemmingTest, German) {
  // Both spellings of Haeuser, with a-umlaut and with "ae", have to meet in HAUS, while the last
  // word keeps its umlaut and is only put in capitals.
  ExpectStems(STEM_german, {{"gefahren", "FAHR"},
                            {"aufgegeben", "AUFGEB"},
                            {"einzuladen", "EINLAD"},
                            {"H\204user", "HAUS"},
                            {"Haeuser", "HAUS"},
                            {"B\201chertisch", "BUECHERT"},
                            {"Stra\341e", "STRASS"},
                            {"Studentinnen", "STUDENT"},
                            {"Notiz", "NOT"},
                            {"Absatz", "ABSATZ"},
                            {"\224de", "\231DE"}});
}

TEST_F(StemmingTest, Spanish) {
  ExpectStems(STEM_spanish, {{"r\240pidamente", "RAPID"},
                             {"organizaci\242n", "ORGANIZ"},
                             {"americanos", "AMERIC"},
                             {"ni\244os", "NI\245O"},
                             {"libros", "LIBR"}});
}

TEST_F(StemmingTest, StemsStayInsideTheBuffer) {
  // With two letters for each umlaut the seven input bytes would grow to ten, but eight bytes hold
  // only seven letters and the terminator.
  EXPECT_EQ(Stem(STEM_german, "B\201\201\201nde", 8), "BUEUEUN");
  const char* pieces[] = {"\201", "\204", "\341", "e", "a", "s", "ge", "auf", "en", "t", "olv", "z", "mente"};
  // The fixed seed gives the same words and sizes in each run, so a failure can be repeated.
  std::mt19937 random(1);
  for (int round = 0; round < 5000; ++round) {
    std::string word;
    for (auto count = random() % 8; count > 0; --count)
      word += pieces[random() % std::size(pieces)];
    for (const WordRoutine stemmer : {STEM_none, STEM_english, STEM_swedish, STEM_sv8859, STEM_german, STEM_spanish}) {
      // Sizes run from 1 to 14; at size 1 only the empty stem passes, as the terminator needs the
      // one byte.
      const std::size_t size = 1 + random() % 14;
      ASSERT_LT(Stem(stemmer, word, size).size(), size) << word;
    }
  }
}

TEST_F(StemmingTest, Soundex) {
  const Cases cases = {{"Robert", "R-163"},  {"rupert", "R-163"}, {"A", "A-000"},         {"tot", "T-300"},
                       {"Pfister", "P-236"}, {"r2d2", "R-737"},   {"Washington", "W-252"}};
  for (const auto& [word, key] : cases)
    EXPECT_STREQ(SNDX_print(gsv, SNDX_code(gsv, word)), key) << word;
  // The code holds the letter above three hexadecimal digits: 'R' is 0x52, and 0x52 * 4096 + 0x163
  // is 0x52163, printed as R-163.
  EXPECT_EQ(SNDX_code(gsv, "Robert"), 'R' * 4096U + 0x163);
  EXPECT_EQ(SNDX_code(gsv, ""), 0U);
}

}  // namespace
}  // namespace zum
