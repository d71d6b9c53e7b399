/*
 * Checks the pooled hash table and the wildcard set by running random operations beside a plain
 * model and comparing the answers. The table test pairs a vector of expected pointers with the
 * table, taking entries from a pool and giving them back. The wildcard test uses the one-pattern
 * matcher as its judge for what the whole set should find. A last test looks at the bounds worked
 * out for single patterns. The fixture gives each test its own instance and a generator with a
 * fixed seed, so a failing run can be repeated.
 */
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/characters.h"
#include "core/hashing/string_hash.h"
#include "core/values/wildcard.h"
#include "profile/containers/hash_table.h"
#include "profile/containers/pool.h"
#include "profile/containers/wildcard_set.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

// Halving the code makes neighbours collide on purpose: codes 6 and 7 both hash to 111, so
// EqualCode has to tell them apart within a chain. Codes below 1000 give at most 499 * 37 = 18463,
// which fits the 16 bits.
std::uint16_t HashCode(GlobalState*, LtabKey key) { return static_cast<std::uint16_t>(key.code / 2 * 37); }
bool EqualCode(GlobalState*, LtabKey key, const LtabLeaf& entry) { return key.code == entry.key.code; }

class ProfileContainersTest : public ::testing::Test {
 protected:
  std::string random_text(const std::vector<std::string>& pieces, std::size_t most) {
    std::string text;
    for (std::size_t count = random() % (most + 1); count > 0; --count)
      text += pieces[random() % pieces.size()];
    return text;
  }

  TestState state;
  // Taken from state, so it has to be declared after it.
  GlobalState* gsv = state.gsv();
  std::mt19937 random{1};
};

TEST_F(ProfileContainersTest, PooledEntriesSurviveTheGrowthOfTheirTableAndComeBackClean) {
  PrfPool* pool = nullptr;
  ASSERT_EQ(PrfPoolNew(gsv, &pool, sizeof(LtabLeaf)), kOk);
  EXPECT_EQ(pool->per_page, static_cast<std::int16_t>(2044 / sizeof(LtabLeaf)));
  PrfHtab* table = nullptr;
  ASSERT_EQ(PrfHtabNew(gsv, &table, 0, HashCode, EqualCode), kOk);
  EXPECT_EQ(table->count, 128);
  // The index is the key, and a null slot means that the table should not hold that key.
  std::vector<LtabLeaf*> model(1000);
  for (int step = 0; step < 20000; ++step) {
    // Each step flips one key: an entry that is present goes, an absent one is added.
    const auto key = static_cast<std::uint32_t>(random() % model.size());
    LtabLeaf*& entry = model[key];
    ASSERT_EQ(PrfHtabFind(gsv, table, LtabKey{.code = key}), entry);
    if (entry != nullptr) {
      ASSERT_EQ(PrfHtabRemove(gsv, table, entry), kOk);
      // A second removal must fail. It has to come before the entry returns to the pool, since the
      // leaf is still read here.
      ASSERT_EQ(PrfHtabRemove(gsv, table, entry), kFailed);
      PrfPoolPut(gsv, pool, std::exchange(entry, nullptr));
    } else {
      entry = PoolGet<LtabLeaf>(gsv, pool);
      // A leaf that has been used and returned must come back zeroed, with no trace of its old key
      // or links.
      const LtabLeaf zero{};
      ASSERT_EQ(std::memcmp(entry, &zero, sizeof zero), 0);
      entry->key.code = key;
      ASSERT_EQ(PrfHtabInsert(gsv, table, entry), kOk);
    }
  }
  // Flipping random keys settles at about half of the 1000 present, far more than the 128 the
  // table began with.
  EXPECT_GT(table->count, 128);
  PrfHtabFree(gsv, table);
  PrfPoolFree(gsv, pool);
}

TEST_F(ProfileContainersTest, WildcardSetAgreesWithTheMatcherOnOddPatternsAndLongWords) {
  // Longer than 127, the greatest maximum length that the analysis test below expects.
  const std::string long_run(130, 'a');
  // Both vectors get their full size at once because the set keeps pointers into them: keys point
  // at the texts, and members are leaf addresses.
  std::vector<std::string> texts(1500);
  std::vector<WildLeaf> leaves(texts.size());
  std::set<WildLeaf*> members;
  WildSet* set = nullptr;
  ASSERT_EQ(WildSetNew(gsv, &set), kOk);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    texts[i] = random_text({"a",      "A",       "b",   "\xE1", "*", "*", "*", "?", "!", "[ab]", "[^a]",  "[\\]a]",
                            "{a,bb}", "{,\\,b}", "\\*", "\\",   "[", "]", "{", "}", ",", "\xAA", long_run},
                           4);
    const bool case_blind = i % 2 == 1;
    // The same text may be in the set twice, once for each way of treating case. A true duplicate
    // is skipped, and its leaf never becomes a member.
    if (WildFind(set, texts[i].c_str(), case_blind) != nullptr) continue;
    leaves[i].leaf.key.text = texts[i].c_str();
    // The hash field carries the flags into WildAdd, so it must be set before the call.
    leaves[i].leaf.hash = case_blind ? WildFlags(WildFlag::kCaseBlind).bits() : 0;
    WildAdd(set, &leaves[i]);
    ASSERT_EQ(WildFind(set, texts[i].c_str(), case_blind), &leaves[i]) << texts[i];
    members.insert(&leaves[i]);
  }

  for (int round = 0; round < 300; ++round) {
    const std::string word =
        random_text({"a", "a", "A", "b", "b", "B", "\xE1", "\xC1", "\xAA", "*", "?", "!", "[", "]", ",", long_run}, 4);
    // The expected set comes from asking the matcher about one member at a time, with the case
    // rule that the leaf's own flags name.
    std::set<WildLeaf*> expected;
    for (WildLeaf* leaf : members) {
      const LetterCase letter_case =
          WildFlagsOf(*leaf).has(WildFlag::kCaseBlind) ? LetterCase::kFold : LetterCase::kExact;
      if (WILD_match(gsv, leaf->leaf.key.text, word, letter_case)) expected.insert(leaf);
    }
    std::set<WildLeaf*> found;
    // The matches come back linked through their chain fields. A failed insert means that one leaf
    // was listed twice.
    for (WildLeaf* match = WildMatchAll(set, word); match != nullptr;
         match = reinterpret_cast<WildLeaf*>(match->leaf.chain)) {
      ASSERT_TRUE(found.insert(match).second) << word;
    }
    // Lists just the leaves that were expected but not found; for a leaf found wrongly it stays
    // empty.
    std::string missed;
    for (WildLeaf* leaf : expected) {
      if (!found.contains(leaf))
        missed += std::string(leaf->leaf.key.text) + (WildFlagsOf(*leaf).has(WildFlag::kCaseBlind) ? "/fold " : " ");
    }
    ASSERT_EQ(found, expected) << word << " misses " << missed;

    // The chosen leaf may have been skipped as a duplicate or removed earlier. The erase then
    // returns 0 and the set is left alone.
    WildLeaf* leaving = &leaves[random() % leaves.size()];
    if (members.erase(leaving) > 0) WildRemove(set, leaving);
  }
  WildSetFree(gsv, set);
}

TEST_F(ProfileContainersTest, PatternAnalysisTurnsWordsAwayByLengthAndFixedCharacter) {
  WildSet* set = nullptr;
  ASSERT_EQ(WildSetNew(gsv, &set), kOk);
  struct Case {
    const char* pattern;
    int minimum, maximum, fixed_position;
    char fixed;
  };
  // In a{b,ccc}d the shortest choice gives 1 + 1 + 1 = 3 and the longest 1 + 3 + 1 = 5. Patterns
  // with a star expect 127 as their maximum. Position -1 goes with a character that ends the word,
  // as b does in *ab, while a*b* expects 0 for a b that has no set place.
  for (const Case& c : {Case{"ab*", 2, 127, 1, 'b'}, Case{"*ab", 2, 127, -1, 'b'}, Case{"a{b,ccc}d", 3, 5, -1, 'd'},
                        Case{"?[xy]z", 3, 3, 2, 'z'}, Case{"a*b*c", 3, 127, -1, 'c'}, Case{"a*b*", 2, 127, 0, 'b'},
                        Case{"ab", 2, 2, 1, 'b'}}) {
    WildLeaf leaf{};
    leaf.leaf.key.text = c.pattern;
    WildAnalyse(set, &leaf);
    EXPECT_EQ(leaf.minimum_length, c.minimum) << c.pattern;
    EXPECT_EQ(leaf.maximum_length, c.maximum) << c.pattern;
    EXPECT_EQ(leaf.fixed_position, c.fixed_position) << c.pattern;
    EXPECT_EQ(leaf.fixed_character, static_cast<std::uint8_t>(c.fixed)) << c.pattern;
  }
  WildSetFree(gsv, set);
}

}  // namespace
}  // namespace zum::test
