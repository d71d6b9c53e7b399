/*
 * Opens the default sets for a test and gives it short helpers that build topic nodes, link them
 * and print them. The id that one helper returns can be a child in the next call, so a test builds
 * a tree from the leaves up. The helpers check with EXPECT, so after a failed call the test goes
 * on, with kNoTopic if no id was written.
 */
#pragma once

#include <initializer_list>
#include <string>

#include <gmock/gmock.h>

#include "support/test_state.h"
#include "topic/model/editing.h"
#include "topic/model/field_nodes.h"
#include "topic/model/shared_leaves.h"
#include "topic/model/topic_state.h"
#include "topic/model/tree.h"
#include "topic/sets/knowledge_base.h"
#include "topic/text/topic_text.h"

namespace zum::test {

/// A child with the weight of its link.
struct Operand {
  // Not explicit, so that a bare id in a braced list becomes an operand with the default weight,
  // as in() relies on.
  Operand(TopicId node, LinkWeight link_weight = {}) : id(node), weight(link_weight) {}

  TopicId id;
  LinkWeight weight;
};

/// An instance whose default set is the overlay over a set without a file, as for an ordinary query.
class TopicTest : public ::testing::Test {
 protected:
  TopicTest() { EXPECT_EQ(TopOpenSets(gsv, nullptr, nullptr), kOk) << state.text(); }
  ~TopicTest() override {
    // This must happen while the instance still runs: state is destroyed after this body, and its
    // shutdown counts leaks.
    TopCloseSets(gsv);
    TopStateFree(gsv);
  }

  TopicId word(const char* text, TopicOp op = Operator::kWord, std::int32_t argument = 0) {
    TopicId id = kNoTopic;
    EXPECT_GE(TvalFindWord(gsv, nullptr, &id, nullptr, text, op, argument), kOk) << state.text();
    return id;
  }

  TopicId field(const char* name, TopicOp op, const char* value) {
    TopicId id = kNoTopic;
    EXPECT_GE(TvalFindField(gsv, nullptr, &id, nullptr, name, op, value), kOk) << state.text();
    return id;
  }

  /// The operators are not checked against each other.
  TopicId node(TopicOp op, std::initializer_list<Operand> children = {}, const char* name = nullptr) {
    TopicId id = kNoTopic;
    EXPECT_EQ(TopNew(gsv, nullptr, &id, name, op), kOk) << state.text();
    // Children are linked in the order of the list, each at kLastPosition.
    for (const Operand& child : children)
      EXPECT_EQ(TopLinkChecked(gsv, nullptr, id, child.id, kLastPosition, &child.weight, false), kOk) << state.text();
    return id;
  }

  TopicId in(const ZoneNames& zones, TopicId child) {
    const TopicId id = node(Operator::kIn, {child});
    EXPECT_EQ(TopInSet(gsv, id, zones), kOk);
    return id;
  }

  std::string text(TopicId id) {
    std::string printed;
    EXPECT_EQ(TvalToStr(gsv, id, &printed, kDefaultTopicTextSize, nullptr, true), kOk) << state.text();
    return printed;
  }

  std::size_t nodes_in_use() {
    std::size_t count = 0;
    const auto add = [&](TopicId /*id*/) {
      ++count;
      return kOk;
    };
    EXPECT_EQ(TopForEach(gsv, nullptr, TopicSetInfo::kNodeRows, add), kOk);
    return count;
  }

  // Has to stay above gsv, which is initialized from it.
  TestState state;
  GlobalState* gsv = state.gsv();
};

}  // namespace zum::test
