/*
 * Tests how proximity operators count, score and mark the words that take part in a match. A query
 * is parsed and compiled into a program, and the evaluator asks a leaf callback for occurrences
 * within a window of word numbers. That callback answers from a plain string, so a document can be
 * written out in the test and its marks read back from it. Calls to it are counted to bound the
 * work.
 */
#include "engine/scoring/proximity.h"

#include <string>

#include "engine/scoring/scores.h"
#include "support/query_fixture.h"
#include "topic/programs/program.h"

namespace zum {
namespace {

/// A document is a text whose letters are its words, at word numbers from 1. Its one zone is in square brackets.
class ProximityTest : public test::QueryFixture {
 protected:
  /// The occurrences that are marked become capitals.
  ProxMatch match(const std::string& query, std::string* document, ProxFlags flags) {
    const TopicId topic = parse(query);
    EvalProgram* program = nullptr;
    EXPECT_EQ(EvprogNew(gsv, &program, topic), kOk);
    const ProximityProgram& code = *program->proximity;
    // A string without an operator stands for the zone; the others are words, of which the first
    // letter is enough here.
    const auto leaf = [&](std::size_t string, ProxFlags leaf_flags, ProxWindow window) {
      ++leaf_calls;
      return code.strings[string].op == Operator::kNone
                 ? FindZone(*document, window)
                 : FindWord(*code.text(code.strings[string]), document, leaf_flags, window);
    };
    const ProxMatch result =
        ProxEval({code, leaf, flags.has(ProxFlag::kMark)}, ProximityProgram::kRoot, flags | ProxFlag::kWordNumbers, {});
    EvprogFree(gsv, program);
    TopFreeQuery(gsv, topic);
    return result;
  }

  std::size_t leaf_calls = 0;

 private:
  static ProxMatch FindZone(const std::string& document, ProxWindow window) {
    const auto start = static_cast<std::uint32_t>(document.find('[') + 1);
    // Finding gives an index from 0, and adding 1 turns it into a word number. In "a[a.a]a" the
    // zone runs from 2 to 6, with the letters at 3 and 5 inside it.
    const auto end = static_cast<std::uint32_t>(document.find(']') + 1);
    return end < window.from ? ProxMatch() : ProxMatch{start <= window.to ? 1U : 0U, start, end};
  }

  static ProxMatch FindWord(char word, std::string* document, ProxFlags flags, ProxWindow window) {
    ProxMatch found;
    for (std::uint32_t position = std::max(window.from, 1U); position <= document->size(); ++position) {
      char& letter = (*document)[position - 1];
      if (std::tolower(letter) != word) continue;
      // Set before the check against the end of the window, so an occurrence beyond it is not
      // counted but still tells the evaluator where the next one lies.
      if (!found) found.start = position;
      if (position > window.to) break;
      ++found.count;
      found.end = position;
      // Comparing in lower case above lets a letter that is already marked be found again by a
      // later call.
      if (flags.has(ProxFlag::kMark)) letter = static_cast<char>(std::toupper(letter));
      if (flags.has(ProxFlag::kFirstOnly)) break;
    }
    return found;
  }
};

TEST_F(ProximityTest, CountsTheOccurrencesThatTakePart) {
  const std::string gap(20, '.');
  const struct {
    const char* query;
    std::string document;
    std::uint64_t count;
  } cases[] = {
      {"a b", "a.b.ba", 0},
      {"a b", "ab.aab", 4},
      {"a <sentence> b", "aba" + gap + "a" + gap + "ba", 5},
      {"<order><sentence>(a, b)", "aba", 2},
      {"<order><sentence>(a, b)", "ba", 0},
      {"<near/2>(a, b, c)", "a...c.a.b", 100},
      {"<near/6>(a, b)", "a......b", 0},
      {"<near>(a, b)", "a" + gap + "b" + gap + "ba", 100},
      {"<order><near>(a, b)", "ba.a" + gap + "b", EvNearScore(21, 2, true)},
      {"<near>(a)", "aa", 0},
      {"a <in> z", "a[..]", 0},
      {"a <in> z", "a[a.a]a", 2},
      {"<sentence>(<near/8>(a, b), c)", "a...bc" + gap + "ab", EvNearScore(4, 2, true) + 1U},
  };
  // Phrases and sentences count words: "ab.aab" has two phrases of two words, hence 4. Near gives
  // a score from the closest group instead, so in the ordered case the a at 4 and the b at 25 have
  // a span of 21. In the last case the c adds 1 to such a score.
  for (auto [query, document, count] : cases) {
    EXPECT_EQ(match(query, &document, ProxFlag::kCount).count, count) << query << " in " << document;
    EXPECT_EQ(match(query, &document, ProxFlag::kFirstOnly).count > 0, count > 0) << query << " in " << document;
  }
}

TEST_F(ProximityTest, MarksOnlyWhatTakesPart) {
  const std::pair<const char*, std::string> cases[] = {
      {"a b", "a.AB.b.AB"},
      {"<phrase>(a, <any>(b, c))", "AB.c.AC"},
      {"<all>(a, b)", "A.A"},
      {"<near/9>(a b, c)", "ab........C.AB"},
      {"a <sentence> b", "a....................BAB"},
      {"a <in> z", "a[A]a"},
  };
  for (const auto& [query, marked] : cases) {
    // The capitals of the expected text are the marks: it is put in lower case, and marking has to
    // bring them back. For <all> the a is marked even though there is no b.
    std::string document = marked;
    for (char& letter : document) {
      letter = static_cast<char>(std::tolower(letter));
    }
    match(query, &document, ProxFlag::kMark);
    EXPECT_EQ(document, marked) << query;
  }
}

TEST_F(ProximityTest, AsksForEachOccurrenceAFewTimesAtMost) {
  for (const char* query : {"a a b", "<order><near>(a, b)", "<near>(a, b)", "<sentence>(a, b)"}) {
    std::string document;
    while (document.size() < 10000) {
      document += "aaa.b";
    }
    leaf_calls = 0;
    match(query, &document, ProxFlag::kCount);
    // The text has 10000 letters, so the limit is 30000 calls. Starting over from each occurrence
    // would need millions. The phrase "a a b" never completes in this text, which makes it a hard
    // case.
    EXPECT_LT(leaf_calls, 3 * document.size()) << query;
  }
}

}  // namespace
}  // namespace zum
