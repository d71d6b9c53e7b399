/*
 * Exercises the heap allocator and the vector built on it: random use checked against a model,
 * page growth, refused misuse, coloured blocks, the memory reserve, the checking modes, statistics
 * and failing allocations. The fixture gives each test a heap of its own inside a fresh state, and
 * results are read from return values, from the state's block counts and from the messages it
 * recorded. Tests take those messages away after each expected error, so that a later check does
 * not see an earlier one.
 */
#include "core/runtime/heap.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <gmock/gmock.h>

#include "core/runtime/heap_admin.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/heap_vector.h"
#include "core/runtime/memory.h"
#include "messages/low_memory.h"
#include "platform/memory.h"
#include "support/faults.h"
#include "support/test_state.h"

namespace zum {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class HeapTest : public ::testing::Test {
 protected:
  test::TestState state;
  GlobalState* gsv = state.gsv();
  ScopedHeap scoped{gsv, "Test"};
  Heap* heap = scoped.get();
};

// The model of one live block: where it lies, how long it is and which byte fills it, so that
// damage by a neighbour can be noticed later.
struct Block {
  char* data;
  std::size_t size;
  char fill;
};

bool Holds(const char* data, std::size_t size, char fill) {
  // Comparing the range with itself shifted by one byte shows that neighbours are all equal, so
  // checking the first byte settles the rest. An empty range passes without touching the pointer,
  // which may be null.
  return size == 0 || (data[0] == fill && std::memcmp(data, data + 1, size - 1) == 0);
}

TEST_F(HeapTest, RandomUseKeepsBlocksApartZeroedAndAligned) {
  std::mt19937 random(7);
  // The bound is a power of two from 2 to 65536, so small sizes are frequent while some exceed
  // kMaxHeapBlock and take the path for huge blocks.
  const auto some_size = [&] { return 1 + random() % (std::size_t{2} << random() % 16); };
  std::vector<Block> blocks;
  for (int step = 0; step < 30000; ++step) {
    Block block{};
    // The chance of picking an existing block grows with their number, which keeps the population
    // bounded. Three picks in four free the block, so growth and shrinkage balance at a chance of
    // 4/7, near 143 blocks.
    if (!blocks.empty() && random() % 1000 < 500 + blocks.size() / 2) {
      // Swapping with the last item makes the removal cheap, as the order of the blocks does not
      // matter.
      std::swap(blocks[random() % blocks.size()], blocks.back());
      block = blocks.back();
      blocks.pop_back();
      ASSERT_TRUE(Holds(block.data, block.size, block.fill));
      if (random() % 4 != 0) {
        ASSERT_EQ(HEAP_free_huge(gsv, heap, block.data), kOk);
        continue;
      }
    }
    const std::size_t size = some_size();
    const bool small = block.data == nullptr && size <= kMaxHeapBlock;
    // A null block makes HEAP_realloc_huge allocate, which serves new blocks above the limit.
    // Blocks from both calls may later be resized or freed by the huge variants.
    auto* data =
        static_cast<char*>(small ? HEAP_alloc(gsv, heap, size) : HEAP_realloc_huge(gsv, heap, block.data, size));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(data) % alignof(std::max_align_t), 0U);
    // Old contents must survive up to the smaller of the two sizes, and everything beyond must be
    // zero. A new block has an old size of 0, so all of it must be zero.
    const std::size_t kept = std::min(size, block.size);
    ASSERT_TRUE(Holds(data, kept, block.fill) && Holds(data + kept, size - kept, 0));
    // The lowest bit is set so that the fill cannot be zero and be mistaken for fresh memory.
    blocks.push_back({data, size, static_cast<char>(step | 1)});
    std::memset(data, blocks.back().fill, size);
    if (step % 100 == 0) {
      ASSERT_EQ(HEAP_check(gsv, heap), kOk);
    }
  }
  for (const Block& block : blocks)
    HEAP_free_huge(gsv, heap, block.data);
  EXPECT_EQ(HEAP_size(gsv, heap), 0U);
}

TEST_F(HeapTest, PagesDoubleUpTo32KilobytesAndGoBackWhenEmpty) {
  std::vector<void*> blocks;
  std::vector<std::size_t> page_kilobytes;
  // The growth seen in a round comes from the allocation at the end of the round before; a growth
  // of zero means the block fitted into an existing page.
  for (std::size_t size = 0; page_kilobytes.size() < 6; blocks.push_back(HEAP_alloc(gsv, heap, 100))) {
    const std::size_t growth = HEAP_size(gsv, heap) - size;
    // Rounded up, because the size gained is a little less than the full page.
    if (growth != 0) page_kilobytes.push_back((growth + 1023) / 1024);
    size += growth;
  }
  EXPECT_THAT(page_kilobytes, ElementsAre(16, 4, 8, 16, 32, 32));

  const int pages_and_others = gsv->memory.live_allocs;
  for (void* block : blocks)
    HEAP_free(gsv, heap, block);
  // One allocation fewer for each of the six pages once their blocks are gone.
  EXPECT_EQ(gsv->memory.live_allocs, pages_and_others - 6);
}

TEST_F(HeapTest, MisuseIsAnInternalErrorThatLosesNothing) {
  // The call under test has already run when its result arrives here, so its message is waiting to
  // be taken.
  const auto refused = [&](bool failed, const char* text) {
    EXPECT_TRUE(failed) << text;
    EXPECT_THAT(state.take_text(), HasSubstr(text));
  };
  EXPECT_NE(HEAP_alloc(gsv, heap, kMaxHeapBlock), nullptr);
  refused(HEAP_alloc(gsv, heap, kMaxHeapBlock + 1) == nullptr, "HEAP_alloc(32753 > 32752)");
  refused(HEAP_alloc(gsv, heap, 0) == nullptr, "0-length HEAP_alloc()");
  refused(MEM_alloc(gsv, 0, MemoryFill::kZero) == nullptr, "0-length MEM_alloc()");

  char* text = HEAP_strdup(gsv, heap, "kept", HeapColor::kGraph);
  // Refused in turn are a foreign heap, a pointer into the middle of a block, and requests that do
  // not name the colour kGraph the block was allocated with.
  refused(HEAP_free(gsv, state.heap(), text) == kFailed, "HEAP_free Failed");
  refused(HEAP_free_huge(gsv, heap, text + 1) == kFailed, "HEAP_free_huge Failed");
  refused(HEAP_realloc(gsv, heap, text, 9) == nullptr, "HEAP_realloc Failed");
  refused(HEAP_realloc_huge(gsv, heap, text, 9, HeapColor::kGraphText) == nullptr, "HEAP_realloc_huge Failed");
  refused(HEAP_free_color(gsv, heap, HeapColor::kMap) == kFailed, "Can't free color 30 in HEAP Test");
  // The colour matches here, so it is the impossible size that fails, and the old block must
  // remain usable.
  EXPECT_EQ(HEAP_realloc_huge(gsv, heap, text, SIZE_MAX, HeapColor::kGraph), nullptr);
  EXPECT_STREQ(text, "kept");

  void* twice = HEAP_alloc(gsv, heap, 1);
  EXPECT_EQ(HEAP_free(gsv, heap, twice), kOk);
  refused(HEAP_free(gsv, heap, twice) == kFailed, "HEAP_free Failed");
  EXPECT_EQ(HEAP_check(gsv, heap), kOk);
}

TEST_F(HeapTest, FreeingAColourSparesTheOthers) {
  const std::size_t before = state.blocks_in_use();
  gsv->debug.set(Debug::kKeepAllColors);
  for (const std::size_t size : {10, 5000, 20000, 10, 5000}) {
    for (const HeapColor color : {HeapColor::kGraph, HeapColor::kMap, HeapColor::kNone}) {
      ASSERT_NE(HEAP_alloc_huge(gsv, heap, size, color), nullptr);
    }
  }
  EXPECT_EQ(HEAP_free_color(gsv, heap, HeapColor::kGraph), kOk);
  // Five sizes in three colours make 15 blocks; each freed colour takes five away, leaving 10 and
  // then 5.
  EXPECT_EQ(state.blocks_in_use(), before + 10);
  EXPECT_EQ(HEAP_free_color(gsv, heap, HeapColor::kMap), kOk);
  EXPECT_EQ(state.blocks_in_use(), before + 5);
}

TEST_F(HeapTest, TheReserveIsGivenUpOnceAndTakenAgain) {
  ASSERT_EQ(HEAP_set_reserve(gsv, heap, 0, nullptr, nullptr), kOk);
  std::vector<void*> blocks;
  {
    // Page requests fail from the first one on, so the loop lives on memory the heap already
    // holds, its reserve included, until that runs out.
    const test::ScopedFault no_pages({test::Operation::kAllocate}, 1, test::FaultAction::kFailFromThen);
    while (void* block = HEAP_alloc(gsv, heap, 1000))
      blocks.push_back(block);
  }
  EXPECT_GE(blocks.size(), 15U);
  EXPECT_FALSE(HEAP_has_reserve(gsv, heap));
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kMemoryLow));

  // The fault has ended with its scope, so a single free is enough for the heap to take a new
  // reserve.
  HEAP_free(gsv, heap, blocks.back());
  EXPECT_TRUE(HEAP_has_reserve(gsv, heap));
}

TEST_F(HeapTest, TheCheckingModeOverwritesFreedMemoryAndFindsAnOverrun) {
  gsv->debug.set(Debug::kCheckHeaps);
  auto* first = static_cast<char*>(HEAP_alloc(gsv, heap, 32));
  auto* freed = static_cast<char*>(HEAP_alloc(gsv, heap, 64));
  ASSERT_NE(HEAP_alloc(gsv, heap, 1), nullptr);
  HEAP_free(gsv, heap, freed);
  // Lets the test read freed memory itself when a sanitizer is watching.
  platform::Unpoison(first, 128);
  // The first 16 bytes of the freed block are left out of the expectation; the other 48 of its 64
  // must carry the fill.
  EXPECT_TRUE(Holds(freed + 16, 48, 0x3F));

  // Writes 16 bytes past the end of a 32-byte block. In this mode the next allocation notices the
  // damage and fails.
  std::memset(first, 'x', 48);
  EXPECT_EQ(HEAP_alloc(gsv, heap, 1), nullptr);
  EXPECT_THAT(state.take_text(), HasSubstr("HEAP_check Failed"));
}

#ifdef ZUM_ADDRESS_SANITIZER
TEST_F(HeapTest, TheSanitizerSeesOverrunsAndUseAfterFree) {
  auto* block = static_cast<char*>(HEAP_alloc(gsv, heap, 16));
  auto* odd = static_cast<char*>(HEAP_alloc(gsv, heap, 5));
  // The sanitizer call returns the first poisoned address, so the 5-byte block must be guarded
  // from its exact end, not from a rounded size.
  EXPECT_EQ(__asan_region_is_poisoned(block, 17), block + 16);
  EXPECT_EQ(__asan_region_is_poisoned(odd, 6), odd + 5);
  HEAP_free(gsv, heap, block);
  EXPECT_TRUE(__asan_address_is_poisoned(block));
}
#endif

TEST_F(HeapTest, StatisticsNameEveryHeapAndTheLimitOnlyAdvises) {
  ASSERT_NE(HEAP_alloc_huge(gsv, heap, 10000), nullptr);
  HEAP_stats(gsv, nullptr);
  EXPECT_THAT(state.text(), HasSubstr("(HEAP0)"));
  EXPECT_THAT(state.text(), HasSubstr("10000 bytes used in 1 blocks"));

  EXPECT_FALSE(AllocationLimitReached(gsv));
  // Room for one more allocation: the first reaches the limit, and the second still succeeds
  // because the limit only raises a flag.
  EXPECT_EQ(MEM_set_max_allocs(gsv, gsv->memory.live_allocs + 1), kOk);
  EXPECT_NE(HEAP_alloc_huge(gsv, heap, 10000), nullptr);
  EXPECT_TRUE(AllocationLimitReached(gsv));
  EXPECT_NE(HEAP_alloc_huge(gsv, heap, 10000), nullptr);
}

TEST_F(HeapTest, AVectorKeepsItsItemsWhicheverAllocationFails) {
  // The body runs again for each allocation that can fail. The model follows only the operations
  // that reported success, so a failed one must leave the vector as it was.
  const int failures = test::FailEachAllocation(state, [&](const test::ScopedFault&) {
    const ScopedHeap own(gsv, "Vector");
    if (!own) return;
    HeapVector<int> vector(gsv, own.get());
    std::vector<int> model;
    for (int i = 0; i < 9000; ++i) {
      if (vector.push_back(i) == kOk) model.push_back(i);
    }
    if (vector.insert(3, -1) == kOk) model.insert(model.begin() + 3, -1);
    vector.erase(10, 5);
    model.erase(model.begin() + 10, model.begin() + 15);
    // The model fills its new items with zero, so the vector has to do the same.
    if (vector.resize(40000) == kOk) model.resize(40000);
    const HeapVector<int> moved = std::move(vector);
    EXPECT_TRUE(std::equal(moved.begin(), moved.end(), model.begin(), model.end()));
  });
  EXPECT_GT(failures, 10);
}

}  // namespace
}  // namespace zum
