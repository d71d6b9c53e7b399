#include <functional>
#include <map>
#include <random>
#include <set>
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

struct ModelQuery {
  std::string text;
  std::function<bool(const std::string&)> matches;
};

/// Words are single letters, and a document is the string of them.
ModelQuery RandomQuery(std::mt19937& random, int depth) {
  std::string run(1, static_cast<char>('a' + random() % 5));
  const auto kind = random() % (depth > 0 ? 5 : 2);
  if (kind < 2) {
    std::string text = '"' + run + '"';
    if (kind == 1) {
      run += static_cast<char>('a' + random() % 5);
      text = "(Phrase " + text + ", \"" + run.back() + "\")";
    }
    return {text, [run](const std::string& document) { return document.find(run) != std::string::npos; }};
  }
  const ModelQuery a = RandomQuery(random, depth - 1);
  const ModelQuery b = RandomQuery(random, depth - 1);
  return {(kind == 2 ? "(Or " : "(And ") + a.text + (kind == 4 ? ", !" : ", ") + b.text + ")",
          [=](const std::string& document) {
            return kind == 2 ? a.matches(document) || b.matches(document)
                             : a.matches(document) && b.matches(document) == (kind == 3);
          }};
}

TEST_P(ProfileTest, RandomQueriesAgreeWithAModelAmidFreesAndSyntaxErrors) {
  std::mt19937 random(1);
  std::map<ProfileQuery*, ModelQuery> model;
  for (int round = 0; round < 400; ++round) {
    const ModelQuery query = RandomQuery(random, 3);
    model[add(query.text.c_str())] = query;
    ProfileQuery* match = nullptr;
    ASSERT_EQ(PrfQryNew(profile, &match, nullptr, (query.text + ")").c_str(), 0), ZUM_ERROR);
    if (random() % 2 == 0) {
      const auto leaving = std::next(model.begin(), static_cast<std::ptrdiff_t>(random() % model.size()));
      ASSERT_EQ(PrfQryFree(profile, leaving->first), ZUM_OK);
      model.erase(leaving);
    }

    std::string document;
    std::string line;
    for (auto words = random() % 8; words > 0; --words) {
      document += static_cast<char>('a' + random() % 5);
      line += {document.back(), ' '};
    }
    const PrfTokenItem item = Line(line.c_str());
    ASSERT_EQ(PrfExecLoad(profile, &item, 1), ZUM_OK);
    ASSERT_EQ(PrfExecEval(profile, &match), ZUM_OK);
    std::set<ProfileQuery*> found;
    for (; match != nullptr; match = match->next)
      found.insert(match);
    for (const auto& [stored, expected] : model) {
      ASSERT_EQ(found.contains(stored), expected.matches(document)) << expected.text << " in " << document;
    }
  }
}

ZUM_WITH_AND_WITHOUT_THREADS(ProfileTest);

}  // namespace
}  // namespace zum::test
