/*
 * Applies the precedence rules to trees in which operators or zones are nested in ways that need
 * rewriting, and compares the printed copy with the tree expected. The source is never changed:
 * the result is a new tree that the caller must release, or none if nothing had to change. A tree
 * that cannot be rewritten fails with one message. Counting the nodes before and after shows that
 * no path leaves part of a copy behind.
 */
#include "topic/model/precedence.h"

#include "messages/queries.h"
#include "messages/topics.h"
#include "support/faults.h"
#include "support/topic_fixture.h"
#include "topic/model/holders.h"

namespace zum::test {
namespace {

using enum Operator;

class Precedence : public TopicTest {
 protected:
  TopicId a = word("a");
  TopicId b = word("b");
  TopicId c = word("c");
};

TEST_F(Precedence, ATreeThatCompliesIsNotCopied) {
  const TopicId root = node(kAnd, {in({"t"}, node(kAll, {a, b})), node(kPhrase, {node(kAny, {a, b}), c})});
  // Starts as a real id to show that the call overwrites it: success with kNoTopic means that the
  // source can be used as it is.
  TopicId copy = root;
  EXPECT_EQ(TopApplyPrecedence(gsv, nullptr, root, &copy), kOk);
  EXPECT_EQ(copy, kNoTopic);
}

TEST_F(Precedence, WidensOperatorsAndPushesZonesDown) {
  const LinkWeight negated = {.negate = true};
  // Inside a proximity operator kAnd becomes All, and kOr or kSum becomes Any. A phrase or
  // sentence around a wider unit widens to it, the phrase keeping its order as Order Sentence, and
  // a kNear around a zone becomes All. A zone is pushed down to each leaf, outside an inner zone
  // but inside a negation.
  const std::vector<std::pair<TopicId, const char*>> cases = {
      {node(kParagraph, {node(kAnd, {a, b})}), R"(<Paragraph>(<All>("a", "b")))"},
      {node(kNear, {node(kSum, {a, b}), c}), R"(<Near>(<Any>("a", "b"), "c"))"},
      {node(kSentence, {node(kParagraph, {a, b}), c}), R"(<Paragraph>(<Paragraph>("a", "b"), "c"))"},
      {node(kPhrase, {node(kSentence, {a, b})}), R"(<Order> <Sentence>(<Sentence>("a", "b")))"},
      {node(kPhrase, {node(kOr, {node(kSentence, {a, b}), c}), a}),
       R"(<Order> <Sentence>(<Any>(<Sentence>("a", "b"), "c"), "a"))"},
      {node(kNear, {in({"t"}, a), b}), R"(<All>(("a") <In> t, "b"))"},
      {in({"t", "u"}, node(kOr, {a, b})), R"((("a") <In> (t, u) <Or> ("b") <In> (t, u)))"},
      {in({"t"}, node(kAnd, {in({"u"}, a), {b, negated}})), R"(((("a") <In> u) <In> t <And> (<Not> (("b") <In> t))))"},
  };
  for (const auto& [source, expected] : cases) {
    const std::string source_text = text(source);
    // Taken after the source is built and its text read, so that a difference can only come from
    // the copy.
    const std::size_t nodes = nodes_in_use();
    TopicId copy = kNoTopic;
    ASSERT_EQ(TopApplyPrecedence(gsv, nullptr, source, &copy), kOk) << source_text;
    EXPECT_EQ(text(copy), expected);
    EXPECT_EQ(TopRelease(gsv, copy), kOk);
    EXPECT_EQ(nodes_in_use(), nodes);
    EXPECT_EQ(text(source), source_text);
  }
}

TEST_F(Precedence, WhatProximityCannotExpressFailsAndLeavesNothing) {
  TopicId deep = a;
  // The chain uses up the allowed depth by itself; the kNear put above it below makes the tree too
  // deep.
  for (int depth = 0; depth < kMaxTopicDepth; ++depth)
    deep = node(kOr, {deep});
  const std::vector<std::pair<TopicId, MessageCode>> cases = {
      {node(kAnd, {a, {b, {.negate = true}}}), msg::kQueryMisplacedNot},
      {node(kIn, {{node(kOr, {a, b}), {.negate = true}}}), msg::kQueryMisplacedNot},
      {node(kComplement, {b}), msg::kQueryMisplacedNot},
      {node(kOr, {a, field("f", kEqual, "1")}), msg::kTopicBadNesting},
      {deep, msg::kTopicTooDeep}};
  for (const auto& [operand, code] : cases) {
    // The first operand is fine, so part of the copy may already exist when the second one fails.
    const TopicId source = node(kNear, {c, operand});
    const std::size_t nodes = nodes_in_use();
    TopicId copy = kNoTopic;
    EXPECT_EQ(TopApplyPrecedence(gsv, nullptr, source, &copy), kFailed);
    EXPECT_THAT(state.take_codes(), ::testing::ElementsAre(code));
    EXPECT_EQ(nodes_in_use(), nodes);
  }
}

TEST_F(Precedence, RunningOutOfMemoryLeavesNothing) {
  const TopicId source = in({"t"}, node(kOr, {a, node(kPhrase, {b, c})}));
  const std::size_t nodes = nodes_in_use();
  const int failures = FailEach(kAllocations, [&](const ScopedFault& fault) {
    TopicId copy = kNoTopic;
    const StatusCode status = TopApplyPrecedence(gsv, nullptr, source, &copy);
    // Both directions count: a failed allocation must not be reported as success, and without one
    // the call must not fail.
    EXPECT_EQ(status != kOk, fault.struck());
    // A run that succeeds hands over a copy, which has to go before the nodes are counted.
    if (copy != kNoTopic) TopRelease(gsv, copy);
    EXPECT_EQ(nodes_in_use(), nodes);
  });
  // Without this the test would also pass if no allocation had been made to fail.
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace zum::test
