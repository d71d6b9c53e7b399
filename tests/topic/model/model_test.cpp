/*
 * Checks the parts the topic model is built on: the slots that tie node ids to sets, strings
 * borrowed from a set's driver, names, word and weight conversion, per-node values and the walk
 * over the graph. An id carries its slot in the top byte and its row below, with 0x40000000 added
 * for links; several tests build ids from that by hand. Where a set or state is made here, the
 * test removes it again itself. The walk is compared with a simple model on random graphs.
 */
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "support/topic_fixture.h"
#include "topic/model/attributes.h"
#include "topic/model/errors.h"
#include "topic/model/node_values.h"
#include "topic/model/words.h"

namespace zum::test {
namespace {

using enum Operator;
using ::testing::ElementsAre;
using Model = TopicTest;

TEST_F(Model, SlotsRunOutAndTheLastOneRemovedComesFirst) {
  // The fixture's state already has sets in its slots, so it is put aside for an empty one and
  // must be back before the fixture is torn down.
  TopicState* open_state = std::exchange(gsv->locals->topic_state, nullptr);
  ASSERT_EQ(TopStateInit(gsv), kOk);
  // One more than fits: 61 sets fill the slots 0x02 to 0x3E.
  std::vector<TopicSet> sets(62);
  for (std::size_t i = 0; i < 61; ++i)
    ASSERT_EQ(TopSlotAdd(gsv, &sets[i]), kOk);
  EXPECT_EQ(sets[0].topic_base, 0x02000000U);
  EXPECT_EQ(sets[60].link_base, 0x7E000000U);
  EXPECT_EQ(TopSlotAdd(gsv, &sets[61]), msg::kNoTopicSet);

  // The set freed last was sets[3] in slot 0x05, so the next set added gets that slot before the
  // one sets[5] gave up.
  EXPECT_EQ(TopSlotRemove(gsv, &sets[5]), kOk);
  EXPECT_EQ(TopSlotRemove(gsv, &sets[3]), kOk);
  EXPECT_EQ(TopSlotRemove(gsv, &sets[3]), kFailed);
  state.clear_messages();
  // Slot 0 stands for no topic at all, so this gives null without a message, while the free slot
  // and the one beyond the range below report one each.
  EXPECT_EQ(TopSetOf(gsv, 1), nullptr);
  EXPECT_TRUE(state.messages().empty());
  EXPECT_EQ(TopSetOf(gsv, 0x05000001), nullptr) << "a free slot is no set";
  EXPECT_EQ(TopAttr(gsv, 0x3F000001, TopicAttr::kOp), 0U);
  EXPECT_EQ(state.take_codes().size(), 2U);

  EXPECT_EQ(TopSlotAdd(gsv, &sets[61]), kOk);
  EXPECT_EQ(TopSetOf(gsv, 0x45000001), &sets[61]);
  TopStateFree(gsv);
  gsv->locals->topic_state = open_state;
}

TEST_F(Model, TheFifthStringGivesTheFirstBack) {
  // The driver functions capture nothing, so the record hangs on a derived set that FreeData
  // reaches by casting the set it is given.
  struct CountingSet : TopicSet {
    std::vector<std::uint32_t> given_back;
  } set;
  set.driver.GetData = [](GlobalState*, TopicSet*, TopicId id, TopicAttr, const char** text, std::size_t*) {
    *text = TopicRow(id) == 9 ? nullptr : "text";
    return kOk;
  };
  set.driver.FreeData = [](GlobalState*, TopicSet* owner, TopicId id, TopicAttr, const char*) {
    static_cast<CountingSet*>(owner)->given_back.push_back(TopicRow(id));
    return kOk;
  };
  ASSERT_EQ(TopSlotAdd(gsv, &set), kOk);
  // Row 9 has no text and takes no place among the four strings kept. Row 5 is thus the fifth
  // string, and it pushes out row 1.
  for (const std::uint32_t row : {1U, 2U, 9U, 3U, 4U, 5U})
    TopAttrStr(gsv, set.topic_base | row, TopicAttr::kName);
  EXPECT_THAT(set.given_back, ElementsAre(1));
  TopSlotRemove(gsv, &set);
  // Removing the set returns the remaining strings, each once; row 9 never appears because there
  // was nothing to return.
  EXPECT_THAT(set.given_back, ::testing::UnorderedElementsAre(1, 2, 3, 4, 5));
}

TEST_F(Model, NamesNodesLinksAndAttributes) {
  const TopicId named = node(kAnd, {word("a")}, "pets");
  EXPECT_STREQ(TopName(gsv, named), "pets");
  const char* first = TopName(gsv, 0x0300001A, false);
  EXPECT_STREQ(TopName(gsv, 0x43000002), "[Link:  0x43000002]");
  // Checked after the second call on purpose: a name made up for one node must survive the making
  // of the next.
  EXPECT_STREQ(first, "[Topic: 0x300001A]");

  EXPECT_STREQ(TopAttrName(gsv, TopicAttr::kDate), "Date");
  EXPECT_STREQ(TopAttrName(gsv, static_cast<TopicAttr>(22)), "None");
  EXPECT_EQ(TopAttrByName(gsv, "nameindex"), TopicAttr::kNameIndex);
}

TEST_F(Model, ChecksAndQuotesWords) {
  for (const auto& [given, op, valid] : std::vector<std::tuple<const char*, Operator, bool>>{{"dog", kWord, true},
                                                                                             {"'dog", kWord, false},
                                                                                             {"'do", kStem, true},
                                                                                             {"'d", kStem, false},
                                                                                             {"'dog\"", kStem, false},
                                                                                             {"@dog@", kNone, true},
                                                                                             {"a\tb", kWord, false},
                                                                                             {"", kWord, false}}) {
    EXPECT_EQ(TopWordCheck(gsv, given, op, true), valid) << given;
  }
  // Stems get single quotes and words double ones; a wildcard loses the quotes it came with. The
  // 5000 letters show that quoting does not cut a long word, just adds two characters.
  EXPECT_EQ(TopQuote("dog", kStem), "'dog'");
  EXPECT_EQ(TopQuote("\"do*\"", kWildcard), "do*");
  EXPECT_EQ(TopQuote(std::string(5000, 'x'), kWord).size(), 5002U);
  EXPECT_EQ(TopArgStr(TopArgParse("[123456789]")), "123456789");
}

TEST_F(Model, ConvertsWeights) {
  // Whole numbers are hundredths, so 5 is 5, except that 1 means 1.0 and gives 100. A decimal
  // point or comma takes at most two digits after it: .5 is 50, but 0.500 is malformed.
  const std::vector<std::pair<int, std::vector<const char*>>> cases = {
      {50, {".5", "0.5", "0.50", ",5", "50", " 50"}},
      {5, {".05", "0,05", "5"}},
      {0, {"0", "0.", ".0"}},
      {100, {"1", "1.0", "1.00", "100"}},
      {kMalformedWeight, {"101", "1.5", "abc", "0.500", "00", "-5", ".", "", "2.0", ".555", "0050", "5x"}}};
  for (const auto& [weight, texts] : cases) {
    for (const char* given : texts)
      EXPECT_EQ(TopWeightParse(gsv, given), weight) << given;
  }
  // Each weight must survive being printed, read as Q15 and converted back.
  for (std::uint8_t weight = 0; weight <= kFullWeight; ++weight)
    EXPECT_EQ(TopQ15ToWeight(TopWeightStrToQ15(gsv, TopWeightStr(gsv, weight))), weight);
  // 11 * 32768 / 100 is 3604.48, and it is rounded up: 3604 stands for 10.9985 and would be cut to
  // 10 on the way back, while 3605 gives 11.0016.
  EXPECT_EQ(TopWeightToQ15(11), 3605);
  // No weight counts as full weight, which is 32768 in Q15.
  EXPECT_EQ(TopWeightToQ15(kNoWeight), 32768);
  EXPECT_EQ(TopWeightStr(gsv, 7), "0.07");
  EXPECT_EQ(TopWeightFromStr(gsv, "abc"), kFullWeight);
}

TEST_F(Model, NodeValuesAreCutToTheirCellsAndFollowTheTree) {
  const TopicId inner = word("a");
  const TopicId choice = word("b");
  const TopicId phrase = node(kPhrase, {inner});
  const TopicId root = node(kAccrue, {phrase, node(kAny, {choice})});
  const auto reached = [&](std::uint32_t value, Descend mode) {
    EXPECT_EQ(TopMarkSetTree(gsv, root, value, mode), kOk);
    return std::vector{TopMarkGet(gsv, phrase), TopMarkGet(gsv, choice), TopMarkGet(gsv, inner)};
  };
  // The marks are never cleared between the calls, so a node that is not reached still shows its
  // old value; a different number each time tells them apart. The phrase itself is reached in each
  // mode, but what is below it only by kEverywhere.
  EXPECT_THAT(reached(1, Descend::kCombining), ElementsAre(1, 0, 0));
  EXPECT_THAT(reached(2, Descend::kCombiningAllAndAny), ElementsAre(2, 2, 0));
  EXPECT_THAT(reached(3, Descend::kEverywhere), ElementsAre(3, 3, 3));

  TopTempArray* bytes = nullptr;
  ASSERT_EQ(TopTempNew(gsv, &bytes, nullptr, 1), kOk);
  EXPECT_EQ(TopTempSet(gsv, bytes, 19999, 300), kOk);
  // A one-byte cell keeps the low eight bits: 300 - 256 = 44.
  EXPECT_EQ(TopTempGet(gsv, bytes, 19999), 44U);
  EXPECT_EQ(TopTempSet(gsv, bytes, 20000, 1), msg::kTopicRowTooHigh);
  EXPECT_EQ(TopTempReset(gsv, bytes), kOk);
  EXPECT_EQ(TopTempGet(gsv, bytes, 19999), 0U);
  TopTempFree(gsv, bytes);
}

TEST_F(Model, AChainWithoutAnEndIsAnError) {
  const TopicId root = node(kOr, {word("a")});
  const TopicId link = TopNthChild(gsv, root, 0);
  // The link becomes its own successor, so following the chain would never end; TopLinks has to
  // notice that and stop.
  ASSERT_EQ(TopSetInt(gsv, link, TopicAttr::kNextOfParent, link), kOk);
  std::vector<TopicId> links;
  EXPECT_EQ(TopLinks(gsv, root, Chain::kChildren, &links), msg::kChildChainBroken);
}

// A walk keeps the nodes that it has reached in a short list at first and hashes them once it has reached many: on both
// sides of that, each node of a tree whose nodes are shared comes once, in the order of a walk that looks every node up
// in a set, and a node whose neighbours are skipped hides only what no other path reaches.
TEST_F(Model, AWalkVisitsEachNodeOnceInChainOrderHoweverManyItReaches) {
  const auto model = [&](TopicId start, Chain chain, const std::set<TopicId>& skipped) {
    std::vector<TopicId> order;
    std::set<TopicId> seen;
    std::vector<TopicId> waiting = {start};
    std::vector<TopicId> neighbours;
    while (!waiting.empty()) {
      const TopicId id = waiting.back();
      waiting.pop_back();
      // Checked when a node is taken, not when it is added: a node can wait several times, and the
      // first time it is taken fixes its place.
      if (!seen.insert(id).second) continue;
      order.push_back(id);
      // A skipped node is still listed itself; its neighbours can be reached another way.
      if (skipped.contains(id)) continue;
      EXPECT_EQ(TopNeighbours(gsv, id, chain, &neighbours), kOk);
      // Added in reverse so that the first neighbour is on top and its whole branch comes before
      // the second.
      waiting.insert(waiting.end(), neighbours.rbegin(), neighbours.rend());
    }
    return order;
  };
  std::mt19937 random(3);
  for (const std::size_t count : {5U, 31U, 32U, 33U, 90U}) {
    // Each node takes up to three of the nodes made after it, so that most are reached along several paths.
    std::vector<TopicId> nodes(count);
    // Built from the last node to the first: links go only to nodes that exist already, and no
    // cycle can arise.
    for (std::size_t i = count; i-- > 0;) {
      nodes[i] = node(Operator::kAnd);
      std::set<std::size_t> children;
      for (int link = 0; link < 3 && i + 1 < count; ++link)
        children.insert(i + 1 + random() % (count - i - 1));
      // The link to the next node joins them all in one chain, so the whole tree is reachable
      // downwards from the first node and upwards from the last.
      if (i + 1 < count) children.insert(i + 1);
      for (const std::size_t child : children)
        ASSERT_EQ(TopLinkChecked(gsv, nullptr, nodes[i], nodes[child], kLastPosition, nullptr, false), kOk);
    }
    for (const bool skipping : {false, true}) {
      std::set<TopicId> skipped;
      if (skipping) {
        // Takes nodes 1, 5, 9 and so on, never the first. Of the counts used, 90 also skips its
        // last node, 89, so the walk upwards from there visits just that one.
        for (std::size_t i = 1; i < count; i += 4)
          skipped.insert(nodes[i]);
      }
      for (const auto& [start, chain] :
           {std::pair(nodes.front(), Chain::kChildren), std::pair(nodes.back(), Chain::kParents)}) {
        std::vector<TopicId> visited;
        ASSERT_EQ(TopWalk(gsv, start, chain,
                          [&](TopicId id) {
                            visited.push_back(id);
                            return skipped.contains(id) ? kSkipNeighbours : kOk;
                          }),
                  kOk);
        const std::vector<TopicId> expected = model(start, chain, skipped);
        EXPECT_EQ(visited, expected) << count << (skipping ? " skipping" : "");
        EXPECT_EQ(std::set<TopicId>(visited.begin(), visited.end()).size(), visited.size()) << count;
        if (!skipping) {
          EXPECT_EQ(visited.size(), count);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zum::test
