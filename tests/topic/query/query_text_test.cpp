/*
 * Runs query texts through the rewriting of operators and through the listing of terms, and
 * compares the results as plain strings. Both helpers copy what they are given into standard types
 * and then free it, so the tests handle no raw memory. A failure comes back as a marked string, so
 * one comparison covers status and text.
 */
#include "topic/query/query_text.h"

#include <new>

#include <gmock/gmock.h>

#include "core/values/operator_names.h"
#include "messages/queries.h"
#include "support/faults.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class QueryTextTest : public testing::Test {
 protected:
  // The text is copied out on failure too, so the call has to set out in both cases: a string
  // cannot be made from null.
  std::string canonical(std::string_view text, PqEscapeTest escape = nullptr, std::span<std::int32_t> positions = {}) {
    char* out = nullptr;
    const StatusCode status = PqCanonical(gsv, &config, text, &out, positions, escape);
    const std::string result = out;
    PqCanonicalFree(gsv, out);
    return status == kOk ? result : "failed: " + result;
  }

  std::vector<std::string> terms(std::string_view text) {
    char** list = nullptr;
    int count = 0;
    if (PqTermList(gsv, nullptr, text, &list, &count) != kOk) return {"failed"};
    std::vector<std::string> result(list, list + count);
    PqTermListFree(gsv, list, count);
    return result;
  }

  TestState state;
  GlobalState* gsv = state.gsv();
  ParserConfig config;
};

bool EscapeAll(GlobalState* /*gsv*/, void* /*data*/, TopicOp /*op*/) { return true; }

TEST_F(QueryTextTest, OperatorsAreRewrittenWithAllThatTheyCarry) {
  EXPECT_EQ(canonical("cats <and> `d``s` <in> z <wordgroup> x<5"), "cats <AND> `d``s` <in> z <ANY> x<5");
  EXPECT_EQ(canonical("cats <and> dogs", EscapeAll), "cats \x1f\x08 dogs");
  // Operators that carry a distance or a modifier stay spelled out, although EscapeAll agrees to
  // every escape.
  EXPECT_EQ(canonical("a != b <near/5> c <order-near/2> <stem-many> d", EscapeAll),
            "a != b <NEAR/5> c <ORDER-NEAR/2> <MANY-STEM> d");
  EXPECT_EQ(canonical("a <and> ; 'b"), "failed: a <and> ; 'b");
  const PqEscapeTest out_of_memory = [](GlobalState*, void*, TopicOp) -> bool { throw std::bad_alloc(); };
  EXPECT_EQ(canonical("a <and> b", out_of_memory), "failed: a <and> b");
  EXPECT_THAT(state.codes(), IsEmpty());
}

TEST_F(QueryTextTest, PositionsFollowTheirWords) {
  config.bare_boolean = true;
  // These are the places of a, b and c. Rewriting "and" adds two characters, so b moves from 6 to
  // 8; the shorter <ANY> then takes away six, so c moves from 20 to 16.
  std::array<std::int32_t, 3> positions = {0, 6, 20};
  EXPECT_EQ(canonical("a and b <wordgroup> c", nullptr, positions), "a <AND> b <ANY> c");
  EXPECT_THAT(positions, ElementsAre(0, 8, 16));
}

TEST_F(QueryTextTest, TermsAreRunsOfBareWords) {
  EXPECT_THAT(terms("big  dog <and> \"black cat\" fish"), ElementsAre("big dog", "fish"));
  EXPECT_THAT(terms(""), IsEmpty());
  EXPECT_THAT(terms("a ; b"), ElementsAre("failed"));
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kQueryBadCharacter));
  FailEachAllocation(state, [&](const ScopedFault&) { terms("a, 'b c' d"); });
}

}  // namespace
}  // namespace zum::test
