// The network that queries compile into, looked at from inside.
#include <gtest/gtest.h>

#include "profile/network/profile.h"
#include "support/session_fixture.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

// Builds small queries in a profile and reads the nodes behind them. SetUp makes a fresh profile
// for a test, and top() adds a query and hands back the link from it to its outermost operator,
// through which the tests follow children, parent counts, weights and parameters.
class ProfileNetworkTest : public SessionTest {
 protected:
  void SetUp() override {
    const std::string stem = std::string(InstallationPath()) + "/style/style";
    ASSERT_EQ(::PrfCreate(session, &profile, ZUM_PARSER_PROFILE, stem.c_str()), ZUM_OK) << session.complaints();
  }
  void TearDown() override { ::PrfDestroy(profile); }

  NtabLink* top(const char* text, int threshold = 0) {
    ProfileQuery* query = nullptr;
    EXPECT_EQ(::PrfQryNew(profile, &query, nullptr, text, threshold), ZUM_OK) << text;
    return query != nullptr ? QueryOf(query)->node.children : nullptr;
  }

  Profile* profile = nullptr;
};

TEST_P(ProfileNetworkTest, AlikeOperatorsAreBuiltOnceAndKeepWhatTheirQueriesGaveThem) {
  NtabLink* first = top(R"((And "a", "b"))", 200);
  NtabLink* second = top(R"((And "a", "b"))");
  ASSERT_TRUE(first != nullptr && second != nullptr);
  PrfNode* shared = first->child;
  // Both queries spell the same operator, so their links lead to one node, and its parent count is
  // what keeps that node while either query is left.
  EXPECT_EQ(second->child, shared);
  EXPECT_EQ(shared->parent_count, 2);
  // The threshold is held as a signed byte: 200 - 256 = -56.
  EXPECT_EQ(first->threshold, -56);
  ASSERT_EQ(::PrfQryFree(profile, PublicOf(reinterpret_cast<PrfQuery*>(first->parent))), ZUM_OK);
  EXPECT_EQ(shared->parent_count, 1);
  // The word has one parent, the shared And, however many queries use that And.
  EXPECT_EQ(shared->children->child->parent_count, 1);
  EXPECT_EQ(shared->children->weight, 100);

  const auto parameter = [&](const char* text) { return reinterpret_cast<PrfOpNode*>(top(text)->child)->parameter; };
  EXPECT_EQ(parameter(R"((Near "a", "b"))"), -1);
  EXPECT_EQ(parameter(R"((Near/4 "a", "b"))"), 4);
  EXPECT_EQ(parameter(R"((Phrase "a", (Any "b", (Phrase "c", "d"), "e")))"), 3);
  EXPECT_EQ(top(R"((Accrue "a", "b"))")->child->children->weight, 50);
}

ZUM_WITH_AND_WITHOUT_THREADS(ProfileNetworkTest);

}  // namespace
}  // namespace zum::test
