#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/session_fixture.h"
#include "support/test_state.h"
#include "zum/profiles.h"

namespace zum::test {
namespace {

PrfTokenItem Line(const char* text) { return {257, {.text = text}}; }
PrfTokenItem Zone(std::int16_t end) { return {341, {.zone = {"head", end}}}; }

class ProfileTest : public SessionTest {
 protected:
  void SetUp() override {
    const std::string stem = std::string(InstallationPath()) + "/style/style";
    ASSERT_EQ(PrfCreate(session, &profile, ZUM_PARSER_PROFILE, stem.c_str()), ZUM_OK) << session.complaints();
  }
  void TearDown() override { PrfDestroy(profile); }

  ProfileQuery* add(const char* text, ZumQParser parser = nullptr) {
    ProfileQuery* query = nullptr;
    EXPECT_EQ(PrfQryNew(profile, &query, parser, text, 0), ZUM_OK) << text << session.complaints();
    return query;
  }

  int score_of(const ProfileQuery* query) {
    const PrfTokenItem items[] = {Zone(0),
                                  Line("Red cats"),
                                  Zone(1),
                                  Line("chase grey mice"),
                                  {302, {}},
                                  Line("Dogs sleep"),
                                  {340, {.field = {"colour", 0, 0, "red"}}}};
    EXPECT_EQ(PrfExecLoad(profile, items, std::size(items)), ZUM_OK);
    ProfileQuery* match = nullptr;
    EXPECT_EQ(PrfExecEval(profile, &match), ZUM_OK);
    while (match != nullptr && match != query)
      match = match->next;
    return match != nullptr ? match->score : 0;
  }

  Profile* profile = nullptr;
};

TEST_P(ProfileTest, ScoresHoldWhileQueriesThatShareNodesComeAndGo) {
  const std::pair<const char*, int> cases[] = {{R"((Accrue "red", "blue"))", 50},
                                               {R"(Accrue("red", "mice"))", 75},
                                               {R"((And "red", !"mice"))", 0},
                                               {R"((And 'sleeping', !"blue"))", 100},
                                               {R"("red"/Case)", 0},
                                               {R"("Red"/Case)", 100},
                                               {"%ch*e%", 100},
                                               {"@doks@", 100},
                                               {R"((Phrase "grey", "mice"))", 100},
                                               {R"((Phrase "mice", "grey"))", 0},
                                               {R"((Near "grey", "mice"))", 100},
                                               {R"((Sentence "red", "mice"))", 100},
                                               {R"(head:"cats")", 100},
                                               {R"(head:"chase")", 0},
                                               {R"([colour = "red"])", 100},
                                               {R"([colour != "red"])", 0},
                                               {R"([colour != "blue"])", 100}};
  for (const auto& [text, score] : cases) {
    ProfileQuery* twin = add(text);
    const ProfileQuery* query = add(text);
    EXPECT_EQ(score_of(twin), score) << text;
    EXPECT_EQ(PrfQryFree(profile, twin), ZUM_OK);
    EXPECT_EQ(score_of(query), score) << text;
  }
}

TEST_P(ProfileTest, ExportKeepsTheScore) {
  for (const char* text :
       {"sleeping, blue", "red <And> <Not> blue", "grey <Near/3> mice", "cats <In> head", "gr*", "colour != blue"}) {
    char* exported = nullptr;
    ASSERT_EQ(PrfQryExport(profile, &exported, ZUM_PARSER_SIMPLE, text), ZUM_OK) << text << session.complaints();
    const int score = score_of(add(text, ZUM_PARSER_SIMPLE));
    EXPECT_GT(score, 0) << text;
    EXPECT_EQ(score_of(add(exported)), score) << exported;
    PrfQryExportFree(profile, exported);
  }
}

TEST_P(ProfileTest, BadInputIsRefusedAndLeavesTheProfileSound) {
  std::string deep;
  while (deep.size() < 50000)
    deep += "(And ";
  for (const char* text :
       {R"((And "red", )", R"("red)", "{a{", R"((And "red", ""))", R"((Phrase "red", !"cats"))", deep.c_str()}) {
    ProfileQuery* query = nullptr;
    EXPECT_EQ(PrfQryNew(profile, &query, nullptr, text, 0), ZUM_ERROR) << text;
  }
  const ProfileQuery* query = add(R"(head:"red")");
  const PrfTokenItem stray_end = Zone(1);
  EXPECT_EQ(PrfExecLoad(profile, &stray_end, 1), ZUM_ERROR);
  EXPECT_EQ(PrfExecReset(profile), ZUM_OK);
  EXPECT_EQ(score_of(query), 100);

  Profile* other = nullptr;
  EXPECT_EQ(PrfCreate(session, &other, nullptr, "missing"), PRF_ERROR_CREATE);
}

ZUM_WITH_AND_WITHOUT_THREADS(ProfileTest);

}  // namespace
}  // namespace zum::test
