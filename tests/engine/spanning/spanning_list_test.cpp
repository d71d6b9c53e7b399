/*
 * Checks that a word list merged over several partitions expands words just as the partitions
 * would themselves, or else declines. index builds partitions that share one owner, write_list
 * merges their word indexes into a file under assists, and open_list hangs the opened list on that
 * owner. expand then goes through SpanWlUse and SpanWlExpand, with entries carrying state from one
 * call to the next. Partitions must be indexed before the list is written, since the merge takes
 * those present at that moment.
 */
#include "engine/spanning/spanning_list.h"

#include <random>

#include "engine/partition/owner.h"
#include "engine/postings/row_list.h"
#include "engine/word_merge/word_merge.h"
#include "engine/words/expansion.h"
#include "support/bare_partitions.h"
#include "support/partition_builder.h"

namespace zum::test {
namespace {

using Rows = std::vector<RecNo>;

class SpanningList : public BarePartitionTest {
 protected:
  SpanningList() {
    // Static because gsv keeps a pointer to it. The callback undoes the cast made in index and
    // returns a copy of the owner as it is at the time of the call, so a list opened later is seen
    // too.
    static constexpr PartitionOwnerServices kOwners = {[](GlobalState*, const CollectionHandle* collection) {
      return *reinterpret_cast<const PartitionOwner*>(collection);
    }};
    gsv->partition_owners = &kOwners;
    std::filesystem::create_directory(dir / "c/assists");
  }
  ~SpanningList() override {
    SpanWlEntriesFree(gsv, &entries);
    SpanWlRelease(gsv, owner.spanning_list);
  }

  void index(const std::string& text) {
    partitions.push_back(
        add(builder.build({TestDocument(text)}),
            {.need = PrtNeed::kEverything, .collection = reinterpret_cast<CollectionHandle*>(&owner)}));
  }

  void write_list(const std::string& name, IndexParts parts = kSpanningListParts) {
    std::vector<const char*> sources;
    sources.reserve(partitions.size());
    for (const Partition* partition : partitions)
      sources.push_back(partition->path());
    ScopedQdb list(gsv);
    ASSERT_EQ(list.create((root + "/assists/" + name).c_str(), "wld"), kOk);
    ASSERT_EQ(MrgRun(gsv, {.target = list.get(), .sources = sources, .source_extension = "did", .options = parts}), kOk)
        << state.text();
  }

  void open_list(IndexParts parts = kSpanningListParts) {
    write_list("00000001.wld", parts);
    owner.spanning_list = SpanWlOpen(gsv, root.c_str());
    ASSERT_NE(owner.spanning_list, nullptr) << state.text();
    // Clearing here lets a test blame later messages on the expansions alone.
    state.clear_messages();
  }

  Rows take(FwRowList* list) {
    Rows rows(list->rows().begin(), list->rows().end());
    HEAP_free_huge(gsv, gsv->root_heap, list);
    return rows;
  }

  /// Nothing when the list leaves the word to the partition.
  std::optional<Rows> expand(const Partition* partition, const std::string& word, TopicOp op) {
    SpanWlEntry* entry = nullptr;
    int place = 0;
    // The status is dropped: if no entry was set, the null goes on to SpanWlExpand, and its
    // failure becomes nullopt.
    static_cast<void>(SpanWlUse(gsv, partition, &entries, &entry, &place));
    FwRowList* list = nullptr;
    if (SpanWlExpand(gsv, entry, place, word.c_str(), op, nullptr, &list) != kOk) return std::nullopt;
    return take(list);
  }

  std::string root = dir / "c";
  PartitionBuilder builder{state, root};
  PartitionOwner owner;
  std::vector<Partition*> partitions;
  SpanWlEntries entries;
};

TEST_F(SpanningList, EachPartitionGetsTheRowsThatItWouldFindItself) {
  std::vector<std::string> words;
  for (const char* stem : {"walk", "Walk", "WALK", "wok", "talk", "Smith", "smyth", "run"}) {
    for (const char* ending : {"", "s", "ed", "ing"})
      words.push_back(std::string(stem) + ending);
  }
  std::mt19937 random(7);
  for (int partition = 0; partition < 4; ++partition) {
    std::string text;
    for (int i = 0; i < 14; ++i)
      text += words[random() % words.size()] + ' ';
    index(text);
  }
  open_list();

  using enum Operator;
  // "absent" is in no partition, so both sides must agree on an empty result as well.
  words.insert(words.end(), {"absent", "w*", "W*", "?alk*"});
  for (const std::string& word : words) {
    for (const TopicOp op : {TopicOp(kWord),
                             {kWord, Modifier::kCase},
                             {kCase},
                             {kStem, Modifier::kMany},
                             {kSoundex},
                             {kWildcard},
                             {kWildcard, Modifier::kCase}}) {
      // Shuffling varies which partition comes first to a new word and operator, so the rows must
      // not depend on that order.
      std::shuffle(partitions.begin(), partitions.end(), random);
      for (const Partition* partition : partitions) {
        FwRowList* own = nullptr;
        ASSERT_EQ(DylWordGroup(gsv, partition->did, kNoField, word.c_str(), nullptr, &own, op), kOk);
        EXPECT_EQ(expand(partition, word, op), take(own)) << word << ' ' << op.bits();
      }
    }
  }
}

TEST_F(SpanningList, WhatItCannotAnswerIsQuietlyLeftToThePartitions) {
  for (const char* prefix : {"aa", "ab"}) {
    std::string text = "walks ";
    // Each partition gets 5100 numbered words, aa10000 to aa15099 or ab10000 to ab15099. One
    // partition stays below the limit of 9999 rows for an expansion, but the merged list does not:
    // "a*" matches 10200 words there, and "a?1[0-4]*" matches 5000 for each prefix, 10000 in all.
    for (int i = 0; i < 5100; ++i)
      text += prefix + std::to_string(10000 + i) + (i % 100 == 0 ? ".\n\n" : " ");
    index(text);
  }
  open_list(kSpanningListParts.without(IndexPart::kStemClusters));
  EXPECT_EQ(expand(partitions[0], "a*", Operator::kWildcard), std::nullopt);
  EXPECT_EQ(expand(partitions[0], "a?1[0-4]*", Operator::kWildcard), std::nullopt);
  EXPECT_EQ(expand(partitions[0], "walk", Operator::kStem), std::nullopt);
  EXPECT_EQ(expand(partitions[1], "ab*", Operator::kWildcard).value_or(Rows()).size(), 5100U);
  EXPECT_EQ(state.text(), "");

  // This partition comes after the list was written, so even a plain word is left to it.
  index("walks");
  EXPECT_EQ(expand(partitions[2], "walks", Operator::kWord), std::nullopt);
}

TEST_F(SpanningList, ASearchKeepsItsListWhileANewerOneComes) {
  EXPECT_EQ(SpanWlOpen(gsv, root.c_str()), nullptr);
  EXPECT_EQ(SpanWlIsCurrent(gsv, nullptr, root.c_str()), kOk);
  index("one");
  // A list of this name is not opened, yet its presence is enough to make having no list out of
  // date.
  write_list("00000000.wld");
  EXPECT_EQ(SpanWlOpen(gsv, root.c_str()), nullptr);
  EXPECT_EQ(SpanWlIsCurrent(gsv, nullptr, root.c_str()), kFailed);
  index("two");
  open_list();
  EXPECT_EQ(SpanWlIsCurrent(gsv, owner.spanning_list, root.c_str()), kOk);

  SpanWlEntry* entry = nullptr;
  int place = 0;
  ASSERT_EQ(SpanWlUse(gsv, partitions[1], &entries, &entry, &place), kOk);
  write_list("00000002.wld");
  EXPECT_EQ(SpanWlIsCurrent(gsv, owner.spanning_list, root.c_str()), kFailed);
  // The exchange nulls the owner's pointer, so the destructor does not release the same list
  // again. The entry taken above must stay usable without it.
  SpanWlRelease(gsv, std::exchange(owner.spanning_list, nullptr));

  SpanWlEntryRelease(gsv, entry);
  FwRowList* rows = nullptr;
  ASSERT_EQ(SpanWlExpand(gsv, entry, place, "two", Operator::kWord, nullptr, &rows), kOk);
  // The row is counted within the partition, where "two" is the sole word. In the merged list it
  // would come after "one".
  EXPECT_EQ(take(rows), Rows{0});
  SpanWlEntryRelease(gsv, entry);
  EXPECT_EQ(entries.first, nullptr);
}

}  // namespace
}  // namespace zum::test
