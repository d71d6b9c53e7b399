/*
 * Checks the sorts for plain numbers, records, pointers and linked lists against known orders and
 * against std::stable_sort. The array sorts promise a repeatable order for ties but not the input
 * order, while the list sort keeps ties as they came. The last test shows that a sort asks the
 * yield hook yet finishes whatever it answers.
 */
#include "core/containers/sort.h"

#include <random>
#include <set>

#include <gmock/gmock.h>

#include "support/test_state.h"

namespace zum {
namespace {

using testing::ElementsAre;

// Arrival is the position in the input and tells records with equal keys apart. Only the list sort
// uses next.
struct Record {
  int key;
  int arrival;
  Record* next = nullptr;
};

// The subtraction cannot overflow here, as the keys run from 0 to 66 at most.
int ByKey(const Record& a, const Record& b) { return a.key - b.key; }

TEST(Sort, NumbersSortInEachBuiltInOrder) {
  const test::TestState state;
  const auto sorted = [&](SortOrder order) {
    std::vector<std::uint32_t> longs = {1, 0xFFFFFFFF, 5};
    std::vector<std::uint16_t> shorts = {1, 0xFFFF, 5};
    SORT_u32(state.gsv(), longs, order);
    SORT_u16(state.gsv(), shorts, order);
    // Narrowing turns 0xFFFFFFFF into 0xFFFF, so both widths must give the same order.
    EXPECT_EQ(shorts, std::vector<std::uint16_t>(longs.begin(), longs.end()));
    return std::vector<int>(longs.begin(), longs.end());
  };
  EXPECT_THAT(sorted(SortOrder::kAscending), ElementsAre(1, 5, -1));
  EXPECT_THAT(sorted(SortOrder::kDescending), ElementsAre(-1, 5, 1));
  // As signed numbers the all-ones value is -1 and comes first; as unsigned it is the largest and
  // comes last.
  EXPECT_THAT(sorted(SortOrder::kSignedAscending), ElementsAre(-1, 1, 5));
  EXPECT_THAT(sorted(SortOrder::kSignedDescending), ElementsAre(5, 1, -1));
}

TEST(Sort, TiesEndInAFixedOrder) {
  const test::TestState state;
  const auto by_tens = [&](std::vector<std::uint16_t> values) {
    // Ignores the last digit, so 20 and 21 tie.
    SORT_u16(state.gsv(), values, [](std::uint16_t a, std::uint16_t b) { return a / 10 - b / 10; });
    return values;
  };
  // Here 20 and 21 change places while 12 and 13 do not, so the outcome is fixed but not stable.
  EXPECT_THAT(by_tens({20, 21, 12, 13}), ElementsAre(12, 13, 21, 20));
  EXPECT_THAT(by_tens({20, 31, 12, 33, 24, 15}), ElementsAre(15, 12, 20, 24, 31, 33));
}

TEST(Sort, TheArraySortsAgreeAndTheListSortIsStable) {
  const test::TestState state;
  std::mt19937 random(1);
  for (int count = 0; count < 200; ++count) {
    std::vector<Record> records(count);
    std::vector<const Record*> pointers;
    Record* list = nullptr;
    // Built from the back so that the list starts at record 0. The vector is not resized
    // afterwards, which keeps the links valid.
    for (int i = count - 1; i >= 0; --i) {
      // Around three records share each key, which gives every larger count plenty of ties.
      records[i] = {static_cast<int>(random() % (1 + count / 3)), i, list};
      list = &records[i];
      pointers.insert(pointers.begin(), list);
    }
    std::vector<Record> stable = records;
    std::stable_sort(stable.begin(), stable.end(), [](const Record& a, const Record& b) { return a.key < b.key; });

    std::vector<Record> sorted = records;
    SORT_records(std::span(sorted), ByKey);
    SORT_pointers(state.gsv(), std::span(pointers), [](const Record* a, const Record* b) { return ByKey(*a, *b); });
    SORT_list(state.gsv(), &list, ByKey);
    for (int i = 0; i < count; ++i, list = list->next) {
      // Only keys are compared with the stable order, since ties may differ; the two array sorts
      // must agree on ties as well.
      ASSERT_EQ(sorted[i].key, stable[i].key);
      ASSERT_EQ(sorted[i].arrival, pointers[i]->arrival);
      ASSERT_EQ(list->arrival, stable[i].arrival);
    }
    // Reaching null after exactly count steps shows that no node was lost or linked twice.
    ASSERT_EQ(list, nullptr);
  }
}

TEST(Sort, TheYieldHookIsAskedButCannotStopASort) {
  const test::TestState state;
  std::set<int> asked;
  state.gsv()->YieldArg = &asked;
  state.gsv()->YieldFnc = [](void* points, int where) -> std::int16_t {
    static_cast<std::set<int>*>(points)->insert(where);
    return 1;
  };
  std::vector<std::uint32_t> values(100);
  std::generate(values.begin(), values.end(), std::mt19937(1));
  SORT_u32(state.gsv(), values, SortOrder::kAscending);
  // The set is destroyed before the state, so the hook must not stay in place.
  state.gsv()->YieldFnc = nullptr;
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_THAT(asked, ElementsAre(702, 704, 705));
}

}  // namespace
}  // namespace zum
