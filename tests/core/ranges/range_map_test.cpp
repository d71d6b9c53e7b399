/*
 * Tests containers for ranges of 32-bit keys: a balanced tree of spans, a map that gives a value
 * to a range, and a sorted list of keys with a covered part. The fixture builds trees and maps
 * from pairs of first key and exclusive end, and frees them in its destructor while the state
 * still exists. Tests read the ranges or values back, some with the tree check switched on through
 * the state's debug flags.
 */
#include <numeric>
#include <random>

#include <gmock/gmock.h>

#include "core/ranges/avl_node.h"
#include "core/ranges/avl_tree.h"
#include "core/ranges/nmap.h"
#include "core/ranges/sorted_list.h"
#include "messages/containers.h"
#include "support/captured_output.h"
#include "support/test_state.h"

namespace zum {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;
using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

class RangeTest : public testing::Test {
 protected:
  ~RangeTest() override {
    for (AvlTree* tree : trees_) {
      AvlFree(gsv, tree);
    }
    for (Nmap* map : maps_) {
      NMAP_free(gsv, map);
    }
  }

  AvlTree* tree_of(const Ranges& ranges, const AvlSettings& settings = {}) {
    // emplace_back adds a null slot for the call to fill, which also makes the fixture the owner.
    // The slot's address is good only until the vector grows.
    EXPECT_EQ(AvlNew(gsv, settings, &trees_.emplace_back()), kOk);
    for (const auto& [key, end] : ranges) {
      // The tree wants a length and not an end: {10, 20} is written as key 10, range 10.
      EXPECT_EQ(AvlWrite(gsv, trees_.back(), {key, end - key}), kOk);
    }
    return trees_.back();
  }

  // Each range has its end as its value.
  Nmap* map_of(const Ranges& ranges, NmapMerge merge = NmapMerge::kKeepApart, NmapWidth width = NmapWidth::kWord) {
    EXPECT_EQ(NMAP_new(gsv, merge, width, &maps_.emplace_back()), kOk);
    for (const auto& [key, end] : ranges) {
      EXPECT_EQ(NMAP_write(gsv, maps_.back(), key, end - key, {end}), kOk);
    }
    return maps_.back();
  }

  static Ranges ranges_of(AvlTree* tree) {
    Ranges ranges;
    // The position is kept in the tree itself, so nothing may seek or start another walk in it
    // during this loop.
    for (const AvlSpan* span = AvlFirst(tree); span != nullptr; span = AvlNext(tree)) {
      ranges.emplace_back(span->key, span->end());
    }
    return ranges;
  }

  static std::int64_t value_at(Nmap* map, std::uint32_t key) {
    NmapHit hit;
    // An unmapped key gives -1, which 64 bits keep apart from the 32-bit values.
    return NMAP_find(map, key, &hit) == kOk ? std::int64_t{hit.value.number} : -1;
  }

  test::TestState state;
  GlobalState* gsv = state.gsv();

 private:
  std::vector<AvlTree*> trees_;
  std::vector<Nmap*> maps_;
};

TEST_F(RangeTest, TouchingRangesMergeWithinTheLimitAndOverlappingOnesAlways) {
  // The limit is the greatest length that joining touching ranges may produce: 10 to 20 and 20 to
  // 30 make 20 keys, allowed at 20 and not at 19. In the fifth case the filled gap joins its left
  // neighbour, which reaches 20, so the right one stays apart. Overlap merges whatever the limit:
  // 5 to 25 meets all three ranges and leaves 0 to 30.
  const struct {
    std::int32_t limit;
    Ranges written;
    Ranges expected;
  } cases[] = {
      {kMergeNever, {{10, 20}, {20, 30}}, {{10, 20}, {20, 30}}},
      {kMergeAlways, {{10, 20}, {30, 40}, {20, 30}}, {{10, 40}}},
      {19, {{20, 30}, {10, 20}}, {{10, 20}, {20, 30}}},
      {20, {{20, 30}, {10, 20}}, {{10, 30}}},
      {20, {{10, 20}, {30, 40}, {20, 30}}, {{10, 30}, {30, 40}}},
      {kMergeNever, {{0, 10}, {12, 14}, {20, 30}, {5, 25}}, {{0, 30}}},
  };
  for (const auto& [limit, written, expected] : cases) {
    EXPECT_EQ(ranges_of(tree_of(written, {.merge_limit = limit})), expected);
  }
}

TEST_F(RangeTest, TheTreeAgreesWithASetOfKeysAndStaysInBalance) {
  constexpr std::uint32_t kKeys = 1000;
  constexpr std::uint32_t kLongestSpan = 12;
  // The tree now checks itself as it changes, and damage would leave messages, which the end of
  // the test looks for.
  gsv->debug.set(Debug::kCheckTrees);
  std::mt19937 random(1);
  for (const std::int32_t limit : {kMergeNever, kMergeAlways, 10}) {
    AvlTree* tree = tree_of({}, {.merge_limit = limit});
    // One character stands for one key, 'x' if covered. The extra room takes a span that starts at
    // the last key: 999 + 12 is still within 1012.
    std::string model(kKeys + kLongestSpan, '.');
    for (int step = 0; step < 1500; ++step) {
      const auto key = static_cast<std::uint32_t>(random() % kKeys);
      const auto range = static_cast<std::uint32_t>(1 + random() % kLongestSpan);
      const bool write = random() % 2 == 0;
      ASSERT_EQ(write ? AvlWrite(gsv, tree, {key, range}) : AvlDelete(gsv, tree, {key, range}), kOk);
      model.replace(key, range, range, write ? 'x' : '.');

      std::string held(model.size(), '.');
      std::uint32_t first_free = 0;
      for (const auto& [begin, end] : ranges_of(tree)) {
        ASSERT_TRUE(first_free <= begin && begin < end) << "limit " << limit << ", step " << step;
        held.replace(begin, end - begin, end - begin, 'x');
        // Where touching ranges merge, the next one must leave at least one key free; otherwise it
        // may begin right at the end.
        first_free = limit == kMergeAlways ? end + 1 : end;
      }
      ASSERT_EQ(held, model) << "limit " << limit << ", step " << step;
    }
  }
  EXPECT_TRUE(state.messages().empty());
}

TEST_F(RangeTest, EmptyAndWrappingSpansAreRefused) {
  // An end has to fit in 32 bits, so key 0xFFFFFFFF cannot be held: a span of 1 there would end at
  // 0 again.
  AvlTree* tree = tree_of({{0, 0xFFFFFFFF}});
  for (AvlSpan span : {AvlSpan{5, 0}, AvlSpan{0xFFFFFFFF, 1}}) {
    EXPECT_THAT((std::array{AvlWrite(gsv, tree, span), AvlDelete(gsv, tree, span), AvlWalk(tree, &span),
                            AvlVisit(tree, &span), AvlFind(tree, &span, AvlMatch::kClipped)}),
                testing::Each(kFailed));
  }
}

TEST_F(RangeTest, SeeksFallBackAndFindsClip) {
  AvlTree* tree = tree_of({{10, 20}, {50, 60}});
  // Ends are exclusive, so key 20 lies in no range and the fallback decides.
  EXPECT_EQ(avlSeek(tree, 20, AvlFallback::kNone), nullptr);
  EXPECT_EQ(avlSeek(tree, 20, AvlFallback::kBefore)->key, 10U);
  EXPECT_EQ(avlSeek(tree, 60, AvlFallback::kAfter), nullptr);
  EXPECT_EQ(avlSeek(tree, 60, AvlFallback::kAfterElseBefore)->key, 50U);
  EXPECT_EQ(avlSeek(tree, 0, AvlFallback::kBeforeElseAfter)->key, 10U);
  EXPECT_EQ(AvlCurrent(tree)->key, 10U);

  AvlSpan span{15, 10};
  // 15 to 25 runs past the end of 10 to 20, so it has no whole match. The next span, 30 to 130, is
  // clipped to 50 to 60.
  EXPECT_EQ(AvlFind(tree, &span, AvlMatch::kWhole), kFailed);
  span = {30, 100};
  EXPECT_EQ(AvlFind(tree, &span, AvlMatch::kClipped), kOk);
  EXPECT_THAT(std::pair(span.key, span.range), Pair(50, 10));
}

TEST_F(RangeTest, TheCheckReportsAndPrintsADamagedTree) {
  test::CapturedOutput output(gsv);
  AvlPrint(gsv, tree_of({}));
  EXPECT_EQ(output.take(), "<Empty Tree>\n");

  AvlTree* tree = tree_of({{10, 20}, {50, 60}});
  // Key 50 hangs to the right of the root, so a balance of 0 is false. A delete that removes
  // nothing is enough to run the check.
  tree->root->balance = 0;
  gsv->debug.set(Debug::kCheckTrees);
  EXPECT_EQ(AvlDelete(gsv, tree, {0, 1}), kOk);
  EXPECT_THAT(state.text_of(msg::kAvlWrongBalance), HasSubstr("Enter AvlDelete:"));
  EXPECT_THAT(output.take(), HasSubstr("\n    R:: Key: 50, Range: 10, Node: 0x"));
}

TEST_F(RangeTest, AMappedRangeKeepsTheValueOfItsFirstKeyAndGoesOnlyWhole) {
  EXPECT_EQ(value_at(map_of({{0, 10}, {10, 20}}), 15), 20);
  EXPECT_EQ(value_at(map_of({{0, 10}, {10, 20}}, NmapMerge::kMerge), 15), 10);
  // A write inside a range loses its own value, while one at the same first key gives its value to
  // the whole range, even at 8.
  EXPECT_EQ(value_at(map_of({{0, 10}, {2, 5}}), 3), 10);
  EXPECT_EQ(value_at(map_of({{0, 10}, {0, 5}}), 8), 5);
  EXPECT_EQ(value_at(map_of({{0, 0x12345}}, NmapMerge::kKeepApart, NmapWidth::kShort), 0), 0x2345);

  Nmap* map = map_of({{0, 10}});
  // Part of a range cannot be removed, at its start or in its middle, and all ten keys stay
  // mapped.
  EXPECT_EQ(NMAP_delete(gsv, map, 0, 5), kFailed);
  EXPECT_EQ(NMAP_delete(gsv, map, 3, 2), kFailed);
  EXPECT_EQ(NmapCountMapped(map, 0, 100), 10U);
  EXPECT_EQ(NMAP_delete(gsv, map, 0, 10), kOk);
  EXPECT_EQ(value_at(map, 0), -1);

  NmapHit hit;
  ASSERT_EQ(NMAP_write(gsv, map, 5, 3, {.object = &hit}), kOk);
  ASSERT_EQ(NMAP_find(map, 7, &hit), kOk);
  EXPECT_EQ(std::tuple(hit.range, hit.offset, hit.value.object), std::tuple(3U, 2U, &hit));

  // An unknown width is reported, yet the map is made and works.
  EXPECT_EQ(value_at(map_of({{0, 10}}, NmapMerge::kMerge, static_cast<NmapWidth>(3)), 0), 10);
  EXPECT_THAT(state.take_text(), HasSubstr("Nmap type"));
}

TEST_F(RangeTest, ClippingTakesAMappedHeadOrTailOff) {
  const auto clip = [&](const Ranges& mapped) {
    std::uint32_t key = 0;
    std::uint32_t length = 100;
    // The request covers 0 to 100. A mapped head moves the key and a mapped tail shortens the
    // length. A mapped middle would leave two pieces, so it is refused and both values stay as
    // they were.
    const StatusCode status = NMAP_clip(gsv, map_of(mapped), &key, &length);
    return std::vector<std::int64_t>{status, key, length};
  };
  EXPECT_THAT(clip({}), ElementsAre(kNothingMapped, 0, 100));
  EXPECT_THAT(clip({{0, 30}}), ElementsAre(kOk, 30, 70));
  EXPECT_THAT(clip({{40, 200}}), ElementsAre(kOk, 0, 40));
  EXPECT_THAT(clip({{40, 60}}), ElementsAre(kFailed, 0, 100));
  EXPECT_THAT(state.take_text(), HasSubstr("Nmap invalid range 0 100"));
}

TEST_F(RangeTest, TheAdjacentValueIsAboveIfAnyAndElseBelow) {
  Nmap* below = map_of({{1, 2}, {4, 5}});
  Nmap* above = map_of({{10, 11}, {20, 21}});
  const auto adjacent = [&](std::uint32_t low, std::uint32_t high) {
    NmapValue value;
    return NMAP_adjacent_value(below, above, low, high, &value) == kOk ? value.number : 0;
  };
  // The search goes strictly beyond the given keys. Above 10 lies 20 with the value 21. Nothing
  // lies above 20, so below 4 comes 1 with the value 2, and below 1 there is nothing.
  EXPECT_THAT((std::array{adjacent(4, 10), adjacent(4, 20), adjacent(1, 20), adjacent(0, 20)}),
              ElementsAre(21, 2, 0, 0));
}

TEST_F(RangeTest, SortedListSearchesCountsAndFindsRuns) {
  SortedList* list = nullptr;
  ASSERT_EQ(SLST_new(gsv, &list), kOk);
  const auto byte_of = [](std::uint32_t key) -> std::uint8_t { return key < 7 ? 1 : 2; };
  ASSERT_EQ(SLST_set_keys(gsv, list, std::array{5U, 6U, 7U, 9U}, byte_of), kOk);
  std::vector<std::uint32_t> too_many(kMaxListedKeys + 1);
  std::iota(too_many.begin(), too_many.end(), 0);
  // The refused call must leave the four keys in place, since the searches below rely on them.
  EXPECT_EQ(SLST_set_keys(gsv, list, too_many, byte_of), msg::kSortedListNoRoom);

  std::uint16_t index = 0;
  EXPECT_FALSE(SLST_search(list, 4, &index));
  EXPECT_EQ(index, kNoListIndex);
  EXPECT_FALSE(SLST_search(list, 8, &index));
  // An unlisted key gives the index of the last key below it, here 7, and 4 has none.
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(SLST_set(list, 8, 1));

  Ranges runs;
  index = 0;
  // A run needs consecutive keys of equal value: 7 differs from 6 in value, and 9 does not follow
  // 7. The pairs collected here hold a length and not an end.
  for (ValueRun run; SLST_run(list, &index, &run) == kOk; index += run.length) {
    runs.emplace_back(run.first, run.length);
  }
  EXPECT_EQ(runs, (Ranges{{5, 2}, {7, 1}, {9, 1}}));

  ASSERT_EQ(SLST_map_range(gsv, list, 4, 8), kOk);
  ASSERT_EQ(SLST_delete_range(gsv, list, 6, 2), kOk);
  // Coverage is separate from the listing: 4 to 11 without 6 and 7 leaves six covered keys, while
  // all four stay listed.
  const ListCounts counts = SLST_count(list, 0, 100);
  EXPECT_THAT(std::pair(counts.listed, counts.covered), Pair(4, 6));
  // The nines reveal what is not written: uncovered 6 and 7 give 0, but 8, covered and not listed,
  // is left alone.
  std::array<std::uint8_t, 5> bytes = {9, 9, 9, 9, 9};
  SLST_get_range(list, 5, 5, ValueForm::kBytes, bytes.data());
  EXPECT_THAT(bytes, ElementsAre(1, 0, 0, 9, 2));
  SLST_free(gsv, list);
}

}  // namespace
}  // namespace zum
