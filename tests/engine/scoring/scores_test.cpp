/*
 * Tests the arithmetic behind scores: the curves for counts and nearness, the conversion between
 * score bytes and document bits, and the small stack programs that combine leaf scores. Fixed
 * values pin down the edges, and formulas in floating point or simple loops over single documents
 * serve as the reference for the rest. The interpreter is run on one document with results worked
 * out by hand, then on many at once, where it must agree with itself document by document.
 */
#include "engine/scoring/scores.h"

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include <gmock/gmock.h>

#include "core/base/bytes.h"
#include "engine/scoring/score_interpreter.h"

namespace zum {
namespace {

using ::testing::ElementsAre;

TEST(Scores, CountsFollowTheirCurveAndNeverWrap) {
  EXPECT_EQ(EvUtlCountScore(1, 2000), 78);
  EXPECT_EQ(EvScoreOr(78, 78), 81);
  EXPECT_EQ(EvUtlCountScore(0, 0), 0);
  EXPECT_EQ(EvUtlCountScore(1, 0), 100);
  EXPECT_EQ(EvUtlCountScore(1, 65520), 76);
  // A count of 65536 has nothing in its low 16 bits, so cutting it to that width would score it as
  // 0 and not as 100.
  EXPECT_EQ(EvUtlCountScore(65536, 65520), 100);
  for (std::uint32_t count = 1; count < 5000; ++count) {
    // The curve starts just above 75 and nears 100. At 300 * count / 5000 = 1, near a count of 17,
    // half of the remaining 25 is gained and the score is about 88.
    ASSERT_NEAR(EvUtlCountScore(count, 5000), 100.5 - 25 * std::exp2(-300.0 * count / 5000), 0.6) << count;
  }
}

TEST(Scores, NearnessHalvesEveryHundredWords) {
  EXPECT_EQ(EvNearScore(1, 2, true), 100);
  // A single word has no distance to anything, so its span does not matter.
  EXPECT_EQ(EvNearScore(900, 1, true), 100);
  EXPECT_EQ(EvNearScore(0xFFFFFFFF, 2, true), 0);
  // With false as the last argument the span is not a plain number of words: 0x000304, which is
  // 772, scores as 45 words do.
  EXPECT_EQ(EvNearScore(0x020304, 2, false), EvNearScore(200, 2, true));
  EXPECT_EQ(EvNearScore(0x000304, 2, false), EvNearScore(45, 2, true));
  for (std::uint32_t span = 2; span < 1100; ++span) {
    // Three words side by side have a span of 2 and score 100. From there each further 102.4 words
    // halve the score.
    ASSERT_NEAR(EvNearScore(span, 3, true), 100 * std::exp2(-10.0 * (span - 2) / 1024) - 0.5, 0.51) << span;
  }
}

TEST(Scores, VectorsConvertInPlace) {
  std::array<std::uint8_t, 10> vector = {7, 0, 0, 100, 0, 0, 0, 0, 0, 1};
  // Documents 0, 3 and 9 have scores, so the bits are 0x09 in the first byte and 0x02 in the
  // second.
  EXPECT_EQ(EvVectorConvert(vector.data(), vector.data(), 10, VectorConversion::kScoresToBits), 3U);
  EXPECT_THAT(std::span(vector).first(2), ElementsAre(0x09, 0x02));
  // Two bytes of bits grow into ten of scores in the same buffer, so no bit may be overwritten
  // before it is read. The scores 7 and 1 come back as 100, since a bit tells only that there was
  // a hit.
  EXPECT_EQ(EvVectorConvert(vector.data(), vector.data(), 10, VectorConversion::kBitsToScores), 3U);
  EXPECT_THAT(vector, ElementsAre(100, 0, 0, 100, 0, 0, 0, 0, 0, 100));
}

// Vectors are read eight documents at a time, so every length up to a few words, with scores and bits in each place.
TEST(Scores, VectorsTreatEachDocumentAloneAtEveryLength) {
  std::mt19937 chance(5);
  for (std::size_t count = 0; count <= 40; ++count) {
    for (int round = 0; round < 20; ++round) {
      std::vector<std::uint8_t> scores(count);
      std::vector<std::uint8_t> restriction((count + 7) / 8);
      for (std::uint8_t& score : scores) {
        score = chance() % 3 == 0 ? static_cast<std::uint8_t>(chance()) : 0;
      }
      for (std::uint8_t& bits : restriction) {
        // Every fourth round lets all documents through; the others mix the bits at random.
        bits = static_cast<std::uint8_t>(round % 4 == 0 ? 0xFF : chance());
      }
      // Filled with a value that is not zero, so that a byte the conversion fails to write shows
      // up in the checks below.
      std::vector<std::uint8_t> bits((count + 7) / 8, 0xEE);
      const std::size_t hits = EvVectorConvert(scores.data(), bits.data(), count, VectorConversion::kScoresToBits);
      std::vector<std::uint8_t> back(count, 0xEE);
      EXPECT_EQ(EvVectorConvert(bits.data(), back.data(), count, VectorConversion::kBitsToScores), hits);
      std::vector<std::uint8_t> clamped = scores;
      EvClampScores(clamped);
      std::vector<std::uint8_t> kept = scores;
      EvKeepRestricted(kept, restriction.data());
      std::size_t expected_hits = 0;
      for (std::size_t document = 0; document < count; ++document) {
        const bool hit = scores[document] != 0;
        expected_hits += hit ? 1 : 0;
        ASSERT_EQ(BitTest(bits.data(), document), hit) << count << " " << document;
        ASSERT_EQ(back[document], hit ? 100 : 0) << count << " " << document;
        ASSERT_EQ(clamped[document], std::min<std::uint8_t>(scores[document], 100)) << count << " " << document;
        ASSERT_EQ(kept[document], BitTest(restriction.data(), document) ? scores[document] : 0) << count;
      }
      ASSERT_EQ(hits, expected_hits) << count;
      // The bits after the last document, in the byte that it shares, have to be cleared as well.
      for (std::size_t rest = count; rest < bits.size() * 8; ++rest) {
        ASSERT_FALSE(BitTest(bits.data(), rest)) << count;
      }
    }
  }
}

// Weights are fractions of 0x8000, so 0x4000 halves a score.
constexpr std::uint16_t kOne = 0x8000;
constexpr std::uint16_t kHalf = 0x4000;
constexpr std::uint8_t kUntouched = 0xEE;

/// Over one document, which plain leaf 1 finds and 0 does not, and which the graded leaves give 50, 75 and 100.
std::array<std::uint8_t, 3> Interpret(std::vector<std::uint16_t> code, std::size_t delivered = 0,
                                      std::uint8_t restriction = 1) {
  std::array<std::uint8_t, 2> bits = {0, 1};
  std::array<std::uint8_t, 3> scores = {50, 75, 100};
  std::array<std::uint8_t, 3> output = {kUntouched, kUntouched, kUntouched};
  std::uint16_t slot = 0;
  // A code of 0 ends the program. The cases leave it out, and the vector is taken by value so that
  // it can be added here.
  code.push_back(0);
  RetScoreRun({code, 1, bits.data(), scores.data(), &slot, delivered}, output.data(), &restriction, 0, 1);
  return output;
}

TEST(ScoreInterpreter, GivesTheWorkedScores) {
  const struct {
    const char* name;
    std::vector<std::uint16_t> code;
    int score;
  } cases[] = {
      {"and with an absent leaf", {14, 2, kOne, 13, 0, kOne, 4, 2, kOne}, 0},
      {"weighted or", {14, 0, kOne, 14, 1, kOne, 5, 2, kHalf}, 38},
      {"accrue", {13, 1, kHalf, 14, 0, kOne, 10, 2, kOne}, 75},
      {"average", {14, 0, kOne, 14, 1, kOne, 14, 2, kOne, 8, 3, kOne}, 75},
      {"a full sum drops the rest", {14, 0, kOne, 14, 0, kOne, 14, 1, kOne, 14, 1, kOne, 19, 3, kOne, 21, 2, kOne}, 50},
      {"product of 0", {14, 0, kOne, 14, 1, kOne, 13, 0, kOne, 20, 2, kHalf, 6, 2, kOne}, 50},
      {"complement", {14, 1, kOne, 23, 1, kOne}, 25},
      {"complement of two leaves no operand behind",
       {14, 2, kOne, 13, 0, kOne, 14, 1, kOne, 23, 2, kOne, 4, 2, kOne},
       25},
      {"yes or no", {14, 0, kOne, 2, 24, 1, kHalf}, 50},
      {"negation", {13, 0, kOne, 1, kHalf}, 50},
      {"a slot keeps the unweighted value", {14, 1, kOne, 15, 0, 0, 16, 0, kOne, 6, 2, kOne}, 75},
      {"unknown opcode", {14, 1, kOne, 26, 1, kOne}, kUntouched},
  };
  for (const auto& [name, code, score] : cases) {
    // An unknown opcode leaves the output byte as it was, which differs from a score of 0.
    EXPECT_EQ(Interpret(code)[0], score) << name;
  }
  // Two scores are delivered, the one pushed last coming first; the third byte stays untouched.
  EXPECT_THAT(Interpret({14, 0, kOne, 14, 1, kOne, 17, 2, kOne}, 2), ElementsAre(75, 50, kUntouched));
  // The restriction has no bit for the document, so nothing is written for it.
  EXPECT_EQ(Interpret({14, 0, kOne}, 0, 0)[0], kUntouched);
}

/// Documents are scored side by side where many are wanted at once, and one by one elsewhere: both give the same.
TEST(ScoreInterpreter, ScoresARunAsItScoresEachDocumentAlone) {
  constexpr std::size_t kDocuments = 300;
  std::mt19937 random(11);
  std::vector<std::uint8_t> bits(2 * ((kDocuments + 7) / 8));
  std::vector<std::uint8_t> scores(3 * kDocuments);
  for (std::uint8_t& byte : bits)
    byte = static_cast<std::uint8_t>(random());
  // Runs of zeros, and bytes above the full score, which count as full.
  for (std::size_t i = 0; i < scores.size(); ++i)
    scores[i] = (i / 40) % 3 == 0 ? 0 : static_cast<std::uint8_t>(random() % 120);
  // Dense at first, then sparse, then empty.
  std::vector<std::uint8_t> restriction((kDocuments + 7) / 8);
  for (std::size_t document = 0; document < 200; ++document) {
    if (document < 100 || random() % 9 == 0) BitSet(restriction.data(), document);
  }
  const std::vector<std::vector<std::uint16_t>> programs = {
      {14, 0, kOne, 14, 1, kOne, 5, 2, kHalf},
      {14, 2, kOne, 13, 0, kOne, 4, 2, kOne},
      {13, 1, kHalf, 14, 0, kOne, 14, 2, 0x6000, 10, 3, kOne},
      {14, 0, kOne, 14, 1, kOne, 14, 2, kOne, 8, 3, kOne},
      {14, 0, kOne, 14, 0, kOne, 14, 1, kOne, 14, 1, kOne, 19, 3, kOne, 21, 2, kOne},
      {14, 0, kOne, 14, 1, kOne, 13, 0, kOne, 20, 2, kHalf, 6, 2, kOne},
      {14, 2, kOne, 13, 0, kOne, 14, 1, kOne, 23, 2, kOne, 4, 2, kOne},
      {14, 0, kOne, 2, 24, 1, kHalf, 13, 1, kOne, 1, kHalf, 6, 2, kOne},
      {14, 1, kOne, 15, 0, 0, 16, 0, kOne, 14, 2, kOne, 15, 1, kHalf, 16, 1, kOne, 6, 3, kOne},
      // A slot loaded before it is saved holds the document before.
      {16, 0, kOne, 14, 1, kOne, 15, 0, kOne, 6, 2, kOne},
      {14, 1, kOne, 26, 1, kOne},
  };
  for (const std::size_t delivered : {0, 3}) {
    for (std::vector<std::uint16_t> code : programs) {
      // Two more leaves go on top of the program's own score, and the three are delivered
      // together. This shows that the stack below the last operands is right as well.
      if (delivered != 0) code.insert(code.end(), {14, 0, kOne, 14, 2, kOne, 17, 3, kHalf});
      code.push_back(0);
      for (const std::uint8_t* restricted : std::array<const std::uint8_t*, 2>{restriction.data(), nullptr}) {
        SCOPED_TRACE(testing::Message() << code[0] << "," << code[1] << " of " << code.size() << " delivering "
                                        << delivered << (restricted != nullptr ? " restricted" : ""));
        // Slots keep their values from one document to the next, and one program loads before it
        // saves. Both passes must therefore start from zeros, or the first document could differ.
        std::array<std::uint16_t, 2> slots{};
        const ScoreData data = {code, kDocuments, bits.data(), scores.data(), slots.data(), delivered};
        // Both outputs begin with the same filler, so documents that the restriction skips compare
        // as equal only if neither pass writes to them.
        std::vector<std::uint8_t> run(kDocuments * std::max<std::size_t>(delivered, 1), kUntouched);
        std::vector<std::uint8_t> alone = run;
        // Runs that begin and end within bytes of the restriction.
        RetScoreRun(data, run.data(), restricted, 0, 13);
        // The three runs cover 0 to 12, 13 to 182 and 183 to 299 without a gap. They share the
        // slots and go in order, just as the single documents do below.
        RetScoreRun(data, run.data(), restricted, 13, 170);
        RetScoreRun(data, run.data(), restricted, 183, kDocuments - 183);
        slots = {};
        for (std::size_t document = 0; document < kDocuments; ++document)
          RetScoreRun(data, alone.data(), restricted, document, 1);
        EXPECT_EQ(run, alone);
      }
    }
  }
}

}  // namespace
}  // namespace zum
