/*
 * Turns query text into topic trees and trees back into short text, so that a test can check a
 * parse against one string. `parse` makes the tree under the fixture's `config`, and `shape` walks
 * it down from the given topic, writing operators, weights and children in order.
 */
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/values/operator_names.h"
#include "support/topic_fixture.h"
#include "topic/model/attributes.h"
#include "topic/model/editing.h"
#include "topic/model/topic_set.h"
#include "topic/model/tree.h"
#include "topic/model/weights.h"
#include "topic/query/query.h"

namespace zum::test {

/// Such as "Word+Case+Many".
inline std::string OperatorText(TopicOp op) {
  std::string text = TpopRow(op).name;
  // The order of this list fixes the order of the suffixes, whatever order the modifiers were
  // given in.
  for (const Operator modifier : {Operator::kNot, Operator::kCase, Operator::kMany, Operator::kOrder}) {
    if (TpopHasModifier(op, modifier)) text += std::string("+") + TpopRow(modifier).name;
  }
  return text;
}

/// Bare words are stems, adjacent ones a Phrase and lists Accrue; And, Or and Not need no brackets.
inline ParserConfig PlainConfig() {
  ParserConfig config;
  config.op_defleaf = Operator::kStem;
  config.op_defphrs = Operator::kPhrase;
  config.op_defcomb = Operator::kAccrue;
  config.bare_boolean = true;
  return config;
}

class QueryFixture : public TopicTest {
 protected:
  /// The caller holds the result.
  TopicId parse(const std::string& query) {
    TopicId topic = kNoTopic;
    EXPECT_EQ(TopParseQuery(gsv, nullptr, &topic, query.c_str(), nullptr, config), kOk) << query << "\n"
                                                                                        << state.text();
    return topic;
  }

  /// All of a tree, such as "And(a, !50 Word:b/3)". A plain Stem is just its text.
  std::string shape(TopicId id) {
    std::string name;
    std::string text;
    std::vector<TopicId> links;
    EXPECT_EQ(TopGetString(gsv, id, TopicAttr::kName, &name), kOk);
    EXPECT_EQ(TopGetString(gsv, id, TopicAttr::kText, &text), kOk);
    EXPECT_EQ(TopLinks(gsv, id, Chain::kChildren, &links), kOk);
    const TopicOp op = TopOpOf(gsv, id);
    std::string result = name.empty() ? "" : "{" + name + "}";
    result += op == Operator::kStem ? text : OperatorText(op) + (text.empty() ? "" : ":" + text);
    // An argument of 0 is left out, so it reads the same as none.
    if (TopArgOf(gsv, id) != 0) result += "/" + std::to_string(TopArgOf(gsv, id));
    for (const TopicId link : links) {
      LinkWeight weight;
      EXPECT_EQ(TopGetWeight(gsv, link, &weight), kOk);
      // Negation and weight belong to the link, not to the child, so they are written before the
      // child's own text. A child negated with weight 50 starts with "!50 ".
      result += std::string(link == links.front() ? "(" : ", ") + (weight.negate ? "!" : "");
      if (weight.weight != kNoWeight) result += std::to_string(weight.weight) + " ";
      // Recurses into the topic at the far end of the link. A child with two parents is written
      // out in full under each.
      result += shape(TopAttr(gsv, link, TopicAttr::kChild));
    }
    return links.empty() ? result : result + ")";
  }

  // Read at each call of `parse`, so a test can change it between two queries.
  ParserConfig config = PlainConfig();
};

}  // namespace zum::test
