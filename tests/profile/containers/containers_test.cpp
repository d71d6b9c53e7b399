#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "profile/containers/hash_table.h"
#include "profile/containers/pool.h"
#include "profile/containers/wildcard_set.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

struct Entry {
  Entry* chain;
  std::uint16_t hash;
  int key;
};

class ProfileContainersTest : public ::testing::Test {
 protected:
  std::string random_text(const std::vector<std::string>& pieces, std::size_t most) {
    std::string text;
    for (std::size_t count = random() % (most + 1); count > 0; --count)
      text += pieces[random() % pieces.size()];
    return text;
  }

  TestState state;
  GlobalState* gsv = state.gsv();
  std::mt19937 random{1};
};

TEST_F(ProfileContainersTest, PooledEntriesSurviveTheGrowthOfTheirTableAndComeBackClean) {
  PrfPool<Entry> pool(gsv, gsv->root_heap);
  PrfHtab<Entry> table(gsv, gsv->root_heap);
  std::vector<Entry*> model(1000);
  for (int step = 0; step < 20000; ++step) {
    const int key = static_cast<int>(random() % model.size());
    const auto hash = static_cast<std::uint16_t>(key / 2 * 37);
    Entry*& entry = model[static_cast<std::size_t>(key)];
    ASSERT_EQ(table.find(hash, [&](const Entry& other) { return other.key == key; }), entry);
    if (entry != nullptr) {
      ASSERT_EQ(table.remove(entry), kOk);
      ASSERT_EQ(table.remove(entry), kFailed);
      pool.put(std::exchange(entry, nullptr));
    } else {
      entry = pool.get();
      ASSERT_TRUE(entry->chain == nullptr && entry->key == 0);
      entry->key = key;
      ASSERT_EQ(table.insert(entry, hash), kOk);
    }
  }
}

TEST_F(ProfileContainersTest, WildcardSetAgreesWithTheMatcherOnOddPatternsAndLongWords) {
  const std::string long_run(130, 'a');
  std::vector<std::string> texts(1500);
  std::vector<WildPattern> patterns(texts.size());
  std::set<WildPattern*> members;
  WildSet set(gsv);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    texts[i] = random_text({"a",      "A",      "b",       "\xE1", "*",  "*", "*", "?", "!", "[ab]", "[^a]",
                            "[\\]a]", "{a,bb}", "{,\\,b}", "\\*",  "\\", "[", "]", "{", "}", ",",    long_run},
                           4);
    patterns[i].text = texts[i];
    patterns[i].letter_case = i % 2 == 0 ? LetterCase::kExact : LetterCase::kFold;
    if (set.find(texts[i], patterns[i].letter_case) != nullptr) continue;
    set.add(&patterns[i]);
    ASSERT_EQ(set.find(texts[i], patterns[i].letter_case), &patterns[i]);
    members.insert(&patterns[i]);
  }

  for (int round = 0; round < 300; ++round) {
    const std::string word = random_text({"a", "a", "A", "b", "b", "B", "\xE1", "*", "?", "[", "]", ",", long_run}, 4);
    std::set<WildPattern*> expected;
    for (WildPattern* pattern : members) {
      if (WILD_match(gsv, pattern->text, word, pattern->letter_case)) expected.insert(pattern);
    }
    std::set<WildPattern*> found;
    for (WildPattern* match = set.match_all(word); match != nullptr; match = match->next_match) {
      ASSERT_TRUE(found.insert(match).second) << word;
    }
    ASSERT_EQ(found, expected) << word;

    WildPattern* leaving = &patterns[random() % patterns.size()];
    set.remove(leaving);
    members.erase(leaving);
  }
}

}  // namespace
}  // namespace zum::test
