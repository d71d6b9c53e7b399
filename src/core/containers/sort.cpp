/*
 * One quicksort, which reaches its elements by index through an adapter's compare and swap, serves
 * numbers, pointer slots and records of any size. It partitions until the parts are short, then
 * finishes with one insertion pass over the whole array. Lists arrive as an array of node pointers
 * and go through a bottom-up merge sort instead. In the quicksort, thresholds, pivot choice, scan
 * conditions and swaps all decide where ties land, so changing one can change the result for the
 * same input.
 */
#include "core/containers/sort.h"

#include <algorithm>
#include <utility>

#include "core/runtime/yield.h"

namespace zum {
namespace {

// Shorter parts are left to the final insertion pass.
constexpr std::size_t kPartitionThreshold = 4;
constexpr std::size_t kMedianThreshold = 6;

// Every choice made here shows in the order of ties. `Items` compares and swaps elements by their indexes.
template <typename Items>
class Quicksort {
 public:
  // Without a state the sort does not yield.
  Quicksort(GlobalState* gsv, Items items)
      : gsv_(gsv != nullptr && gsv->YieldFnc != nullptr ? gsv : nullptr), items_(items) {}

  void run(std::size_t count) {
    if (count < 2) return;
    split(0, count);
    bring_least_to_front(std::min(count, kPartitionThreshold));
    for (std::size_t next = 1; next < count; ++next) {
      insert(next);
    }
  }

 private:
  void yield(YieldPoint where) {
    if (gsv_ != nullptr) UTL_yield(gsv_, where);
  }

  // Recurses into the smaller part and loops on the larger, so the depth of recursion grows with
  // the logarithm of the count even when partitions are lopsided. The pivot is already in its
  // final place and belongs to neither part.
  void split(std::size_t begin, std::size_t end) {
    while (end - begin >= kPartitionThreshold) {
      const std::size_t middle = begin + (end - begin) / 2;
      if (end - begin >= kMedianThreshold) center_median(begin, middle, end - 1);
      const std::size_t pivot = partition(begin, middle, end - 1);
      if (pivot - begin <= end - pivot - 1) {
        split(begin, pivot);
        begin = pivot + 1;
      } else {
        split(pivot + 1, end);
        end = pivot;
      }
    }
  }

  // Takes the greater of the first two; if that is above the last, the median is the greater of
  // the other two. For 5, 9, 7 it chooses the 7 and swaps it to the middle, giving 5, 7, 9.
  void center_median(std::size_t first, std::size_t middle, std::size_t last) {
    std::size_t median = items_.compare(first, middle) > 0 ? first : middle;
    if (items_.compare(median, last) > 0) {
      median = median == first ? middle : first;
      if (items_.compare(median, last) < 0) median = last;
    }
    if (median != middle) items_.swap(median, middle);
  }

  // Returns where the pivot ends up.
  std::size_t partition(std::size_t left, std::size_t pivot, std::size_t right) {
    // `left <= pivot <= right` holds throughout, and the pivot's index follows it when a swap
    // moves it. With 1, 3, 2, 9 and the 2 as pivot, the scans stop at the 3 and at the pivot
    // itself; the swap gives 1, 2, 3, 9, and both indexes meet at 1.
    while (true) {
      for (; left < pivot && items_.compare(left, pivot) <= 0; ++left) {
        yield(YieldPoint::kSortLeftScan);
      }
      for (; right > pivot && items_.compare(pivot, right) <= 0; --right) {
        yield(YieldPoint::kSortRightScan);
      }
      if (left == right) return pivot;

      items_.swap(left, right);
      if (left == pivot) {
        pivot = right;
        ++left;
      } else if (right == pivot) {
        pivot = left;
        --right;
      } else {
        ++left;
        --right;
      }
    }
  }

  // Affects ties, though the insertion pass checks for index 0 itself. With 2a, 2b, 1 this gives
  // 1, 2b, 2a, where insertion alone would give 1, 2a, 2b.
  void bring_least_to_front(std::size_t count) {
    std::size_t least = 0;
    for (std::size_t i = 1; i < count; ++i) {
      if (items_.compare(least, i) > 0) least = i;
    }
    if (least != 0) items_.swap(0, least);
  }

  void insert(std::size_t place) {
    for (; place > 0 && items_.compare(place - 1, place) > 0; --place) {
      items_.swap(place - 1, place);
      yield(YieldPoint::kSortRun);
    }
  }

  GlobalState* gsv_;
  Items items_;
};

template <typename Value, typename Compare>
struct Values {
  int compare(std::size_t a, std::size_t b) const { return order(values[a], values[b]); }
  void swap(std::size_t a, std::size_t b) const { std::swap(values[a], values[b]); }

  Value* values;
  Compare order;
};

struct Records {
  std::byte* at(std::size_t index) const { return static_cast<std::byte*>(records) + index * size; }
  int compare(std::size_t a, std::size_t b) const { return order(at(a), at(b)); }
  // Exchanges raw bytes, and needs two different indexes because the ranges must not overlap.
  void swap(std::size_t a, std::size_t b) const { std::swap_ranges(at(a), at(a + 1), at(b)); }

  void* records;
  std::size_t size;
  PointerCompare order;
};

template <typename Value, typename Compare>
void SortValues(GlobalState* gsv, std::span<Value> values, Compare compare) {
  Quicksort(gsv, Values<Value, Compare>{values.data(), compare}).run(values.size());
}

template <typename Value>
void SortNumbers(GlobalState* gsv, std::span<Value> values, SortOrder order) {
  // Flipping the sign bit makes signed order unsigned, and flipping every bit reverses the order.
  constexpr Value kSignBit = Value{1} << (8 * sizeof(Value) - 1);
  // For 16 bits, signed ascending maps -1 (0xFFFF) to 0x7FFF and 1 to 0x8001, so -1 sorts first.
  Value flip = order == SortOrder::kSignedAscending || order == SortOrder::kSignedDescending ? kSignBit : 0;
  if (order == SortOrder::kDescending || order == SortOrder::kSignedDescending) flip = static_cast<Value>(~flip);
  SortValues(gsv, values, [flip](Value a, Value b) { return ((a ^ flip) > (b ^ flip)) - ((a ^ flip) < (b ^ flip)); });
}

}  // namespace

void SORT_u32(GlobalState* gsv, std::span<std::uint32_t> values, SortOrder order) { SortNumbers(gsv, values, order); }

void SORT_u32(GlobalState* gsv, std::span<std::uint32_t> values,
              FunctionRef<int(std::uint32_t, std::uint32_t)> compare) {
  SortValues(gsv, values, compare);
}

void SORT_u16(GlobalState* gsv, std::span<std::uint16_t> values, SortOrder order) { SortNumbers(gsv, values, order); }

void SORT_u16(GlobalState* gsv, std::span<std::uint16_t> values,
              FunctionRef<int(std::uint16_t, std::uint16_t)> compare) {
  SortValues(gsv, values, compare);
}

void SORT_records(void* records, std::size_t count, std::size_t record_size, PointerCompare compare) {
  Quicksort(nullptr, Records{records, record_size, compare}).run(count);
}

void detail::SortPointerSlots(GlobalState* gsv, void* slots, std::size_t count, PointerCompare compare) {
  Quicksort(gsv, Records{slots, sizeof(void*), compare}).run(count);
}

void detail::SortStably(GlobalState* gsv, std::span<void*> elements, PointerCompare compare) {
  // `std::merge` passes the later run's element first and takes it only on true. The arguments are
  // turned round so that `compare` gets the earlier element first; a tie answers false and keeps
  // the earlier one ahead.
  const auto before = [&](const void* a, const void* b) {
    UTL_yield(gsv, YieldPoint::kListSortStep);
    return compare(b, a) > 0;
  };
  // Clamps run bounds to the end: with 5 elements and runs of 2, the one at index 4 merges with an
  // empty run.
  const auto at = [&](std::size_t index) { return elements.data() + std::min(index, elements.size()); };

  std::vector<void*> merged(elements.size());
  for (std::size_t run = 1; run < elements.size(); run *= 2) {
    UTL_yield(gsv, YieldPoint::kListSortPass);
    for (std::size_t i = 0; i < elements.size(); i += 2 * run) {
      std::merge(at(i), at(i + run), at(i + run), at(i + 2 * run), merged.data() + i, before);
    }
    std::copy(merged.begin(), merged.end(), elements.begin());
  }
}

}  // namespace zum
