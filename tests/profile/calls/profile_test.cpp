
/*
 * Feeds documents made of token items to a profile and checks which stored queries match, with
 * what score and in what order. Queries are added first; a document is then loaded in one or more
 * calls and evaluated, which yields the matches as a chain linked through next and lets the next
 * document start afresh. The fixture's add, matches and score_of wrap those steps. Most
 * expectations are worked out by hand, while two random tests compare the profile with an
 * independent scoring model and with a search of a collection. Others cover bad input, failed
 * allocations, exported queries, position numbering and lexer files.
 */
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/tasks/gate.h"
#include "engine/scoring/scores.h"
#include "storage/options/preferences.h"
#include "support/collection_fixture.h"
#include "support/faults.h"
#include "support/search_fixture.h"
#include "support/session_fixture.h"
#include "support/test_state.h"
#include "support/word_lists.h"
#include "zum/profiles.h"

namespace zum::test {
namespace {

// A line is cut into words by the profile's lexer, whereas a Word item is taken whole, quotes and
// pattern signs included. Both keep a pointer to the caller's text, which has to last until the
// load is done.
PrfTokenItem Line(const char* text) { return {257, {.text = text}}; }
PrfTokenItem Word(const char* text) { return {303, {.text = text}}; }
// An end of 0 opens the zone and 1 closes it; closing a zone that is not open makes the load fail.
PrfTokenItem Zone(std::int16_t end) { return {341, {.zone = {"head", end}}}; }
// With a text and a length of 0 the text is read to its end. Without a text the value is the
// number, whatever the length says.
PrfTokenItem Field(const char* name, const char* text, std::size_t length = 0, intptr_t number = 0) {
  return {340, {.field = {name, number, length, text}}};
}
constexpr PrfTokenItem kSentenceEnd = {302, {}};
constexpr PrfTokenItem kParagraphEnd = {301, {}};

class ProfileTest : public SessionTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(PrfCreate(session, &profile, ZUM_PARSER_PROFILE, stem().c_str()), ZUM_OK) << session.complaints();
  }
  void TearDown() override { PrfDestroy(profile); }

  std::string stem() const { return std::string(InstallationPath()) + "/style/style"; }

  // A null parser means the one the profile was created with. A failure is recorded without
  // stopping the test, and the result is then null.
  ProfileQuery* add(const std::string& text, ZumQParser parser = nullptr, int threshold = 0) {
    ProfileQuery* query = nullptr;
    EXPECT_EQ(PrfQryNew(profile, &query, parser, text.c_str(), threshold), ZUM_OK) << text.substr(0, 80);
    return query;
  }

  /// Loads the items as one document, and gives the score of each query that matches it.
  std::map<const ProfileQuery*, int> matches(const std::vector<PrfTokenItem>& items) {
    EXPECT_EQ(PrfExecLoad(profile, items.data(), static_cast<int>(items.size())), ZUM_OK) << session.complaints();
    ProfileQuery* match = nullptr;
    EXPECT_EQ(PrfExecEval(profile, &match), ZUM_OK);
    std::map<const ProfileQuery*, int> found;
    // The emplace must succeed for every link of the chain, so a query that came up twice for one
    // document would fail here.
    for (; match != nullptr; match = match->next)
      EXPECT_TRUE(found.emplace(match, match->score).second);
    return found;
  }

  // Runs the query on one fixed document of seven words, hence the EvUtlCountScore(1, 7) in the
  // expectations. The head zone covers "Red cats" alone, and a sentence ends before "Dogs". A
  // query that does not match gives 0.
  int score_of(const ProfileQuery* query) {
    const auto found = matches({Zone(0), Line("Red cats"), Zone(1), Line("chase grey mice"), kSentenceEnd,
                                Line("Dogs sleep"), Field("colour", "red")});
    return found.contains(query) ? found.at(query) : 0;
  }

  Profile* profile = nullptr;
};

TEST_P(ProfileTest, ScoresHoldWhileQueriesThatShareNodesComeAndGo) {
  // Accrue weighs its children 50 unless told otherwise, so one hit gives 50 and two give 100 - 50
  // * 50 / 100 = 75. Weights are fractions of 0x8000 rounded down: 30 and 50 leave 22938 * 16384
  // >> 15 = 11469, and (32768 - 11469) * 100 >> 15 is 64, not 65. A lone !"blue" gives 0 because
  // no word of the document leads to it, while a negated field comparison does match.
  const std::pair<const char*, int> cases[] = {{R"((Accrue "red", "blue"))", 50},
                                               {R"(Accrue("red", "mice"))", 75},
                                               {R"((Accrue 30 "red", "mice"))", 64},
                                               {R"((And "red", !"mice"))", 0},
                                               {R"((And 'sleeping', !"blue"))", 100},
                                               {R"((Or 40 "red", 70 "cats"))", 69},
                                               {R"((Sum 20 "red", 30 "cats"))", 50},
                                               {R"((Sum "blue", !"red"))", 0},
                                               {R"((Product 50 "red", 50 "cats"))", 25},
                                               {R"((Complement 30 "red"))", 70},
                                               {R"((YesNo 30 "red", "blue"))", 100},
                                               {R"("red"/Case)", 0},
                                               {R"("Red"/Case)", 100},
                                               {R"("red"/Many)", EvUtlCountScore(1, 7)},
                                               {"%ch*e%", 100},
                                               {"%*ICE%", 100},
                                               {"@doks@", 100},
                                               {R"((Phrase "grey", "mice"))", 100},
                                               {R"((Phrase "mice", "grey"))", 0},
                                               {R"((Near "grey", "mice"))", 100},
                                               {R"((Near/Order "mice", "grey"))", 0},
                                               {R"((Sentence "red", "mice"))", 100},
                                               {R"((Sentence "red", "dogs"))", 0},
                                               {R"((Sentence (Or "blue", "red"), "chase"))", 100},
                                               {R"(head:"cats")", 100},
                                               {R"(head:"chase")", 0},
                                               {R"([colour = "red"])", 100},
                                               {R"([colour != "red"])", 0},
                                               {R"([colour != "blue"])", 100},
                                               {R"(![colour = "blue"])", 100},
                                               {R"(!"red")", 0},
                                               {R"(!"blue")", 0},
                                               {R"([colour =/Case "Red"])", 0},
                                               {R"([colour =/Case "red"])", 100},
                                               {R"([colour = "Red"])", 100},
                                               {R"([size > "3"])", 0}};
  for (const auto& [text, score] : cases) {
    // The twin has the same text, so the two queries share their nodes. Freeing it must leave the
    // other's score as it was. The second query of every case stays in the profile, so later cases
    // run in an ever larger network.
    ProfileQuery* twin = add(text);
    const ProfileQuery* query = add(text);
    EXPECT_EQ(score_of(twin), score) << text;
    EXPECT_EQ(PrfQryFree(profile, twin), ZUM_OK);
    EXPECT_EQ(score_of(query), score) << text;
  }
}

TEST_P(ProfileTest, ThresholdsAreSignedBytes) {
  // The score is 50, so a threshold of 51 shuts the query out and one of 50 lets it in. 200 wraps
  // to 200 - 256 = -56, which any score passes.
  const ProfileQuery* below = add(R"((Accrue "red", "blue"))", nullptr, 51);
  const ProfileQuery* at = add(R"((Accrue "red", "blue"))", nullptr, 50);
  const ProfileQuery* wrapped = add(R"((Accrue "red", "blue"))", nullptr, 200);
  // A threshold of 0 does not make a query match a document that has none of its words.
  const ProfileQuery* unreached = add(R"("blue")", nullptr, 0);
  const auto found = matches({Line("red")});
  EXPECT_FALSE(found.contains(below));
  EXPECT_TRUE(found.contains(at) && found.contains(wrapped));
  EXPECT_FALSE(found.contains(unreached));
}

TEST_P(ProfileTest, MatchesComeInTheOrderOfTheHitListWhichTheQueryReachedLastLeads) {
  ProfileQuery* cat = add(R"("cat")");
  // Scores end at 100, so 101 cannot be met, yet it still fits a signed byte and does not wrap.
  add(R"("dog")", nullptr, 101);  // Reached, but never enough.
  ProfileQuery* bird = add(R"("bird")");
  ProfileQuery* owl = add(R"("owl")");
  const auto chain = [&](const std::vector<PrfTokenItem>& items) {
    EXPECT_EQ(PrfExecLoad(profile, items.data(), static_cast<int>(items.size())), ZUM_OK);
    ProfileQuery* match = nullptr;
    EXPECT_EQ(PrfExecEval(profile, &match), ZUM_OK);
    std::vector<ProfileQuery*> order;
    for (; match != nullptr; match = match->next)
      order.push_back(match);
    return order;
  };
  EXPECT_EQ(chain({Word("cat"), Word("dog"), Word("bird"), Word("owl")}), std::vector({owl, bird, cat}));
  // The second "cat" must not put its query on the list again: the query keeps the one place it
  // got when first reached.
  EXPECT_EQ(chain({Word("owl"), Word("cat"), Word("cat")}), std::vector({cat, owl}));
  EXPECT_EQ(chain({Word("dog")}), std::vector<ProfileQuery*>());
}

TEST_P(ProfileTest, AStrayNegativeCodeEndsTheLoadWithAReportAndKeepsWhatCameBefore) {
  const ProfileQuery* before = add(R"("cat")");
  const ProfileQuery* after = add(R"("dog")");
  // The load still returns ZUM_OK, which matches() checks, so the report in the session is the one
  // sign of the stray code. INT16_MIN is the lowest code the type can hold.
  for (const std::int16_t code : {std::int16_t{-2}, std::int16_t{-7}, std::int16_t{INT16_MIN}}) {
    // The messages are cleared so that the report found below belongs to this round's code.
    session.clear_messages();
    const PrfTokenItem stray = {code, {.text = "never read"}};
    const auto found = matches({Line("the cat"), stray, Word("dog")});
    EXPECT_TRUE(found.contains(before)) << code;
    EXPECT_FALSE(found.contains(after)) << code;
    EXPECT_TRUE(session.reported("Profile error -14 (, " + std::to_string(code) + ")")) << session.complaints();
  }
  EXPECT_TRUE(matches({Word("dog")}).contains(after)) << "the next document starts afresh";
}

TEST_P(ProfileTest, WordsKeepTheirPlacesAndFieldsTheirTexts) {
  const ProfileQuery* same_place = add(R"((Phrase "white", "snow"))");
  const ProfileQuery* record = add(R"((Phrase "hot", "snow"))");
  const ProfileQuery* quoted = add(R"("a\"b")");
  const ProfileQuery* number = add(R"([colour = "7"])");
  const PrfTokenItem hot = {308, {.word = {"hot", {}, 0}}};
  // The last value sets this word on the place of the one before it. "hot" and "white" thus both
  // stand directly before "snow", and both phrases match.
  const PrfTokenItem white = {308, {.word = {"white", {}, 1}}};
  const auto found = matches({hot, white, Word("snow"), Word("a\"b"), Field("colour", nullptr, 5, 7)});
  EXPECT_TRUE(found.contains(same_place) && found.contains(record));
  EXPECT_TRUE(found.contains(quoted));
  EXPECT_TRUE(found.contains(number)) << "a length without a text is the number";

  const std::string unterminated = "blue and more";
  const ProfileQuery* cut = add(R"([colour = "blue"])");
  // The text has no end at its fifth byte, so the length must be what stops the reading. The five
  // bytes are "blue " with its blank, which still compares equal to "blue".
  EXPECT_TRUE(matches({Field("colour", unterminated.data(), 5)}).contains(cut));
}

TEST_P(ProfileTest, ZonesBelongToTheirDocumentAndLoadsHaveALimit) {
  const ProfileQuery* query = add(R"(head:"cats")");
  // The three documents run in this order on purpose: the second has no zone of its own and would
  // match if the first one's zone were carried over.
  EXPECT_TRUE(matches({Zone(0), Line("cats"), Zone(1)}).contains(query));
  EXPECT_FALSE(matches({Line("cats")}).contains(query)) << "the zone of the document before";
  EXPECT_TRUE(matches({Line("dogs"), Zone(0), Line("cats")}).contains(query)) << "a zone that is not closed lasts";
  const std::vector<PrfTokenItem> many(32768, Word("cats"));
  // One call takes at most 32767 items, the largest signed 16-bit number. The refusal of 32768
  // leaves the profile ready for the next load.
  EXPECT_EQ(PrfExecLoad(profile, many.data(), 32768), ZUM_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(PrfExecLoad(profile, many.data(), 32767), ZUM_OK);
  // The words just loaded were never evaluated; a reset drops such an unfinished document.
  EXPECT_EQ(PrfExecReset(profile), ZUM_OK);
}

TEST_P(ProfileTest, FieldsCompareByTheTypeThatTheDocumentTableGivesThem) {
  // The two queries differ in the field alone. As numbers 10 is above 9, but as texts "10" comes
  // before "9", since '1' sorts before '9'. The document spells the name in capitals, so field
  // names match whatever their case.
  const ProfileQuery* as_number = add(R"([_docid > "9"])");
  const ProfileQuery* as_text = add(R"([colour > "9"])");
  EXPECT_TRUE(matches({Field("_DOCID", "10")}).contains(as_number));
  EXPECT_TRUE(matches({Field("_DOCID", nullptr, 0, 10)}).contains(as_number));
  EXPECT_FALSE(matches({Field("_DOCID", "8")}).contains(as_number));
  EXPECT_FALSE(matches({Field("colour", "10")}).contains(as_text));
  EXPECT_FALSE(matches({Field("_DOCID", "ten")}).contains(as_number)) << "a number read from no digits is 0";
}

TEST_P(ProfileTest, LongWordsAndWordsThatLookLikePatternsAreMatched) {
  const std::string long_word(300, 'a');
  const ProfileQuery* star = add("%a*%");
  const ProfileQuery* all = add("%*%");
  const ProfileQuery* single = add("%?%");
  // This query holds the whole 300-letter word, so a word cut short on either side, in the query
  // or in the document, would show as a miss.
  const ProfileQuery* exact = add('"' + long_word + '"');
  auto found = matches({Word(long_word.c_str()), Word("*")});
  // The single-character pattern is met by "*", which counts as an ordinary letter when it comes
  // from a document.
  EXPECT_TRUE(found.contains(star) && found.contains(all) && found.contains(single) && found.contains(exact));
  // Here "[" is the word of one character that "%?%" needs, and neither word begins with "a", so
  // the first pattern finds nothing.
  found = matches({Word("*?"), Word("[")});
  EXPECT_TRUE(found.contains(all) && found.contains(single));
  EXPECT_FALSE(found.contains(star));
}

TEST_P(ProfileTest, ExportKeepsTheScore) {
  // 4002 words, of which "mice" alone is in the document, make sure that an export far longer than
  // the other ones also comes through whole.
  const std::string many_words = [] {
    std::string text = "blue";
    for (int i = 0; i < 4000; ++i)
      text += ", w" + std::to_string(i);
    return text + ", mice";
  }();
  for (const std::string& text :
       {std::string("sleeping, blue"), std::string("red <And> <Not> blue"), std::string("grey <Near/3> mice"),
        std::string("cats <In> head"), std::string("gr*"), std::string("colour != blue"), std::string("<Many> red"),
        std::string("[.3] red, [100] mice, blue"), std::string("<Case> Red <And> (cats <Or> dogs)"),
        std::string("<Many> (grey <Phrase> mice)"), std::string("<Stem> chasing"), std::string("<Soundex> doks"),
        std::string("<Many><Soundex> doks"), std::string("<Case><Stem> Red <And> <Soundex> grai"),
        std::string("(<Soundex> grai) <Phrase> (<Stem> mice)"), many_words}) {
    char* exported = nullptr;
    const std::string shown = text.substr(0, 80);
    // The text is read in the simple syntax and exported in the profile syntax, which is why the
    // result can be added below without naming a parser.
    ASSERT_EQ(PrfQryExport(profile, &exported, ZUM_PARSER_SIMPLE, text.c_str()), ZUM_OK) << shown;
    const int score = score_of(add(text, ZUM_PARSER_SIMPLE));
    // Without this check two queries that both fail to match would count as agreeing.
    EXPECT_GT(score, 0) << shown;
    EXPECT_EQ(score_of(add(exported)), score) << std::string(exported).substr(0, 80);
    // The exported text is given back through the profile that made it, once nothing reads it any
    // more.
    PrfQryExportFree(profile, exported);
  }
  // This one stands apart because its right score is 0, which the loop does not accept.
  EXPECT_EQ(score_of(add("colour != red", ZUM_PARSER_SIMPLE)), 0);
}

TEST_P(ProfileTest, BadInputIsRefusedAndLeavesNothingBehind) {
  const ProfileQuery* query = add(R"(head:"red")");
  // Ten thousand operators opened and never closed, to show that deep nesting ends in an error and
  // not in an exhausted stack.
  std::string deep;
  while (deep.size() < 50000)
    deep += "(And ";
  // Pools keep their pages, so the first round may take some for good; the second must take nothing.
  std::size_t blocks = 0;
  for (int round = 0; round < 2; ++round) {
    // The count is taken anew at the start of each round, so the comparison after the loop
    // measures the second round alone.
    blocks = session.blocks_in_use();
    // Some texts have unbalanced brackets; others are well formed but put an empty word, a
    // negation, a field or a boolean operator where it is not allowed, or name an unknown
    // operator. Each must be refused with the query pointer left null.
    for (const char* text :
         {R"((And "red", )", R"((And "red", "cats")))", R"("red)", "{a{", R"((And "red", ""))",
          R"((Phrase "red", !"cats"))", R"((Near "red", [colour = "x"]))", R"((Frobnicate "red"))",
          R"((Sentence "red", (And "cats", "dogs")))", "head:(Or \"cats\", !\"dogs\")", deep.c_str()}) {
      ProfileQuery* refused = nullptr;
      EXPECT_EQ(PrfQryNew(profile, &refused, nullptr, text, 0), ZUM_ERROR) << std::string(text).substr(0, 80);
      EXPECT_EQ(refused, nullptr);
    }
  }
  EXPECT_EQ(session.blocks_in_use(), blocks);

  const PrfTokenItem stray_end = Zone(1);
  EXPECT_EQ(PrfExecLoad(profile, &stray_end, 1), ZUM_ERROR);
  EXPECT_EQ(PrfExecReset(profile), ZUM_OK);
  // The refused queries shared the word "red" with this one, and the failed load came in between.
  // A full score shows that neither left a trace in the network or in the next document.
  EXPECT_EQ(score_of(query), 100);

  for (int round = 0; round < 2; ++round) {
    blocks = session.blocks_in_use();
    Profile* other = nullptr;
    EXPECT_EQ(PrfCreate(session, &other, nullptr, "missing"), PRF_ERROR_CREATE);
    EXPECT_EQ(other, nullptr);
  }
  EXPECT_EQ(session.blocks_in_use(), blocks);
}

TEST_P(ProfileTest, FailedAllocationsLeaveAProfileThatStillWorks) {
  // This query shares words with the ones added under failing allocations, so a half-built query
  // that was taken down wrongly would change its score.
  const ProfileQuery* kept = add(R"((And "red", "cats"))");
  const int failed_adds = FailEach(kAllocations, [&](const ScopedFault&) {
    ProfileQuery* query = nullptr;
    if (PrfQryNew(profile, &query, nullptr, R"((Accrue "red", %c*s%, (Near "grey", "mice")))", 0) == ZUM_OK) {
      // A query that does get built is freed at once, so the profile goes into the next attempt
      // holding the kept query alone.
      EXPECT_EQ(PrfQryFree(profile, query), ZUM_OK);
    }
    if (PrfQryNew(profile, &query, ZUM_PARSER_SIMPLE, "red <And> head <In> cats", 0) == ZUM_OK) {
      EXPECT_EQ(PrfQryFree(profile, query), ZUM_OK);
    }
  });
  // The lower bound shows that the faults did strike many different allocations, and that the test
  // did not pass by never failing.
  EXPECT_GT(failed_adds, 10);
  EXPECT_EQ(score_of(kept), 100);
  Profile* other = nullptr;
  const int failed_creates = FailEach(kAllocations, [&](const ScopedFault&) {
    // The exchange clears the pointer before the profile goes. The check below therefore holds on
    // both ways: after success because of the exchange, and after failure because PrfCreate must
    // leave the pointer null.
    if (PrfCreate(session, &other, nullptr, stem().c_str()) == ZUM_OK) PrfDestroy(std::exchange(other, nullptr));
    EXPECT_EQ(other, nullptr);
  });
  EXPECT_GT(failed_creates, 10);
}

/// A word index that counts words, which gives a profile flat positions.
constexpr char kWordCountingIndex[] =
    "$control: 1\ndescriptor:\n{\n  data-table: wrd\n  {\n    fixwidth: FWCOUNT 4 unsigned-integer\n  }\n}\n";

TEST_P(ProfileTest, AWordIndexThatCountsWordsGivesFlatPositions) {
  const std::string style = MakeStyle(dir, "flat", {{"did", kWordCountingIndex}});
  Profile* flat = nullptr;
  ASSERT_EQ(PrfCreate(session, &flat, ZUM_PARSER_PROFILE, (style + "/flat").c_str()), ZUM_OK) << session.complaints();
  const std::vector<PrfTokenItem> items = {Line("red cats"), kSentenceEnd, Line("grey mice")};
  // The same query and items go to both profiles, so the style's word index is the one thing that
  // can make them differ.
  for (Profile* each : {profile, flat}) {
    ProfileQuery* query = nullptr;
    ASSERT_EQ(PrfQryNew(each, &query, nullptr, R"((Sentence "red", "mice"))", 0), ZUM_OK);
    ASSERT_EQ(PrfExecLoad(each, items.data(), static_cast<int>(items.size())), ZUM_OK);
    ProfileQuery* match = nullptr;
    ASSERT_EQ(PrfExecEval(each, &match), ZUM_OK);
    // Flat positions hold no sentence numbers, so the operator falls back on nearness. "red" is at
    // 0, the sentence end takes 2 and "mice" is at 4, well within reach. The ordinary profile sees
    // two sentences and finds nothing.
    EXPECT_EQ(match != nullptr, each == flat) << "within 15 words, or within the sentence";
  }
  PrfDestroy(flat);
}

TEST_P(ProfileTest, FlatPositionsCountAPlaceForEachEndOfASentenceOrParagraph) {
  const std::string style = MakeStyle(dir, "flat", {{"did", kWordCountingIndex}});
  Profile* flat = nullptr;
  ASSERT_EQ(PrfCreate(session, &flat, ZUM_PARSER_SIMPLE, (style + "/flat").c_str()), ZUM_OK) << session.complaints();
  // Adds pairs of a paragraph end and a word. After "cat", 150 pairs make 1 + 2 * 150 = 301
  // places, the document length that the score must use.
  const auto owls = [&](std::vector<PrfTokenItem> items, int paragraphs) {
    for (int i = 0; i < paragraphs; ++i) {
      items.push_back(kParagraphEnd);
      items.push_back(Word("owl"));
    }
    return items;
  };
  // The first word stands at 0; an end of a sentence or of a paragraph takes the place after the words before it.
  const struct {
    const char* query;
    std::vector<PrfTokenItem> items;
    int score;
  } cases[] = {
      {"<Many> cat", {Word("cat"), Word("owl"), Word("owl"), Word("owl")}, EvUtlCountScore(1, 4)},
      {"<Many> cat", owls({Word("cat")}, 150), EvUtlCountScore(1, 301)},
      {"<Many> cat", {Word("cat"), kSentenceEnd, kParagraphEnd, Word("owl"), kParagraphEnd}, EvUtlCountScore(1, 5)},
      {"cat <Near/2> dog", {Word("cat"), kParagraphEnd, Word("dog")}, 100},
      {"cat <Near/1> dog", {Word("cat"), kParagraphEnd, Word("dog")}, 0},
      {"cat <Near> dog", {Word("cat"), kParagraphEnd, Word("dog")}, EvNearScore(2, 2, true)},
      {"cat <Near/3> dog", {Word("cat"), kSentenceEnd, kParagraphEnd, Word("dog")}, 100},
      {"cat <Near/2> dog", {Word("cat"), kSentenceEnd, kParagraphEnd, Word("dog")}, 0},
      {"cat <Near/2> dog", {Word("cat"), kParagraphEnd, kParagraphEnd, Word("dog")}, 0},
  };
  // With one paragraph end "cat" is at 0, the end at 1 and "dog" at 2, so Near/2 matches and
  // Near/1 does not. A second end moves "dog" to 3, which needs Near/3. An end after the last word
  // still adds to the length: cat, two ends, owl and an end make 5.
  for (const auto& [query, items, score] : cases) {
    ProfileQuery* stored = nullptr;
    ASSERT_EQ(PrfQryNew(flat, &stored, nullptr, query, 0), ZUM_OK) << query;
    ASSERT_EQ(PrfExecLoad(flat, items.data(), static_cast<int>(items.size())), ZUM_OK) << session.complaints();
    ProfileQuery* match = nullptr;
    ASSERT_EQ(PrfExecEval(flat, &match), ZUM_OK);
    EXPECT_EQ(match != nullptr ? match->score : 0, score) << query << " over " << items.size() << " items";
    // The query is removed before the next case, so the chain can hold nothing but the query under
    // test.
    EXPECT_EQ(PrfQryFree(flat, stored), ZUM_OK);
  }
  PrfDestroy(flat);
}

TEST_P(ProfileTest, AWordPastTheLastParagraphNumberDoesNotComeBackToTheFirst) {
  const ProfileQuery* first = add(R"((Paragraph "cat", "owl"))");
  const ProfileQuery* past = add(R"((Paragraph "cat", "dog"))");
  // "dog" comes in the 65,537th paragraph, whose number no longer fits 16 bits: it must not come back to the first.
  std::vector<PrfTokenItem> items = {Word("cat"), Word("owl")};
  // "dog" comes after 65536 paragraph ends. Kept in 16 bits its paragraph number would wrap to 0,
  // the number of the paragraph of "cat", and the second query would match by mistake.
  items.insert(items.end(), 65536, kParagraphEnd);
  items.push_back(Word("dog"));
  constexpr std::size_t kMostItems = 32767;
  std::size_t done = 0;
  // The 65539 items exceed the limit of one call, so the document goes in by parts: two full loads
  // here and the last 5 items through matches(), whose evaluation ends it. Without an evaluation
  // in between, the parts count as one document.
  for (; items.size() - done > kMostItems; done += kMostItems)
    ASSERT_EQ(PrfExecLoad(profile, items.data() + done, kMostItems), ZUM_OK) << session.complaints();
  const auto found = matches({items.begin() + static_cast<std::ptrdiff_t>(done), items.end()});
  EXPECT_TRUE(found.contains(first));
  EXPECT_FALSE(found.contains(past));
}

TEST_P(ProfileTest, AStemWithALexerFileHasDocumentsCutByIt) {
  const std::string style = MakeStyle(dir, "lexed",
                                      {{"lex",
                                        "$control: 1\nlex:\n{\n  define: LETTER \"[A-Za-z]\"\n"
                                        "  token: WORD \"{LETTER}+(-{LETTER}+)*\"\n  token: EOS \"[.;]\"\n"
                                        "  token: EOP \"\\n\\n+\"\n  token: WHITE \"[ \\t\\n]\"\n"
                                        "  token: PUNCT \".\"\n}\n"}});
  Profile* lexed = nullptr;
  ASSERT_EQ(PrfCreate(session, &lexed, ZUM_PARSER_PROFILE, (style + "/lexed").c_str()), ZUM_OK) << session.complaints();
  // The lexer file ends a sentence at a semicolon and keeps hyphenated words whole; the built-in
  // lexer does neither. Each case therefore comes out one way in one profile and the other way in
  // the other.
  const struct {
    const char* query;
    const char* text;
    bool by_default;  ///< Whether the built-in word lexer lets the query match.
  } cases[] = {{R"((Sentence "red", "mice"))", "red cats; grey mice", true},
               {R"("well-known")", "a well-known cat", false},
               {R"((Phrase "well", "known"))", "a well-known cat", true}};
  for (const auto& [query, text, by_default] : cases) {
    for (Profile* each : {profile, lexed}) {
      ProfileQuery* stored = nullptr;
      ASSERT_EQ(PrfQryNew(each, &stored, nullptr, query, 0), ZUM_OK) << query;
      const PrfTokenItem item = Line(text);
      ASSERT_EQ(PrfExecLoad(each, &item, 1), ZUM_OK) << session.complaints();
      ProfileQuery* match = nullptr;
      ASSERT_EQ(PrfExecEval(each, &match), ZUM_OK);
      // Reads as: the ordinary profile must give by_default, and the one with the lexer file its
      // opposite.
      EXPECT_EQ(match != nullptr, (each == profile) == by_default) << query << (each == lexed ? " with the lexer" : "");
      EXPECT_EQ(PrfQryFree(each, stored), ZUM_OK);
    }
  }
  PrfDestroy(lexed);
}

TEST_P(ProfileTest, AssistedWordsStandForWhatTheirListsHoldOrElseForTheirStems) {
  {
    GlobalState* gsv = session.gsv();
    // The entry covers the calls into the engine's core and ends with this block, before the
    // public calls below begin.
    const ApiEntry entry(gsv);
    WriteWordList(gsv, dir, "words.thd", {"WORD", "SYNONYMS"}, {{"feline", "lion, cats [pets]"}});
    WriteWordList(gsv, dir, "typo.thd", {"WORD", "SYNONYMS"}, {{"mcie", "mice"}});
    // The profile already exists at this point, so the lists must be looked up when a query is
    // added, not when the profile is made. The preference names the list without its ".thd".
    ASSERT_EQ(PREF_set(gsv, "thesaurus", (dir / "words").c_str()), kOk);
    ASSERT_EQ(PREF_set(gsv, "_assist_typo", (dir / "typo").c_str()), kOk);
  }
  // Suggestions have no list: the session knows no partitions, beside which it would lie.
  const std::pair<const char*, int> cases[] = {{"<Thesaurus> feline", 100},
                                               {"<Thesaurus> sleeping", 100},
                                               {"<Thesaurus> tiger", 0},
                                               {"<Typo> mcie", 100},
                                               {"<Many><Typo> mcie", EvUtlCountScore(1, 7)},
                                               {"<Typo> sleeping", 100},
                                               {"grey <Phrase> <Typo> mcie", 100},
                                               {"<Suggest> sleeping", 100},
                                               {"<Many><Suggest> sleeping", EvUtlCountScore(1, 7)},
                                               {"<Suggest> mcie", 0}};
  // "feline" reaches "cats" through its synonyms and "mcie" reaches "mice". "sleeping" is in no
  // list, so its stem finds "sleep", and "tiger" has neither a list entry nor a stem in the
  // document.
  for (const auto& [text, score] : cases) {
    ProfileQuery* twin = add(text, ZUM_PARSER_SIMPLE);
    const ProfileQuery* query = add(text, ZUM_PARSER_SIMPLE);
    EXPECT_EQ(score_of(twin), score) << text;
    EXPECT_EQ(PrfQryFree(profile, twin), ZUM_OK);
    EXPECT_EQ(score_of(query), score) << text;
  }

  char* exported = nullptr;
  // An assisted word has no form in the exported syntax, so the export fails with a report instead
  // of writing something that means less.
  EXPECT_EQ(PrfQryExport(profile, &exported, ZUM_PARSER_SIMPLE, "red <And> <Typo> mcie"), ZUM_ERROR);
  EXPECT_EQ(exported, nullptr);
  EXPECT_TRUE(session.reported("Unknown operator on export (<Typo>)")) << session.complaints();
}

/// A query of the random test, scored as the engine does but without its network or caches.
struct ModelNode {
  // The order counts: the kinds before kAnd are the leaves, and both RandomNode and Reference tell
  // leaves from operators by comparing with that place.
  enum Kind { kWord, kPhrase, kAnd, kOr, kAccrue } kind;
  std::string word;  ///< Of a word; of a phrase, its letters.
  bool many = false;
  struct Link {
    std::shared_ptr<ModelNode> child;
    bool negate;
    int weight;  ///< -1: not given.
  };
  std::vector<Link> links;
};

using Document = std::string;  // One letter a word.

// At depth 0 the draw is limited to words and phrases, which ends the recursion. Five letters are
// few enough that queries often share nodes and that short documents often match.
std::shared_ptr<ModelNode> RandomNode(std::mt19937& random, int depth) {
  auto node = std::make_shared<ModelNode>();
  const auto kind = random() % (depth > 0 ? 5 : 2);
  node->kind = static_cast<ModelNode::Kind>(kind);
  node->word = std::string(1, static_cast<char>('a' + random() % 5));
  if (node->kind == ModelNode::kPhrase) node->word += static_cast<char>('a' + random() % 5);
  node->many = node->kind == ModelNode::kWord && random() % 4 == 0;
  if (kind >= 2) {
    for (auto count = 1 + random() % 3; count > 0; --count) {
      const int weight = random() % 3 == 0 ? static_cast<int>(random() % 101) : -1;
      // The items of a braced list are evaluated from left to right, so the child is drawn before
      // the negation, and the same seed gives the same query.
      node->links.push_back({RandomNode(random, depth - 1), random() % 4 == 0, weight});
    }
  }
  return node;
}

// Writes the node in the profile syntax, with a negation before the weight, as in (Accrue !30 "a",
// "b"/Many). A weight that was not given is left out, so that the engine's own default is tested.
std::string TextOf(const ModelNode& node) {
  if (node.kind == ModelNode::kWord) return '"' + node.word + '"' + (node.many ? "/Many" : "");
  if (node.kind == ModelNode::kPhrase)
    return "(Phrase \"" + node.word.substr(0, 1) + "\", \"" + node.word.substr(1) + "\")";
  std::string text = node.kind == ModelNode::kAnd ? "(And " : node.kind == ModelNode::kOr ? "(Or " : "(Accrue ";
  for (std::size_t i = 0; i < node.links.size(); ++i) {
    const ModelNode::Link& link = node.links[i];
    text += (i > 0 ? ", " : "") + std::string(link.negate ? "!" : "") +
            (link.weight >= 0 ? std::to_string(link.weight) + " " : "") + TextOf(*link.child);
  }
  return text + ")";
}

// Recomputes the expected result straight from the letters of a document. percent() gives the
// score and reached() tells whether the document leads to the node at all; a match needs both.
// Fractions are whole numbers in which 0x8000 stands for 1.
class Reference {
 public:
  explicit Reference(const Document& document) : document_(document) {}

  /// The percent of a node.
  int percent(const ModelNode& node) const {
    switch (node.kind) {
      case ModelNode::kWord: {
        const auto count = std::ranges::count(document_, node.word.front());
        if (count == 0) return 0;
        return node.many
                   ? EvUtlCountScore(static_cast<std::uint64_t>(count), static_cast<std::uint16_t>(document_.size()))
                   : 100;
      }
      case ModelNode::kPhrase:
        // With one letter a word, two words side by side are simply two letters side by side.
        return document_.find(node.word) != std::string::npos ? 100 : 0;
      default:
        // The shift rounds down, which shows in whole percents: a weight of 70 becomes 22937, and
        // 22937 * 100 >> 15 is 69.
        return static_cast<int>(combine(node) * 100 >> 15);
    }
  }

  /// Whether marking reaches the node: a leaf that occurs, or an operator with enough hits from its children.
  bool reached(const ModelNode& node) const {
    if (node.kind == ModelNode::kWord) return document_.find(node.word.front()) != std::string::npos;
    if (node.kind == ModelNode::kPhrase) {
      // Both words anywhere are enough to reach a phrase, even when they are not adjacent; its
      // percent is then 0.
      return document_.find(node.word[0]) != std::string::npos && document_.find(node.word[1]) != std::string::npos;
    }
    std::size_t hits = 0;
    std::size_t needed = 0;
    for (const ModelNode::Link& link : node.links) {
      const bool is_leaf = link.child->kind == ModelNode::kWord;
      if (!link.negate) ++needed;
      // A negated word that occurs still counts as a hit, while a negated phrase or operator does
      // not. For (And !"a", "b") the document "a" gives one hit where one is needed, so the node
      // is reached, and it is the score of 0 that keeps it from matching.
      if (reached(*link.child) && (is_leaf || !link.negate)) ++hits;
    }
    if (node.kind != ModelNode::kAnd) return hits > 0;
    // An And of nothing but negated children needs no hits, and is not reached by any document.
    return needed > 0 && hits >= needed;
  }

 private:
  std::uint32_t value(const ModelNode::Link& link, bool under_accrue) const {
    // A leaf gives whole percents, which are scaled up to 0x8000, while an operator hands on its
    // unrounded fraction. Turning nested operators into percents first would lose precision that
    // the engine keeps.
    std::uint32_t v = link.child->kind >= ModelNode::kAnd
                          ? combine(*link.child)
                          : static_cast<std::uint32_t>(percent(*link.child)) * 0x8000 / 100;
    // Negation comes before the weight and knows no degrees: 0 becomes 1, and anything above 0
    // becomes 0.
    if (link.negate) v = v == 0 ? 0x8000 : 0;
    const std::uint32_t weight = link.weight >= 0 ? static_cast<std::uint32_t>(link.weight) : under_accrue ? 50 : 100;
    // The weight is rounded to a fraction before it is multiplied. Neither factor is above 0x8000,
    // so the product is at most 2 to the 30th and fits 32 bits.
    return (weight * 0x8000 / 100) * v >> 15;
  }

  std::uint32_t combine(const ModelNode& node) const {
    // And takes the least value and so starts from the greatest; Or does the reverse. For Accrue,
    // c is the part still missing from a full score: two children of one half take it from 32768
    // to 16384 to 8192, and 32768 - 8192 is 75 percent.
    std::uint32_t c = node.kind == ModelNode::kOr ? 0 : 0x8000;
    for (const ModelNode::Link& link : node.links) {
      const std::uint32_t v = value(link, node.kind == ModelNode::kAccrue);
      if (node.kind == ModelNode::kAnd) c = std::min(c, v);
      if (node.kind == ModelNode::kOr) c = std::max(c, v);
      if (node.kind == ModelNode::kAccrue) {
        // A full value leaves nothing missing, so the children after it cannot change the result.
        if (v >= 0x8000) return 0x8000;
        c = c * (0x8000 - v) >> 15;
      }
    }
    return node.kind == ModelNode::kAccrue ? 0x8000 - c : c;
  }

  // Held by reference, so the document has to outlive this object.
  const Document& document_;
};

TEST_P(ProfileTest, RandomQueriesAgreeWithAReferenceAmidFreesAndSyntaxErrors) {
  std::mt19937 random(1);
  struct Stored {
    std::shared_ptr<ModelNode> node;
    int threshold;
  };
  std::map<ProfileQuery*, Stored> model;
  for (int round = 0; round < 400; ++round) {
    for (int adding = 0; adding < 2; ++adding) {
      // Thresholds stay below 60, out of the range where a signed byte would wrap and make the
      // plain comparison below wrong.
      const Stored query = {RandomNode(random, 3), static_cast<int>(random() % 60)};
      model[add(TextOf(*query.node), nullptr, query.threshold)] = query;
      ProfileQuery* refused = nullptr;
      // All of it is built before the parser meets the stray parenthesis.
      const std::string broken = TextOf(*RandomNode(random, 3)) + ")";
      // The refused query may have used nodes that stored queries share. If taking it down harmed
      // them, the comparisons of this round or a later one would fail.
      ASSERT_EQ(PrfQryNew(profile, &refused, nullptr, broken.c_str(), 0), ZUM_ERROR);
    }
    if (random() % 3 == 0) {
      // The map is never empty here, since two queries have just been added. It is ordered by
      // address, so which query leaves can differ from run to run in spite of the fixed seed.
      const auto leaving = std::next(model.begin(), static_cast<std::ptrdiff_t>(random() % model.size()));
      ASSERT_EQ(PrfQryFree(profile, leaving->first), ZUM_OK);
      // The entry must go along with the query: its address may be given to a later one, and the
      // comparison below visits every entry left.
      model.erase(leaving);
    }

    Document document;
    std::vector<std::string> words;
    // The count may be 0, so empty documents are loaded and evaluated too.
    for (auto count = random() % 8; count > 0; --count) {
      document += static_cast<char>('a' + random() % 5);
      words.emplace_back(1, document.back());
    }
    std::vector<PrfTokenItem> items;
    // The items are made after the list of words is complete, because a growing vector moves its
    // strings and would leave earlier pointers dangling.
    for (const std::string& word : words)
      items.push_back(Word(word.c_str()));
    const auto found = matches(items);
    const Reference reference(document);
    for (const auto& [stored, expected] : model) {
      const int score = reference.percent(*expected.node);
      // Reaching matters apart from the score: (Or !"a", "b") would score 100 on the document "c",
      // but neither of its words occurs there, so it is not a match even with a threshold of 0.
      const bool matched = reference.reached(*expected.node) && score > 0 && score >= expected.threshold;
      ASSERT_EQ(found.contains(stored), matched) << TextOf(*expected.node) << " in " << document;
      if (matched) {
        ASSERT_EQ(found.at(stored), score) << TextOf(*expected.node) << " in " << document;
      }
    }
  }
}

ZUM_WITH_AND_WITHOUT_THREADS(ProfileTest);

class ProfileSearchTest : public SessionTest {};

/// Positive queries of words and proximity operators find in a document what a search of a collection finds.
TEST_P(ProfileSearchTest, MatchesAreThoseOfACollectionSearch) {
  std::mt19937 random(7);
  const std::vector<std::string> vocabulary = {"apple", "river", "stone", "cloud", "tiger", "lemon"};
  const auto word = [&] { return vocabulary[random() % vocabulary.size()]; };
  std::vector<std::string> texts;
  for (int i = 0; i < 30; ++i) {
    std::string text;
    for (auto sentences = 1 + random() % 3; sentences > 0; --sentences) {
      for (auto words = 1 + random() % 5; words > 0; --words)
        text += word() + " ";
      // The full stop ends the sentence, and a single line break follows it, so the texts have
      // several sentences for the Sentence operator to tell apart.
      text += ".\n";
    }
    texts.push_back(text);
  }
  TestCollection collection(session, dir);
  // The keys come in the order of the texts, which lets keys[d] name the document that texts[d]
  // became.
  const std::vector<std::string> keys = collection.add(texts);

  Profile* profile = nullptr;
  const std::string stem = std::string(InstallationPath()) + "/style/style";
  ASSERT_EQ(PrfCreate(session, &profile, ZUM_PARSER_SIMPLE, stem.c_str()), ZUM_OK) << session.complaints();
  const char* operators[] = {"<And>", "<Or>", "<Phrase>", "<Near>", "<Near/2>", "<Sentence>", "<Paragraph>"};
  std::vector<std::string> queries;
  std::vector<ProfileQuery*> stored;
  for (int i = 0; i < 40; ++i) {
    std::string query = word();
    // Each step wraps what there is so far in brackets, as in ((apple) <Near> river) <Or> stone,
    // so the query does not depend on the precedence of the operators.
    for (auto more = random() % 3; more > 0; --more)
      query = "(" + query + ") " + operators[random() % std::size(operators)] + " " + word();
    ProfileQuery* added = nullptr;
    ASSERT_EQ(PrfQryNew(profile, &added, nullptr, query.c_str(), 0), ZUM_OK) << query << session.complaints();
    queries.push_back(query);
    stored.push_back(added);
  }

  std::vector<std::set<std::string>> profile_hits(queries.size());
  for (std::size_t d = 0; d < texts.size(); ++d) {
    const PrfTokenItem item = Line(texts[d].c_str());
    ASSERT_EQ(PrfExecLoad(profile, &item, 1), ZUM_OK) << session.complaints();
    ProfileQuery* match = nullptr;
    ASSERT_EQ(PrfExecEval(profile, &match), ZUM_OK);
    for (; match != nullptr; match = match->next) {
      // The place in stored is also the place in queries, which leads from a match back to its
      // text.
      const auto q = static_cast<std::size_t>(std::ranges::find(stored, match) - stored.begin());
      profile_hits[q].insert(keys[d]);
    }
  }
  std::size_t hits = 0;
  for (std::size_t q = 0; q < queries.size(); ++q) {
    hits += profile_hits[q].size();
    // The same text now runs as a search over the collection, and the set of keys has to be equal,
    // so both missing and surplus matches fail.
    const std::vector<std::string> found = TestSearch(session, queries[q].c_str()).keys();
    EXPECT_EQ(profile_hits[q], std::set<std::string>(found.begin(), found.end())) << queries[q];
  }
  EXPECT_GT(hits, queries.size()) << "the documents should match some of the queries";
  // The two bounds keep the comparison from being trivial. With 40 queries and 30 texts there must
  // be more than 40 hits and fewer than 600, so neither empty results nor queries that match
  // nearly everything can carry the test.
  EXPECT_LT(hits, queries.size() * texts.size() / 2);
  PrfDestroy(profile);
}

ZUM_WITH_AND_WITHOUT_THREADS(ProfileSearchTest);

}  // namespace
}  // namespace zum::test
