/*
 * Runs each container beside a simple model or a worked case and compares the two after each
 * change. The random tests draw from one generator with a fixed seed, so a failing step can be
 * reproduced. Message checks go through the fixture's state, whose gsv every allocating call
 * receives. The later tests also make allocations fail, or put a yield hook in place, to pin down
 * what a container may leave half done. Containers made here are freed by hand or by a scope
 * guard, and the records, keys and objects put into them belong to the test.
 */
#include "messages/containers.h"

#include <deque>
#include <map>
#include <random>

#include <gmock/gmock.h>

#include "core/base/scope_guard.h"
#include "core/containers/chunk_array.h"
#include "core/containers/hash_table.h"
#include "core/containers/item_pool.h"
#include "core/containers/object_map.h"
#include "core/containers/paged_array.h"
#include "core/containers/sparse_array.h"
#include "core/runtime/format.h"
#include "messages/general.h"
#include "messages/memory.h"
#include "support/faults.h"
#include "support/test_state.h"

namespace zum {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class Containers : public testing::Test {
 protected:
  // Gives 0 to limit - 1, so limit must not be zero. Callers pass size() + 1 where the position
  // just past the end is wanted too, which also keeps an empty model valid.
  std::uint32_t below(std::size_t limit) { return static_cast<std::uint32_t>(random() % limit); }

  test::TestState state;
  // Must follow state, because members are initialised in the order they are declared.
  GlobalState* gsv = state.gsv();
  std::mt19937 random{1};
};

TEST_F(Containers, HashTableFindsTheLatestRecordOfAKeyInAnyCase) {
  HashTable* table = nullptr;
  ASSERT_EQ(HASH_new(gsv, "a table with a long name", &table), kOk);
  // The table links these very records instead of copying them, as the address checks below show,
  // so they have to outlive it.
  HashEntry early{"ALPHA"};
  HashEntry late{"Alpha"};
  HASH_insert(gsv, table, &early);
  HASH_insert(gsv, table, &late);
  // The three spellings are one key, and the newer record hides the older one until it is deleted.
  EXPECT_EQ(HASH_find(gsv, table, "alpha", HashMiss::kReport), &late);
  EXPECT_EQ(HASH_delete(gsv, table, &late, HashMiss::kReport), kOk);
  // A record that is no longer in the table is refused. The quiet mode keeps this from adding a
  // message, which the empty check two lines down relies on.
  EXPECT_EQ(HASH_delete(gsv, table, &late, HashMiss::kQuiet), kFailed);
  EXPECT_EQ(HASH_find(gsv, table, "alpha", HashMiss::kReport), &early);
  EXPECT_TRUE(state.messages().empty());

  EXPECT_EQ(HASH_find(gsv, table, "beta", HashMiss::kReport), nullptr);
  // The table keeps only the first 16 characters of its name, hence "a table with a l".
  EXPECT_THAT(state.text_of(msg::kHashKeyMissing), HasSubstr("a table with a l has no entry named beta"));
  HASH_dump(gsv, table);
  EXPECT_THAT(state.text(), testing::ContainsRegex("Slot [0-9]+: .[0-9a-f]+ ALPHA"));
  HASH_free(gsv, table);
  // Freeing the table also resets the hash in a record that was still linked.
  EXPECT_EQ(early.hash, 0);
}

TEST_F(Containers, HashTableCanBeEmptiedDuringAWalk) {
  // With one bucket all 300 records share a chain, while 1024 buckets leave many empty, so the
  // walk meets both long chains and gaps.
  for (const std::size_t buckets : {std::size_t{1}, kHashBuckets, std::size_t{1024}}) {
    HashTable* table = nullptr;
    ASSERT_EQ(HASH_new(gsv, "numbers", &table, buckets), kOk);
    // Map nodes do not move as the map grows, so the record addresses and the key text handed to
    // the table stay valid.
    std::map<std::string, HashEntry> records;
    for (int i = 0; i < 300; ++i) {
      auto& [key, record] = *records.try_emplace(std::to_string(i)).first;
      record.key = key.c_str();
      HASH_insert(gsv, table, &record);
    }
    EXPECT_EQ(HASH_find(gsv, table, "299", HashMiss::kReport), &records["299"]) << buckets;
    std::size_t deleted = 0;
    // Each record is deleted before the next HASH_next, so the cursor may not depend on the record
    // it has just returned.
    for (HashCursor cursor; HashEntry* record = HASH_next(table, &cursor);) {
      deleted += HASH_delete(gsv, table, record, HashMiss::kReport) == kOk;
    }
    EXPECT_EQ(deleted, records.size()) << buckets;
    HASH_free(gsv, table);
  }
}

TEST_F(Containers, ObjectMapReusesIdsLastFreedFirstAndNeverWraps) {
  ObjectMap* map = nullptr;
  ASSERT_EQ(OMAP_new(gsv, &map), kOk);
  // Slots 1 to 0xFFFE match the ids one for one. Slot 0 is spare and serves for the add that must
  // fail and for the later reuse.
  std::vector<char> objects(0xFFFF);
  for (std::size_t id = 1; id < objects.size(); ++id) {
    ASSERT_EQ(OMAP_add(gsv, map, &objects[id]), id);
  }
  // All 65534 ids are taken, so the map reports that it is full instead of handing out 0xFFFF or
  // starting again at 1.
  EXPECT_EQ(OMAP_add(gsv, map, &objects[0]), kNoObject);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kObjectMapNoRoom));

  for (const ObjectId id : {1, 5, 9}) {
    EXPECT_EQ(OMAP_remove(map, id), kOk);
  }
  // Zero, a freed id and the number past the last id are all refused in the same way.
  for (const ObjectId id : {0, 5, 0xFFFF}) {
    EXPECT_EQ(OMAP_get(map, id), nullptr);
    EXPECT_EQ(OMAP_remove(map, id), kFailed);
  }
  // The cursor names the last id already passed or the next to look at, but either way id 1 is
  // free, so the first object found is number 2.
  ObjectId cursor = 0;
  EXPECT_EQ(OMAP_next(map, &cursor), &objects[2]);
  // An object at the cursor's own id still counts, so 0xFFFE yields the last object. The call
  // after it must end the walk, not wrap to the low ids.
  cursor = 0xFFFE;
  EXPECT_EQ(OMAP_next(map, &cursor), &objects.back());
  EXPECT_EQ(OMAP_next(map, &cursor), nullptr);

  // The callback describes ids below 5 and leaves the room alone for the rest. Id 1 is free and so
  // missing from "<2><3><4>", while "9 5 1 " shows the freed ids with the latest first.
  OMAP_dump(gsv, map, [&](std::span<char> room, ObjectId id, void*) {
    if (id < 5) STR_snprintf(gsv, room.data(), room.size(), "<%d>", id);
  });
  EXPECT_THAT(state.text(), testing::AllOf(HasSubstr("<2><3><4>"), HasSubstr("9 5 1 ")));
  EXPECT_EQ(OMAP_add(gsv, map, &objects[0]), 9);
  EXPECT_EQ(OMAP_add(gsv, map, &objects[0]), 5);
  OMAP_free(gsv, map);
}

TEST_F(Containers, ItemPoolNumbersItsItemsAndHandsThemOutZeroed) {
  ItemPool* pool = nullptr;
  ASSERT_EQ(MPOOL_new(gsv, 13, kDefaultItemsPerBlock, &pool), kOk);
  std::int32_t number = 0;
  for (int expected = 1; expected <= 74; ++expected) {
    void* item = MPOOL_alloc(gsv, pool, &number);
    ASSERT_EQ(number, expected);
    ASSERT_EQ(MPOOL_item(pool, number), item);
    // Dirties the whole item, so that the zero check further down proves that a reused item is
    // cleared.
    std::fill_n(static_cast<char*>(item), 13, 'x');
  }
  // 74 items in use and 72 free make 146, which is why 147 is the first number that names nothing.
  // Numbers start at 1, so 0 names nothing either.
  EXPECT_EQ(MPOOL_free_count(pool), 72);
  EXPECT_EQ(MPOOL_item(pool, 0), nullptr);
  EXPECT_EQ(MPOOL_item(pool, 147), nullptr);

  MPOOL_release(pool, 7);
  // The second release must change nothing. Were item 7 put on the free list twice, the two
  // allocations below would both return it, instead of 7 and then 75.
  MPOOL_release(pool, 7);
  EXPECT_FALSE(MPOOL_in_use(pool, 7));
  EXPECT_EQ(std::string(static_cast<char*>(MPOOL_alloc(gsv, pool, &number)), 13), std::string(13, '\0'));
  EXPECT_EQ(number, 7);
  EXPECT_EQ(MPOOL_alloc(gsv, pool), MPOOL_item(pool, 75));
  MPOOL_free(gsv, pool);
}

TEST_F(Containers, SparseArrayKeepsItemsUpToItsReachAndRefusesTheRest) {
  // The reach is larger than the maximum asked for: 1000 gives 32768 indexes in pages of 64. A
  // maximum of 0 gives 16777216 in pages of 512.
  for (const auto& [max_index, reach, page] : {std::tuple{0U, 1U << 24, 512U}, {1000U, 1U << 15, 64U}}) {
    SparseArray* array = nullptr;
    ASSERT_EQ(ARRSP_new(gsv, max_index, sizeof(std::uint32_t), &array), kOk);
    // The first and the last valid index are in the model from the start, since random picks would
    // seldom hit them.
    std::map<std::uint32_t, std::uint32_t> model{{0, 7}, {reach - 1, 8}};
    std::uint32_t item = 1;
    ASSERT_EQ(ARRSP_set(gsv, array, 0, &item), kOk);
    // Storing item 0 creates its whole page and no other: index page - 1 reads as zero, while
    // index page still has nothing to read.
    EXPECT_EQ(ARRSP_get(array, page, &item), kFailed);
    EXPECT_EQ(ARRSP_get(array, page - 1, &item), kOk);
    EXPECT_EQ(item, 0U);
    EXPECT_EQ(ARRSP_find(array, page), nullptr);
    EXPECT_EQ(ARRSP_find(array, reach), nullptr);
    // An item changed where it lies is what a later read copies out.
    auto* in_place = static_cast<std::uint32_t*>(ARRSP_find(array, page - 1));
    ASSERT_NE(in_place, nullptr);
    *in_place = 5;
    EXPECT_EQ(ARRSP_get(array, page - 1, &item), kOk);
    EXPECT_EQ(item, 5U);

    for (int i = 0; i < 500; ++i) {
      // A repeated index overwrites the earlier value, so the model holds one value for each
      // index.
      model[below(reach)] = below(1000);
    }
    for (const auto& [index, value] : model) {
      ASSERT_EQ(ARRSP_set(gsv, array, index, &value), kOk);
    }
    for (const auto& [index, value] : model) {
      ASSERT_EQ(ARRSP_get(array, index, &item), kOk);
      ASSERT_EQ(item, value);
    }
    // An index past the reach must be refused before anything is written to the destination, which
    // is null here.
    EXPECT_EQ(ARRSP_get(array, reach, nullptr), kFailed);
    // Unlike a failed read, a refused write returns the message code itself as its status.
    EXPECT_EQ(ARRSP_set(gsv, array, reach, &item), msg::kSparseArrayNoRoom);
    // The model's last index is reach - 1, so the count now stands at its limit.
    EXPECT_EQ(ARRSP_count(array), reach);
    ARRSP_free(gsv, array);
  }
}

TEST_F(Containers, PagedArrayAgreesWithAVector) {
  using Item = std::array<std::uint32_t, 5>;
  PagedArray* array = nullptr;
  PagedArray* copy = nullptr;
  ASSERT_EQ(MARR_new(gsv, 200, sizeof(Item), &array), kOk);
  ASSERT_EQ(MARR_new(gsv, 0, sizeof(Item), &copy), kOk);
  // These items are zero, so the first comparisons also check that a new array's 200 items start
  // out zeroed.
  std::vector<Item> model(200);
  for (int step = 0; step < 2000; ++step) {
    // May equal the size: an insert then appends and a move takes nothing, while the delete branch
    // tests for it and leaves the step to the insert.
    const std::uint32_t at = below(model.size() + 1);
    const std::uint32_t choice = below(40);
    if (choice == 0) {
      // Growing the vector adds zeroed items, and the array has to do the same.
      model.resize(below(300));
      ASSERT_EQ(MARR_resize(gsv, array, model.size()), kOk);
    } else if (choice < 5) {
      // Copied out first because source and target may overlap and the resize may move the
      // vector's storage. The length is limited so that the source never runs past the end.
      const std::vector<Item> moved(model.begin() + at, model.begin() + at + below(model.size() - at + 1));
      const std::uint32_t to = below(200);
      // A move grows the array when its target ends past the last item, but an empty one must not:
      // with 100 items and a target of 150 the count stays 100.
      if (!moved.empty()) model.resize(std::max(model.size(), to + moved.size()));
      if (!moved.empty()) std::copy(moved.begin(), moved.end(), model.begin() + to);
      ASSERT_EQ(MARR_move(gsv, array, at, to, moved.size()), kOk);
    } else if (choice < 15 && at < model.size()) {
      model.erase(model.begin() + at);
      ASSERT_EQ(MARR_delete(gsv, array, at), kOk);
    } else {
      // The model is changed inside the argument, and the array then copies from the vector's new
      // element.
      ASSERT_EQ(MARR_insert(gsv, array, at, &*model.insert(model.begin() + at, {below(999), 1, 2, 3, 4})), kOk);
    }
    // The same copy is overwritten at every step, so it must both grow and shrink to the source's
    // count. Reading back through it checks both arrays at once.
    ASSERT_EQ(MARR_copy(gsv, copy, array), kOk);
    std::vector<Item> items(MARR_count(copy));
    for (std::size_t i = 0; i < items.size(); ++i) {
      MARR_get(copy, i, &items[i]);
    }
    ASSERT_EQ(items, model) << "step " << step;
  }

  MARR_free(gsv, array);
  MARR_free(gsv, copy);
}

TEST_F(Containers, PagedArrayMovesAskTheYieldHookAfterEachItemAndOnlyAPlainMoveStops) {
  // Asked with where-codes; answers "stop" from the ask numbered `stop_at` on.
  struct Hook {
    std::vector<int> asked;
    // The default is never reached, so a fresh hook records without stopping anything.
    std::size_t stop_at = SIZE_MAX;
  } hook;
  gsv->YieldArg = &hook;
  // The lambda captures nothing and finds its Hook through YieldArg.
  gsv->YieldFnc = [](void* data, int where) -> std::int16_t {
    auto* self = static_cast<Hook*>(data);
    self->asked.push_back(where);
    return self->asked.size() >= self->stop_at ? 7 : 0;
  };
  // The hook lives on this function's stack, but gsv outlives it. Guards run in reverse order, so
  // the array is freed first and the hook is removed after that.
  const ScopeGuard unhook([&] { gsv->YieldFnc = nullptr; });

  constexpr std::int32_t kItems = 600;  // Over three pages.
  PagedArray* array = nullptr;
  ASSERT_EQ(MARR_new(gsv, kItems, sizeof(std::int32_t), &array), kOk);
  const ScopeGuard free_array([&] { MARR_free(gsv, array); });
  std::vector<std::int32_t> model(kItems);
  for (std::int32_t i = 0; i < kItems; ++i) {
    MARR_set_int(array, i, i);
    model[i] = i;
  }
  const auto held = [&] {
    std::vector<std::int32_t> items(MARR_count(array));
    for (std::size_t i = 0; i < items.size(); ++i)
      items[i] = MARR_get_int(array, static_cast<std::int32_t>(i));
    return items;
  };

  ASSERT_EQ(MARR_move(gsv, array, 250, 260, 5), kOk);
  // The temporary vector holds the source items until the whole statement ends, so its iterator
  // stays valid during the copy.
  std::copy_n(std::vector(model.begin() + 250, model.begin() + 255).begin(), 5, model.begin() + 260);
  // Five items give exactly five asks, so creating and filling the array asked nothing.
  EXPECT_EQ(hook.asked, std::vector(5, 333));
  EXPECT_EQ(held(), model);

  // Moving up goes from the back, so the stop leaves the last three items moved and the first two where they were.
  hook = {.stop_at = 3};
  EXPECT_EQ(MARR_move(gsv, array, 0, 300, 5), kFailed);
  // Items 4, 3 and 2 went to 304, 303 and 302 before the third ask was answered with a stop.
  std::copy_n(std::vector(model.begin() + 2, model.begin() + 5).begin(), 3, model.begin() + 302);
  EXPECT_EQ(hook.asked.size(), 3U);
  EXPECT_EQ(held(), model);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kStoppedByApplication));

  // From here on every answer says stop, yet insert and delete must finish, since a shift left
  // halfway would duplicate one item and lose another.
  hook = {.stop_at = 1};
  const std::int32_t item = -1;
  ASSERT_EQ(MARR_insert(gsv, array, 10, &item), kOk);
  model.insert(model.begin() + 10, item);
  ASSERT_EQ(MARR_delete(gsv, array, 500), kOk);
  model.erase(model.begin() + 500);
  // The insert shifts the 590 items from position 10 on. With 601 items the delete at 500 shifts
  // the 100 behind it, which makes 690 asks.
  EXPECT_EQ(hook.asked.size(), static_cast<std::size_t>((kItems - 10) + (kItems - 500)));
  EXPECT_EQ(held(), model);
  EXPECT_THAT(state.take_codes(), testing::IsEmpty()) << "nothing stopped";
}

TEST_F(Containers, SortedIndexFollowsTheKeysOfItsEntries) {
  PagedArray* index = nullptr;
  ASSERT_EQ(MARR_new(gsv, 0, sizeof(std::int32_t), &index), kOk);
  // The index holds only entry numbers, ordered by the keys found here. After the three inserts it
  // reads 1, 2, 0, for the keys 10, 30, 50.
  std::vector<int> keys = {50, 10, 30};
  int key = 0;
  // Negative when the wanted key sorts before the entry's key. It reads the shared variable key,
  // so that must be set before each call into the index.
  const auto compare = [&](std::int32_t entry) { return key - keys[entry]; };
  const auto update = [&](MdxUpdate mode, std::int32_t entry) {
    key = keys[entry];
    return MDX_update(gsv, index, mode, compare, entry);
  };
  const auto lookup = [&](MdxLookup mode, int number) {
    // A value no lookup gives, so that an untouched result can be told from a written one.
    std::int32_t out = -9;
    key = number;
    const StatusCode status = MDX_lookup(index, mode, compare, number, &out);
    return std::pair<int, int>(status, out);
  };

  EXPECT_EQ(update(MdxUpdate::kReplace, 0), kFailed);
  for (const int entry : {0, 1, 2}) {
    ASSERT_EQ(update(MdxUpdate::kInsert, entry), kOk);
  }
  EXPECT_EQ(lookup(MdxLookup::kPositionOfKey, 30), std::pair(0, 1));
  // A missing key gives status 1 and the place just before where it would go: -1 for 5, and for 40
  // the entry with key 30.
  EXPECT_EQ(lookup(MdxLookup::kPositionOfKey, 5), std::pair(1, -1));
  EXPECT_EQ(lookup(MdxLookup::kEntryOfKey, 40), std::pair(1, 2));
  EXPECT_EQ(lookup(MdxLookup::kPositionOfEntry, 0), std::pair(0, 2));
  // Positions run from 0 to 2, so 3 is out of range and the result keeps its -9.
  EXPECT_EQ(lookup(MdxLookup::kEntryAtPosition, 3), std::pair(-2, -9));

  // The key changes while entry 0 still stands last, so a search by key no longer leads to it and
  // the replace has to find it by number. The index becomes 0, 1, 2, and after the removal 0, 2.
  keys[0] = 1;
  EXPECT_EQ(update(MdxUpdate::kReplace, 0), kOk);
  EXPECT_EQ(update(MdxUpdate::kRemove, 1), kOk);
  EXPECT_EQ(update(MdxUpdate::kRemove, 1), kFailed);
  EXPECT_EQ(lookup(MdxLookup::kEntryAtPosition, 0), std::pair(0, 0));
  EXPECT_EQ(lookup(MdxLookup::kEntryAtPosition, 1), std::pair(0, 2));
  MARR_free(gsv, index);
}

TEST_F(Containers, AnEntryWhoseKeyChangedStaysInTheIndexThoughMemoryRunsOut) {
  constexpr std::int32_t kEntries = 257;  // The last one has a page to itself.
  PagedArray* index = nullptr;
  ASSERT_EQ(MARR_new(gsv, kEntries, sizeof(std::int32_t), &index), kOk);
  for (std::int32_t entry = 0; entry < kEntries; ++entry) {
    MARR_set_int(index, entry, entry);
  }
  // Claims that the key sorts after every entry, so the replaced entry belongs at the very end.
  const auto after_all = [](std::int32_t) { return 1; };
  // Taking entry 5 out empties the last page for a moment, and putting it back needs that page
  // again. The replace must succeed even when no memory can be had. Once entry 5 is last, a
  // repeated run leaves the order as it is.
  test::FailEachAllocation(state, [&](const test::ScopedFault&) {
    EXPECT_EQ(MDX_update(gsv, index, MdxUpdate::kReplace, after_all, 5), kOk);
  });
  ASSERT_EQ(MARR_count(index), kEntries);
  // Entries 6 to 256 each moved down one place, and entry 5 took position 256.
  EXPECT_EQ(MARR_get_int(index, 5), 6);
  EXPECT_EQ(MARR_get_int(index, kEntries - 1), 5);
  MARR_free(gsv, index);
}

TEST_F(Containers, ChunkArrayAgreesWithADequeThoughMemoryRunsOut) {
  ChunkArray* array = nullptr;
  ASSERT_EQ(ARRX_new(gsv, &array), kOk);
  std::deque<std::uint32_t> model;
  for (int step = 0; step < 1500; ++step) {
    const std::uint32_t at = below(model.size() + 1);
    const std::uint32_t choice = below(40);
    if (choice == 0) {
      ARRX_truncate(gsv, array, at);
      model.resize(at);
    } else if (choice < 15) {
      // A position equal to the size must be refused, and the model is then left alone as well.
      ASSERT_EQ(ARRX_delete(gsv, array, at), at < model.size() ? kOk : kFailed);
      if (at < model.size()) model.erase(model.begin() + at);
    } else {
      // One choice in forty adds up to 699 values at once; the others add at most 19, and possibly
      // none.
      std::vector<std::uint32_t> added(below(choice == 15 ? 700 : 20));
      const bool front = below(2) == 0;
      // Lets one of the next few allocations fail, for this branch only. A reserve that fails must
      // leave the array as it was, so the model then gains nothing.
      const test::ScopedFault fault(test::kAllocations, below(6));
      if (ARRX_reserve(gsv, array, added.size(), front ? ArrayEnd::kFront : ArrayEnd::kBack) != kOk) added.clear();
      // Puts fill the reserved room in order at either end, so a batch added at the front is not
      // reversed.
      for (std::uint32_t& value : added) {
        ASSERT_EQ(ARRX_put(array, value = random()), kOk);
      }
      // The reserved room is used up exactly, or was never granted, so one more put has no place
      // to go.
      ASSERT_EQ(ARRX_put(array, 1), kFailed);
      if (!added.empty()) model.insert(front ? model.begin() : model.end(), added.begin(), added.end());
    }
    // The position was drawn before the array changed and may now lie outside it. If the array
    // took an index the model lacks, at() would throw.
    if (ARRX_set(array, at, step) == kOk) model.at(at) = step;
    ASSERT_EQ(ARRX_count(array), model.size());
    for (std::uint32_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(ARRX_get(array, i), model[i]) << "step " << step;
    }
  }
  EXPECT_EQ(ARRX_get(array, model.size()), 0U);
  ARRX_free(gsv, array);
}

TEST_F(Containers, AFailedAllocationLeaksNothing) {
  const auto use_all = [&]() -> StatusCode {
    HashTable* table = nullptr;
    ObjectMap* map = nullptr;
    ItemPool* pool = nullptr;
    SparseArray* sparse = nullptr;
    PagedArray* paged = nullptr;
    // Runs on every way out, also when a later container was never created, so the free functions
    // get null pointers here and must accept them.
    const ScopeGuard free_all([&] {
      HASH_free(gsv, table);
      OMAP_free(gsv, map);
      MPOOL_free(gsv, pool);
      ARRSP_free(gsv, sparse);
      MARR_free(gsv, paged);
    });
    ZUM_TRY(HASH_new(gsv, "table", &table));
    ZUM_TRY(OMAP_new(gsv, &map));
    // Two items to a block make the 40 allocations below ask for new blocks again and again.
    ZUM_TRY(MPOOL_new(gsv, 8, 2, &pool));
    ZUM_TRY(ARRSP_new(gsv, 0, sizeof(int), &sparse));
    ZUM_TRY(MARR_new(gsv, 500, sizeof(int), &paged));
    for (int i = 0; i < 40; ++i) {
      if (OMAP_add(gsv, map, table) == kNoObject || MPOOL_alloc(gsv, pool) == nullptr) return kFailed;
      // Indexes 10000 apart fall in different pages, so each store needs memory of its own.
      ZUM_TRY(ARRSP_set(gsv, sparse, i * 10000, &i));
      ZUM_TRY(MARR_insert(gsv, paged, i, &i));
    }
    return kOk;
  };
  test::FailEachAllocation(state, [&](const test::ScopedFault& fault) {
    const StatusCode status = use_all();
    // A failure is accepted only when the injected fault really struck.
    EXPECT_TRUE(status == kOk || fault.struck());
  });
}

}  // namespace
}  // namespace zum
