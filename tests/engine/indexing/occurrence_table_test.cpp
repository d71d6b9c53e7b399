/*
 * Checks that the occurrence table hands out one term for each pair of text and kind, and gives
 * the same one whenever the pair is asked for again. Texts chosen by hand and random ones are
 * looked up in two rounds and both kinds, while a map keeps the index at which each pair first
 * came up. At the end the table is cleared and has to count from 0 again.
 */
#include "engine/indexing/occurrence_table.h"

#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace zum::test {
namespace {

// Terms that a look-up by the first characters, the length or the hash alone would take for one another.
TEST(OccurrenceTable, FindsEachTermByItsWholeTextAndKind) {
  OccurrenceTable table(nullptr, nullptr);
  table.clear();
  std::vector<std::string> texts = {"",
                                    "a",
                                    "ab",
                                    "abc",
                                    "abcd",
                                    "abce",
                                    "abcdefg",
                                    "abcdefgh",
                                    "abcdefgi",
                                    "abcdefghi",
                                    "abcdefghj",
                                    "xbcdefghi",
                                    "abcdefgh1234567",
                                    "abcdefgh1234568",
                                    std::string(250, 'q'),
                                    std::string(249, 'q') + 'r',
                                    std::string("a\0b", 3),
                                    std::string("a\0c", 3),
                                    std::string(9, '\0')};
  std::mt19937 random(5);
  // Enough to make the look-up grow more than once.
  while (texts.size() < 40000) {
    // Lengths of 1 to 20 over four letters make short texts repeat often, as there are just 4 of
    // length one and 16 of length two.
    std::string text(1 + random() % 20, ' ');
    for (char& c : text)
      c = static_cast<char>('a' + random() % 4);
    texts.push_back(text);
  }

  std::map<std::pair<std::string, TermKind>, std::size_t> made;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& text : texts) {
      for (const TermKind kind : {TermKind::kWord, TermKind::kZone}) {
        const Term* term = table.term(text, kind);
        ASSERT_EQ(term->kind, kind);
        ASSERT_EQ(std::string_view(table.text_of(*term), term->length), text);
        // try_emplace keeps the index noted first, so a repeated pair is compared with its
        // earliest place. An index stays comparable even if the terms move as the table grows.
        const auto known = made.try_emplace({text, kind}, term - table.terms().data());
        ASSERT_EQ(known.first->second, static_cast<std::size_t>(term - table.terms().data())) << text;
      }
    }
    ASSERT_EQ(table.terms().size(), made.size());
  }

  table.clear();
  EXPECT_TRUE(table.terms().empty());
  EXPECT_EQ(table.term("abc", TermKind::kWord) - table.terms().data(), 0);
}

}  // namespace
}  // namespace zum::test
