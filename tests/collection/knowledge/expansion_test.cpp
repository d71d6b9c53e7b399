/*
 * Looks up topics by name in a session's topic set and checks what comes back and how the
 * expansion tracks the topic in progress. The fixture writes a small set to disk and opens a
 * session on it; the tests pass that session's record to KbExpNew or QprsParse. A look-up that
 * yields text leaves its topic in progress until KbExpPop, and KbExpFree ends the expansion. The
 * last two tests repeat the work under allocation faults, where an error is acceptable but a wrong
 * answer is not.
 */
#include "collection/knowledge/expansion.h"

#include <optional>
#include <string>

#include <gmock/gmock.h>

#include "collection/handles/session.h"
#include "support/faults.h"
#include "support/session_fixture.h"
#include "support/topic_set_fixture.h"
#include "topic/model/holders.h"

namespace zum::test {
namespace {

class Expansion : public TopicSetTest {
 protected:
  std::string write_set() {
    dir.write("kb/README", "");
    filled(open("kb/00000001.std", kNewSystem), "$control: 1\nBirds <Or>\n* \"hen\"\n* \"owl\"\n");
    close_all();
    return dir / "kb";
  }

  // Declared before session because members are initialised in order and the session's callback
  // takes kb.c_str().
  const std::string kb = write_set();
  TestSession session{false, [this](ZumSessionNewArgs& args) { args.topic_set = kb.c_str(); }};
  const SessionHandle* record = reinterpret_cast<const SessionHandle*>(session.get());
};

TEST_F(Expansion, ATopicOfTheOwnSetComesByNumberOrAsItsText) {
  GlobalState* instance = session.gsv();
  KbExpansion expansion;
  ASSERT_EQ(KbExpNew(record, &expansion, {}), kOk);
  ASSERT_EQ(expansion.knowledge_bases.size(), 1U);

  std::optional<std::string> text;
  ASSERT_EQ(KbExpLookup(instance, &expansion, "Birds", &text, true), kOk);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->front(), kKbTopicMark);
  EXPECT_EQ(KbExpCurrent(expansion), expansion.knowledge_bases.items[0]);

  // Within its own expansion the topic is left to the set.
  std::optional<std::string> inner;
  // While Birds is in progress its name in another case still matches it, and the answer is kOk
  // with no text, not kKbTopicNotFound. Nothing is added, so the single KbExpPop below leaves no
  // current set.
  EXPECT_EQ(KbExpLookup(instance, &expansion, "birds", &inner, false), kOk);
  EXPECT_FALSE(inner.has_value());
  KbExpPop(&expansion);
  EXPECT_EQ(KbExpCurrent(expansion), nullptr);

  ASSERT_EQ(KbExpLookup(instance, &expansion, "kb:Birds", &text, false), kOk);
  ASSERT_TRUE(text.has_value());
  EXPECT_THAT(*text, testing::HasSubstr("<Or>"));
  EXPECT_THAT(*text, testing::HasSubstr("owl"));
  KbExpPop(&expansion);

  EXPECT_EQ(KbExpLookup(instance, &expansion, "Fish", &text, true), kKbTopicNotFound);
  EXPECT_EQ(KbExpLookup(instance, &expansion, "other:Birds", &text, true), kKbTopicNotFound);
  EXPECT_TRUE(expansion.in_progress.empty());
  KbExpFree(instance, &expansion);
  EXPECT_EQ(session.complaints(), "");
}

TEST_F(Expansion, ALookUpThatRunsOutOfMemoryFailsRatherThanFindingNothing) {
  GlobalState* instance = session.gsv();
  const std::pair<const char*, StatusCode> lookups[] = {{"Birds", kOk}, {"kb:Birds", kOk}, {"Fish", kKbTopicNotFound}};
  for (const auto& lookup : lookups) {
    const int failures = FailEach(kAllocations, [&](const ScopedFault& fault) {
      KbExpansion expansion;
      if (KbExpNew(record, &expansion, {}) == kOk) {
        std::optional<std::string> text;
        const StatusCode found = KbExpLookup(instance, &expansion, lookup.first, &text, false);
        // A fault may be absorbed on the way, but then the status must equal the one without a
        // fault; a negative status needs a fault that struck.
        if (found < 0) {
          EXPECT_TRUE(fault.struck()) << lookup.first;
        } else {
          EXPECT_EQ(found, lookup.second) << lookup.first << " at allocation " << fault.count();
          EXPECT_EQ(text.has_value(), found == kOk) << lookup.first;
        }
      }
      KbExpFree(instance, &expansion);
    });
    EXPECT_GT(failures, 0) << lookup.first;
  }
}

TEST_F(Expansion, AQueryThatNamesATopicFailsRatherThanTakingItForAWordWhenMemoryRunsOut) {
  GlobalState* instance = session.gsv();
  TopicId wanted = kNoTopic;
  ASSERT_EQ(QprsParse(record, ZUM_PARSER_SIMPLE, "Birds", &wanted), kOk) << session.complaints();
  // Only the number is kept, to compare with later parses, so the same query must give the same
  // TopicId again after this release.
  TopRelease(instance, wanted);
  const int failures = FailEach(kAllocations, [&](const ScopedFault& fault) {
    TopicId tree = kNoTopic;
    if (QprsParse(record, ZUM_PARSER_SIMPLE, "Birds", &tree) != kOk) {
      EXPECT_TRUE(fault.struck());
    } else {
      EXPECT_EQ(tree, wanted) << "at allocation " << fault.count();
    }
    if (tree != kNoTopic) TopRelease(instance, tree);
  });
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace zum::test
