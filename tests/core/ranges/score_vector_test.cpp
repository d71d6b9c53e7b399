/*
 * Changes score vectors at random beside a plain array and demands that reads, counts and runs
 * agree, then tests copies, memory use, single documents, failed allocations and bit arrays. In
 * Modelled, change() applies one operation to vector and model alike, note() records what the
 * vector's kind makes of a value, and the check functions read the vector back. An undefined
 * document reads as 0 but is counted apart from a defined 0.
 */
#include "core/ranges/score_vector.h"

#include <optional>
#include <random>

#include <gmock/gmock.h>

#include "core/base/bytes.h"
#include "core/base/scope_guard.h"
#include "core/ranges/bit_vector.h"
#include "support/faults.h"
#include "support/test_state.h"

namespace zum {
namespace {

using testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;

constexpr std::array kKinds = {VectorKind::kPresence, VectorKind::kBit, VectorKind::kScore};

Bytes Packed(const Bytes& values) {
  Bytes bits(BitArrayBytes(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] != 0) BitSet(bits.data(), i);
  }
  return bits;
}

// A vector beside a plain array of what it should hold.
struct Modelled {
  using Model = std::vector<std::optional<std::uint8_t>>;
  static constexpr std::uint32_t kDocuments = 3000;

  Modelled(GlobalState* state, VectorKind vector_kind) : gsv(state), kind(vector_kind) {
    EXPECT_EQ(TDIM_new(gsv, kind, &vector), kOk);
  }
  ~Modelled() { TDIM_free(gsv, vector); }

  // A presence vector records a hit whatever value is written, even 0; a bit vector keeps only
  // whether the value is nonzero.
  void note(std::uint32_t document, std::uint8_t value) {
    model[document] = kind == VectorKind::kScore ? value : kind == VectorKind::kPresence || value != 0;
  }
  Bytes encoded(const Bytes& values) const { return kind == VectorKind::kScore ? values : Packed(values); }

  void change(std::mt19937& random) {
    const std::uint32_t first = random() % kDocuments;
    // Most changes span up to 40 documents, and about one in thirty may reach to the end. As first
    // is below kDocuments, the divisor is at least 1 and the range stays inside the model.
    const std::uint32_t count = 1 + random() % std::min(kDocuments - first, random() % 30 == 0 ? kDocuments : 40);
    const auto any_value = [&] { return static_cast<std::uint8_t>(random() % 3 * 50); };
    Bytes values(count, any_value());
    switch (random() % 4) {
      case 0:
        ASSERT_EQ(TDIM_set(gsv, vector, first, values[0]), kOk);
        return note(first, values[0]);
      case 1:
        ASSERT_EQ(TDIM_delete_range(gsv, vector, first, count), kOk);
        std::fill_n(model.begin() + first, count, std::nullopt);
        return;
      case 2:
        ASSERT_EQ(TDIM_set_range(gsv, vector, first, count, values[0]), kOk);
        for (std::uint32_t i = 0; i < count; ++i) {
          note(first + i, values[0]);
        }
        return;
      default:
        std::generate(values.begin(), values.end(), any_value);
        ASSERT_EQ(TDIM_set_range(gsv, vector, first, count, encoded(values)), kOk);
        for (std::uint32_t i = 0; i < count; ++i) {
          // A zero bit in the array leaves a presence vector's document as it was, while the other
          // kinds store a defined 0.
          if (kind != VectorKind::kPresence || values[i] != 0) note(first + i, values[i]);
        }
    }
  }

  void check_range(std::uint32_t first, std::uint32_t count) {
    Bytes expected;
    VectorCounts tally;
    for (std::uint32_t document = first; document < first + count; ++document) {
      expected.push_back(model[document].value_or(0));
      ASSERT_EQ(TDIM_get(vector, document), expected.back()) << document;
      tally.hits += expected.back() != 0;
      tally.defined += model[document].has_value();
    }
    // Nonzero filler proves that undefined documents are written as 0 and not skipped.
    Bytes read = encoded(Bytes(count, 0xAA));
    TDIM_get_range(vector, first, count, read.data());
    ASSERT_EQ(read, encoded(expected));

    VectorCounts counts;
    // One undefined document in the range is enough for kPartlyDefined, and the counts are filled
    // in all the same.
    ASSERT_EQ(TDIM_count_range(vector, first, count, &counts), tally.defined < count ? kPartlyDefined : kOk);
    ASSERT_EQ(std::pair(counts.hits, counts.defined), std::pair(tally.hits, tally.defined));
  }

  void check_runs() {
    Model found(kDocuments);
    std::uint32_t position = 0;
    for (ValueRun run; TDIM_next_run(vector, &position, &run) == kOk;) {
      // Runs that touch must differ in value. After a gap the entry before the run is still
      // nullopt, which is unequal to any value.
      ASSERT_TRUE(run.first == 0 || found[run.first - 1] != run.value) << "a run was cut at " << run.first;
      std::fill_n(found.begin() + run.first, run.length, run.value);
    }
    ASSERT_EQ(position, kRunsEnded);
    ASSERT_TRUE(found == model);
  }

  GlobalState* gsv;
  VectorKind kind;
  ScoreVector* vector = nullptr;
  Model model = Model(kDocuments);
};

class ScoreVectors : public testing::Test {
 protected:
  ScoreVectors() { gsv->debug.set(Debug::kCheckTrees); }

  test::TestState state;
  GlobalState* gsv = state.gsv();
  std::mt19937 random{1};
};

TEST_F(ScoreVectors, AgreeWithAPlainArrayUnderRandomChanges) {
  for (const VectorKind kind : kKinds) {
    Modelled subject(gsv, kind);
    for (int step = 0; step < 3000; ++step) {
      subject.change(random);
      // The first is at most 2699 and the count at most 300, so the range stays within the 3000
      // documents.
      subject.check_range(random() % 2700, 1 + random() % 300);
      if (step % 50 == 0) subject.check_runs();
      // A failed ASSERT in a helper returns from that helper alone, so the loop has to ask for
      // itself.
      ASSERT_FALSE(HasFailure()) << "step " << step;
    }
  }
  EXPECT_EQ(state.text(), "");
}

TEST_F(ScoreVectors, ACopyOfAnyKindLiesOverTheDestination) {
  for (const VectorKind from : kKinds) {
    for (const VectorKind to : kKinds) {
      Modelled source(gsv, from);
      Modelled destination(gsv, to);
      for (int step = 0; step < 150; ++step) {
        source.change(random);
        destination.change(random);
      }
      ASSERT_EQ(TDIM_copy(gsv, destination.vector, source.vector), kOk);
      for (std::uint32_t document = 0; document < Modelled::kDocuments; ++document) {
        const auto value = source.model[document];
        // Documents undefined in the source leave the destination alone. A set bit counts as the
        // score 100, and even a defined 0 makes a document present in a presence vector.
        if (value) destination.note(document, from == VectorKind::kScore ? *value : *value * 100);
      }
      destination.check_range(0, Modelled::kDocuments);
      destination.check_runs();
    }
  }
}

TEST_F(ScoreVectors, UniformSegmentsCostNoBlock) {
  const Modelled subject(gsv, VectorKind::kScore);
  const std::size_t empty = state.blocks_in_use();
  for (std::uint32_t document = 1; document <= 3000; ++document) {
    ASSERT_EQ(TDIM_set(gsv, subject.vector, document, 100), kOk);
  }
  // Three thousand equal scores cost two blocks in all, and one differing value costs a third.
  EXPECT_EQ(state.blocks_in_use(), empty + 2);
  ASSERT_EQ(TDIM_set(gsv, subject.vector, 10, 0), kOk);
  EXPECT_EQ(state.blocks_in_use(), empty + 3);
  ASSERT_EQ(TDIM_set(gsv, subject.vector, 10, 100), kOk);
  ASSERT_EQ(TDIM_set_range(gsv, subject.vector, 5000, 10, Bytes(10, 55)), kOk);
  // Document 10 is back at 100 and ten scores were added far away, yet the total has not grown.
  EXPECT_EQ(state.blocks_in_use(), empty + 3);
}

TEST_F(ScoreVectors, SinglesKeepTheirValuesAndTheOtherDocumentsStayDefined) {
  const Modelled subject(gsv, VectorKind::kScore);
  const auto values = [&] {
    Bytes read(7);
    TDIM_get_range(subject.vector, 9, 7, read.data());
    return read;
  };
  ASSERT_EQ(TDIM_set_range(gsv, subject.vector, 10, 5, Bytes{1, 2, 3, 4, 5}), kOk);
  // The listed documents become singles and keep 2 and 4. The others written before, 10, 12 and
  // 14, now read 0 but stay defined, which makes 2 hits among 5.
  ASSERT_EQ(TDIM_set_keys(gsv, subject.vector, std::array{11U, 13U}), kOk);
  EXPECT_THAT(values(), ElementsAre(0, 0, 2, 0, 4, 0, 0));
  VectorCounts counts;
  EXPECT_EQ(TDIM_count_range(subject.vector, 0, 100, &counts), kPartlyDefined);
  EXPECT_EQ(std::pair(counts.hits, counts.defined), std::pair(2U, 5U));

  ASSERT_EQ(TDIM_set(gsv, subject.vector, 11, 7), kOk);
  // A range write passes over singles: 10 and 12 become 9, but 11 keeps the 7 that a write to it
  // alone has set.
  ASSERT_EQ(TDIM_set_range(gsv, subject.vector, 10, 3, 9), kOk);
  EXPECT_THAT(values(), ElementsAre(0, 9, 7, 9, 4, 0, 0));

  const Modelled other(gsv, VectorKind::kBit);
  ASSERT_EQ(TDIM_set(gsv, other.vector, 15, 1), kOk);
  ASSERT_EQ(TDIM_set_keys(gsv, other.vector, std::array{15U}), kOk);
  ASSERT_EQ(TDIM_set(gsv, other.vector, 11, 1), kOk);
  // A copy does replace a single, so 11 goes from 7 to 100. Document 13 is undefined in the source
  // and stays 4.
  ASSERT_EQ(TDIM_copy(gsv, subject.vector, other.vector), kOk);
  EXPECT_THAT(values(), ElementsAre(0, 9, 100, 9, 4, 0, 100));

  ASSERT_EQ(TDIM_clear(gsv, subject.vector), kOk);
  EXPECT_THAT(values(), testing::Each(0));
}

TEST_F(ScoreVectors, AFailedAllocationLeaksNothingAndLeavesNoEmptySegment) {
  const auto use = [&]() -> StatusCode {
    ScoreVector* vector = nullptr;
    // The guard stands before the first allocation, so it runs on every return below, even if
    // TDIM_new fails.
    const ScopeGuard free_vector([&] { TDIM_free(gsv, vector); });
    ZUM_TRY(TDIM_new(gsv, VectorKind::kScore, &vector));
    if (TDIM_set_range(gsv, vector, 0, 5, Bytes{1, 2, 3, 4, 5}) != kOk) {
      std::uint32_t position = 0;
      ValueRun run;
      // After a failed first write the vector must show no run at all.
      EXPECT_EQ(TDIM_next_run(vector, &position, &run), kEnd);
      return kFailed;
    }
    ZUM_TRY(TDIM_delete_range(gsv, vector, 2, 1));
    ZUM_TRY(TDIM_set(gsv, vector, 2, 9));
    ZUM_TRY(TDIM_set_keys(gsv, vector, std::array{1U, 2U}));
    return TDIM_clear(gsv, vector);
  };
  test::FailEachAllocation(state, [&](const test::ScopedFault& fault) {
    // Old messages go first, so that one found below belongs to this pass. The pass may succeed,
    // but a failure needs both a fault that struck and a message.
    state.clear_messages();
    const StatusCode status = use();
    EXPECT_TRUE(status == kOk || (fault.struck() && !state.messages().empty()));
  });
}

TEST_F(ScoreVectors, BitArraysCombineByTheirTruthTables) {
  const std::pair<BitOp, std::uint8_t> cases[] = {
      {BitOp::kAnd, 0x88}, {BitOp::kCopy, 0xAA}, {BitOp::kOr, 0xEE}, {BitOp::kNor, 0x11}, {BitOp::kNand, 0x77}};
  // 0xAA against 0xCC meets all four pairs of bits, so a result byte is the operation's truth
  // table: 0xCC & 0xAA = 0x88.
  const Bytes source(12, 0xAA);
  for (const auto& [op, result] : cases) {
    Bytes bits(12, 0xCC);
    // The 81 bits are rounded up to 11 whole bytes. The twelfth stays 0xCC and is combined bit by
    // bit below.
    ASSERT_EQ(BIT_combine(gsv, bits.data(), source.data(), 81, op), kOk);
    EXPECT_EQ(std::count(bits.begin(), bits.end(), result), 11);
    for (std::size_t i = 88; i < 96; ++i) {
      // The odd bits of 0xAA are set, which i % 2 supplies. The result is the bit in its place and
      // not 0 or 1: kAnd at 91 gives 0x88 & 1 << 3 = 8.
      EXPECT_EQ(BIT_combine_one(bits.data(), i, op, i % 2 != 0), result & 1 << i % 8);
    }
    EXPECT_EQ(bits.back(), result);
  }

  Bytes bits = {0x00, 0xFC};
  EXPECT_EQ(BIT_combine(gsv, bits.data(), source.data(), 16, static_cast<BitOp>(3)), kFailed);
  EXPECT_THAT(state.take_text(), testing::HasSubstr("Bad bit combo 3"));
  Bytes mask = {0xFF, 0xFF};
  EXPECT_EQ(BIT_count(mask.data(), 10), 10U);
  // The mask is all ones, so the exclusive end given last decides: with 11, bit 10 survives as
  // 0x04 of the second byte, and with 10 nothing is left.
  EXPECT_TRUE(BIT_and_mask(bits.data(), mask.data(), 2, 11));
  EXPECT_THAT(bits, ElementsAre(0x00, 0x04));
  EXPECT_FALSE(BIT_and_mask(bits.data(), mask.data(), 2, 10));
}

}  // namespace
}  // namespace zum
