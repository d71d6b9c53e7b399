/*
 * Checks the B-tree against plain sorted vectors, under random changes, caps, tie rules and
 * failing allocations. The tree is given ids and asks the document list, through kServices, for
 * the number that orders them, so a test fills list.sizes before it inserts. In the fixture,
 * make() replaces the tree, insert() feeds it a batch, and contents() reads it back by several
 * routes that must agree. Node layout shows only in the text of the dump, which leaf_sizes()
 * parses.
 */
#include "core/btree/btree.h"

#include <numeric>
#include <random>

#include <gmock/gmock.h>

#include "core/base/scope_guard.h"
#include "support/captured_output.h"
#include "support/faults.h"
#include "support/test_state.h"

namespace zum {

// Each id has one number in the field "size". Ids beyond the table have none.
struct Dlst {
  std::vector<std::uint32_t> sizes;
  // Counts successful lookups, so that a test can bound what an insertion costs.
  int reads = 0;
};

namespace {

using testing::ElementsAre;
using Ids = std::vector<std::uint32_t>;

// The comparison is ascending; putting the largest first is left to the tree, by the flag in
// kLargestFirst.
constexpr DocListServices kServices = {
    .field_value =
        [](GlobalState*, Dlst* list, std::uint32_t id, const char* field, DlstTypedValue* out) {
          if (id >= list->sizes.size() || std::string_view(field) != "size") return kFailed;
          ++list->reads;
          out->number = list->sizes[id];
          return kOk;
        },
    .value_compare = [](GlobalState*, const DlstTypedValue& a,
                        const DlstTypedValue& b) { return (a.number > b.number) - (a.number < b.number); },
    .special_name = [](GlobalState*, DlstSpecial) { return "key"; },
};
constexpr BtreeKey kLargestFirst[] = {{"size", BtreeKeyFlag::kDescending}};

Ids Sequence(std::uint32_t first, std::uint32_t count) {
  Ids ids(count);
  std::iota(ids.begin(), ids.end(), first);
  return ids;
}

class BtreeTest : public testing::Test {
 protected:
  BtreeTest() {
    gsv->doc_list_services = &kServices;
    // All sizes start at zero, so unless a test sets them every id ties and the tie rule alone
    // decides the order.
    list.sizes.resize(100000);
  }
  ~BtreeTest() override { BTREE_free(gsv, tree); }

  void make(std::uint32_t cap, std::uint8_t entry_size = 4, BtreeTies ties = BtreeTies::kAscendingIds) {
    BTREE_free(gsv, tree);
    words = entry_size / 4;
    ASSERT_EQ(BTREE_new(gsv, {&list, kLargestFirst, ties, cap, entry_size}, &tree), kOk);
  }

  // Fills the whole entry with its id: at 252 bytes an entry is 63 copies, at 4 bytes just one.
  StatusCode insert(const Ids& ids) {
    Ids entries;
    for (const std::uint32_t id : ids) {
      entries.insert(entries.end(), words, id);
    }
    return BTREE_insert(gsv, tree, ids.size(), entries.data());
  }

  // The order of kAscendingIds: larger size first, then smaller id. It holds a pointer into
  // list.sizes, so the table must not be resized while a comparator is in use.
  auto order() const {
    return [sizes = list.sizes.data()](std::uint32_t a, std::uint32_t b) {
      return sizes[a] != sizes[b] ? sizes[a] > sizes[b] : a < b;
    };
  }
  void sort(Ids* ids) const { std::sort(ids->begin(), ids->end(), order()); }

  // Read along the leaves both ways, and by position.
  Ids contents() {
    Ids ids(BPOS_count(tree) + 1);
    // A negative return becomes an empty list here, not a huge size.
    ids.resize(std::max(BTREE_list_ids(tree, ids), 0));
    Ids backward;
    BPOS_last(tree);
    // Zero ends the walk, so id 0 must stay out of the trees under test.
    while (const std::uint32_t id = BPOS_prev(tree)) {
      backward.push_back(id);
    }
    EXPECT_TRUE(std::equal(ids.rbegin(), ids.rend(), backward.begin(), backward.end()));
    EXPECT_EQ(ids.size(), BPOS_count(tree));
    for (std::size_t i = 0; i < ids.size(); i += 7) {
      EXPECT_EQ(BPOS_nth(tree, i), ids[i]);
    }
    return ids;
  }

  std::string dump() {
    test::CapturedOutput output(gsv);
    BTREE_dump(gsv, tree);
    return output.take();
  }

  // Takes the number after each "):[" in the dump, but only when a blank follows it; other nodes
  // are passed over.
  Ids leaf_sizes() {
    const std::string text = dump();
    Ids sizes;
    for (std::size_t at = 0; (at = text.find("):[", at)) != std::string::npos;) {
      std::size_t digits = 0;
      const int count = std::stoi(text.substr(at += 3, 4), &digits);
      if (text[at + digits] == ' ') sizes.push_back(count);
    }
    return sizes;
  }

  // Applies one change to both tree and model: of eight choices four insert, two truncate, one
  // deletes a range of ids and one swaps the tree for its copy. An empty model always inserts,
  // since the truncation takes a remainder by its size.
  void change_at_random(Ids* model, std::uint32_t* next_id, std::uint32_t cap) {
    const std::uint32_t choice = model->empty() ? 0 : random() % 8;
    const std::uint32_t count = 1 + random() % (random() % 5 == 0 ? 1500 : 30);
    if (choice < 4) {
      // Ids are handed out once, so a batch never repeats one that the tree has held.
      Ids batch = Sequence(std::exchange(*next_id, *next_id + count), count);
      sort(&batch);
      ASSERT_EQ(insert(batch), kOk);
      const auto added = model->insert(model->end(), batch.begin(), batch.end());
      std::inplace_merge(model->begin(), added, model->end(), order());
      // The cap drops entries from the end, the smallest sizes; a cap of 0 means no limit.
      if (cap != 0 && model->size() > cap) model->resize(cap);
    } else if (choice < 6) {
      const std::size_t first = random() % model->size();
      const std::size_t end = std::min(first + count, model->size());
      // Both bounds are inclusive: from position 10 with a count of 5, the ids at 10 and 14 are
      // named and five entries go.
      ASSERT_EQ(BTREE_truncate(gsv, tree, (*model)[first], (*model)[end - 1]), kOk);
      model->erase(model->begin() + first, model->begin() + end);
    } else if (choice == 6) {
      // The range may cover ids that are already gone or not yet handed out.
      const std::uint32_t first = random() % *next_id;
      BTREE_delete_ids(gsv, tree, first, count);
      std::erase_if(*model, [&](std::uint32_t id) { return id >= first && id < first + count; });
    } else {
      Btree* old = tree;
      ASSERT_EQ(BTREE_copy(gsv, old, &tree), kOk);
      // Later steps run on the copy alone, so nodes still shared with the freed tree would show.
      BTREE_free(gsv, old);
    }
  }

  test::TestState state;
  GlobalState* gsv = state.gsv();
  // The fixed seed makes each run repeat the same changes.
  std::mt19937 random{1};
  Dlst list;
  Btree* tree = nullptr;
  std::size_t words = 1;
};

TEST_F(BtreeTest, AgreesWithASortedArrayUnderRandomChanges) {
  // Only 300 sizes for 100000 ids, so ties are frequent.
  std::generate(list.sizes.begin(), list.sizes.end(), [&] { return random() % 300; });
  // Wide entries make few to a leaf, and so a deep tree.
  for (const auto& [cap, entry_size] : {std::pair{0U, 4}, {500U, 4}, {0U, 252}, {700U, 252}}) {
    make(cap, entry_size);
    Ids model;
    std::uint32_t next_id = 1;
    for (int step = 0; step < 250; ++step) {
      change_at_random(&model, &next_id, cap);
      ASSERT_TRUE(contents() == model) << "step " << step;
      // May pick a removed id or next_id itself, which is not yet in use; the rank must then be
      // kFailed.
      const std::uint32_t id = 1 + random() % next_id;
      const auto place = std::find(model.begin(), model.end(), id);
      ASSERT_EQ(BPOS_rank(gsv, tree, id), place != model.end() ? place - model.begin() : kFailed);
    }
    BTREE_delete_ids(gsv, tree, 0, 0xFFFFFFFF);
    EXPECT_THAT(dump(), testing::EndsWith("size\t = 0\nBtree current level\t = 0\nEmpty Tree.\n"));
  }
}

TEST_F(BtreeTest, NodesAreBuiltWithRoomAndJoinedWhenUnderfull) {
  make(500);
  ASSERT_EQ(insert(Sequence(1, 600)), kOk);
  EXPECT_THAT(leaf_sizes(), ElementsAre(167, 167, 166));
  EXPECT_THAT(dump(), testing::AllOf(testing::HasSubstr("level\t = 2\n"), testing::HasSubstr("\n    K168 (0x")));
  // Ids 170 to 329 go. The second leaf held 168 to 334 and keeps 7, too few to stand alone, so it
  // joins the first: 167 + 7 = 174.
  BTREE_delete_ids(gsv, tree, 170, 160);
  EXPECT_THAT(leaf_sizes(), ElementsAre(174, 166));

  make(0);
  ASSERT_EQ(insert(Sequence(1, 200)), kOk);
  ASSERT_EQ(insert(Sequence(201, 50)), kOk);
  EXPECT_THAT(leaf_sizes(), ElementsAre(250));
  // A leaf took 250 entries, but 261 split it into near halves.
  ASSERT_EQ(insert(Sequence(251, 11)), kOk);
  EXPECT_THAT(leaf_sizes(), ElementsAre(130, 131));
}

TEST_F(BtreeTest, ABatchThatMissesTheCapCostsFewReads) {
  make(500);
  ASSERT_EQ(insert(Sequence(1, 500)), kOk);
  ASSERT_EQ(insert(Sequence(1000, 15000)), kOk);
  // The count covers both insertions. The 15000 newcomers tie at size 0 and sort behind id 500 in
  // a full tree, so most must be refused unread.
  EXPECT_LT(list.reads, 100);
  EXPECT_EQ(contents(), Sequence(1, 500));
}

TEST_F(BtreeTest, TruncationTakesOpenEndsAndSparesTheNeighboursOfAnAbsentId) {
  // With all sizes equal the order is 8, 6, 4, 2. An absent bound stands where it would sort, so 7
  // to 3 takes 6 and 4; a reversed range takes nothing.
  const struct {
    std::uint32_t first;
    std::uint32_t last;
    Ids kept;
  } cases[] = {{kBtreeStart, 6, {4, 2}},     {4, kBtreeEnd, {8, 6}},
               {kBtreeStart, kBtreeEnd, {}}, {6, 6, {8, 4, 2}},
               {5, 5, {8, 6, 4, 2}},         {7, 3, {8, 2}},
               {2, 8, {8, 6, 4, 2}},         {kBtreeEnd, kBtreeEnd, {8, 6, 4, 2}}};
  for (const auto& [first, last, kept] : cases) {
    make(0, 4, BtreeTies::kDescendingIds);
    ASSERT_EQ(insert({8, 6, 4, 2}), kOk);
    EXPECT_EQ(BTREE_truncate(gsv, tree, first, last), kOk);
    EXPECT_EQ(contents(), kept) << first << " to " << last;
  }
}

TEST_F(BtreeTest, WithoutAnIdKeyTiesKeepTheirArrivalAndAreStillFound) {
  make(0, 4, BtreeTies::kByArrival);
  // The only nonzero size: 7 arrives in the second batch yet goes to the front, while 4 queues
  // behind 5 and 3.
  list.sizes[7] = 1;
  ASSERT_EQ(insert({5, 3}), kOk);
  ASSERT_EQ(insert({7, 4}), kOk);
  EXPECT_THAT(contents(), ElementsAre(7, 5, 3, 4));
  EXPECT_EQ(BPOS_rank(gsv, tree, 4), 3);
  EXPECT_EQ(BTREE_key_compare(gsv, tree, 3, 4), 0);
  EXPECT_EQ(BTREE_key_compare(gsv, tree, 7, 4), -1);
  // Seeking lands on the first entry with an equal key, here 5, not on the id itself.
  ASSERT_EQ(BPOS_seek(gsv, tree, 4), kOk);
  EXPECT_EQ(BPOS_next(tree), 5U);
  BPOS_first(tree);
  EXPECT_EQ(BPOS_next(tree), 7U);

  const std::uint32_t unreadable = list.sizes.size();
  EXPECT_EQ(BTREE_key_compare(gsv, tree, unreadable, 4), kFailed);
  // One unreadable id rejects the whole batch, so 6 is not added either.
  EXPECT_EQ(insert({6, unreadable}), kFailed);
  EXPECT_THAT(contents(), ElementsAre(7, 5, 3, 4));
}

TEST_F(BtreeTest, AFailedAllocationLeaksNothingAndLeavesTheTreeInOrder) {
  std::generate(list.sizes.begin(), list.sizes.end(), std::ref(random));
  // Set by hand because make() is bypassed: 252 / 4 = 63.
  words = 63;
  const auto use = [&]() -> StatusCode {
    Btree* copy = nullptr;
    const ScopeGuard free_trees([&] {
      // Leaves the member null, so neither the next round nor the fixture's destructor frees the
      // tree twice.
      BTREE_free(gsv, std::exchange(tree, nullptr));
      BTREE_free(gsv, copy);
    });
    ZUM_TRY(BTREE_new(gsv, {&list, kLargestFirst, BtreeTies::kAscendingIds, 0, 252}, &tree));
    for (Ids batch : {Sequence(1, 200), Sequence(201, 150)}) {
      sort(&batch);
      const StatusCode status = insert(batch);
      // Checked before the status is passed on: a failed insertion may leave part of a batch, but
      // what is there must be in order.
      Ids ordered = contents();
      sort(&ordered);
      EXPECT_TRUE(ordered == contents());
      ZUM_TRY(status);
    }
    return BTREE_copy(gsv, tree, &copy);
  };
  test::FailEachAllocation(state, [&](const test::ScopedFault& fault) {
    const StatusCode status = use();
    EXPECT_TRUE(status == kOk || fault.struck());
  });
}

TEST_F(BtreeTest, KeyValuesConvertToTextAndBack) {
  const std::pair<std::uint8_t, std::string> cases[] = {
      {0x02, "some words"}, {0x12, "-2147483648"}, {0x22, "4294967295"}, {0x32, "7"}, {0x52, "0"}};
  DlstTypedValue value;
  // Just enough for "-2147483648", 11 characters and the terminator.
  std::array<char, 12> text{};
  for (const auto& [type, written] : cases) {
    ASSERT_GT(BTREE_key_from_text(gsv, written.c_str(), type, &value), 0);
    EXPECT_EQ(BTREE_key_to_text(gsv, value, text), static_cast<int>(written.size()));
    EXPECT_EQ(text.data(), written);
  }
  // The value is still the last case, "0", which needs a second byte for its terminator.
  EXPECT_EQ(BTREE_key_to_text(gsv, value, std::span(text).first(1)), kFailed);
  EXPECT_EQ(BTREE_key_from_text(gsv, "1.5", 0x42, &value), kFailed);
  EXPECT_EQ(BTREE_key_from_text(gsv, "word", 0x12, &value), kFailed);
}

TEST_F(BtreeTest, NeedsTheDocumentLists) {
  gsv->doc_list_services = nullptr;
  EXPECT_EQ(BTREE_new(gsv, {&list, kLargestFirst}, &tree), kFailed);
  EXPECT_THAT(state.take_text(), testing::HasSubstr("without document lists"));
}

}  // namespace
}  // namespace zum
