/*
 * Checks how parsers with different options read a query, and how several weighted entries are
 * joined into one. Nearly every check compares texts: entries go through QueryMapText, and the
 * result must equal that of a query whose meaning is spelled out, or the number of the expected
 * status. Parsers come from one helper that checks the status and the handle together, and
 * everything runs in the session of the fixture. The stop list cases depend on file times, so they
 * set those before they make the parser.
 */
#include <filesystem>

#include <gmock/gmock.h>

#include "support/search_fixture.h"
#include "support/session_fixture.h"
#include "text/word_lists/word_list.h"

namespace zum::test {
namespace {

class QueriesTest : public ::testing::Test {
 protected:
  // A call that fails gives the number of its status as text, so one string comparison covers both
  // outcomes.
  std::string map(const std::vector<ZumQueryMapEntry>& entries, std::uint32_t mode = ZUM_QUERY_MAP_PARSE) {
    return QueryMapText(session, entries, mode);
  }

  // The query is the only entry, so no joining operator from a second entry gets into the text.
  std::string parsed(const char* query, ZumQParser parser) { return map({{query, parser, ZUM_WEIGHT_REQUIRED}}); }

  // Takes the arguments by value to fill in their size, which the calls leave out. The handle must
  // be null exactly when a failure is expected, so callers that expect one can ignore the result.
  ZumQParser make(ZumQParserNewArgs args, ZumStatus expected = ZUM_OK) {
    args.size = sizeof(args);
    ZumQParser parser = nullptr;
    EXPECT_EQ(ZumQParserNew(session, &parser, &args), expected);
    EXPECT_EQ(parser != nullptr, expected == ZUM_OK);
    return parser;
  }

  // Declared before the session, so it is destroyed after it: members go in reverse order.
  TempDir dir;
  TestSession session;
};

TEST_F(QueriesTest, ParsersReadAsTheirOptionsSay) {
  // In "a b, c" the words a and b stand side by side and take the phrase operator, the comma takes
  // the combining one, and each word takes the leaf operator.
  ZumQParser words = make({.leaf_operator = "<Word>", .phrase_operator = "<Near/7>", .combining_operator = "<Or>"});
  const struct {
    ZumQParser parser;
    const char* query;
    const char* means;
  } cases[] = {
      {nullptr, "cats, d*g", "<Accrue>(<Many><Stem>cats, <Wildcard>d*g)"},
      {make({}), "cats and dogs", "<And>(<Many><Stem>cats, <Many><Stem>dogs)"},
      {words, "a b, c", "<Or>(<Near/7>(<Word>a, <Word>b), <Word>c)"},
      {make({.base = words, .force_case = ZUM_YES}), "a, c", "<Or>(<Case><Word>a, <Case><Word>c)"},
      {make({.base = words, .autoop = ZUM_YES}), "a sentence c", "<Sentence>(<Word>a, <Word>c)"},
      {ZUM_PARSER_FREE_TEXT, "the (cats", "<Many><Stem>cats"},
      {make({.base = ZUM_PARSER_FREE_TEXT}), "the cats", "<Many><Stem>cats"},
      {make({.base = ZUM_PARSER_FREE_TEXT, .stop_list = ZUM_QPARSER_NONE}), "the", "<Many><Stem>the"},
  };
  // The expected text is parsed too, by the default parser, so both sides are spelled by the same
  // writer and only a difference in meaning can fail.
  for (const auto& each : cases)
    EXPECT_EQ(parsed(each.query, each.parser), parsed(each.means, nullptr)) << each.query;
  EXPECT_EQ(session.complaints(), "");
}

TEST_F(QueriesTest, AParserOutlivesItsBaseAndTheCallersTexts) {
  std::string zones = "title";
  const std::string stop_list = dir.write("mine.stp", "# a comment\ndogs\n");
  // The base gets pointers into strings of this test; heir is given nothing but the base.
  ZumQParser base = make({.zone_list = zones.c_str(), .stop_list = stop_list.c_str()});
  ZumQParser heir = make({.base = base});
  const std::string before = parsed("cats dogs", base);
  // Changes the characters behind the pointer that the base was given. A parser that had kept the
  // pointer would now read "other" and fail the comparison with the earlier text.
  zones = "other";
  EXPECT_EQ(ZumQParserFree(base), ZUM_OK);
  EXPECT_EQ(parsed("cats dogs", heir), before);
  EXPECT_THAT(before, ::testing::ContainsRegex("cats.*title"));
  EXPECT_EQ(parsed("cats dogs", make({.base = heir, .zone_list = ""})), parsed("cats", nullptr));
}

TEST_F(QueriesTest, ACompiledStopListCountsUnlessItIsOlder) {
  // The two forms disagree on purpose of the check: the words stop "dogs", the compiled list stops
  // "cats". The word that is left in the query tells which form was used.
  const std::string words = dir.write("mine.stp", "dogs\n");
  const std::string compiled = dir / "mine.stc";
  ScopedWordLex list(session.gsv());
  ASSERT_EQ(list.create(WordCase::kFolded), kOk);
  ASSERT_EQ(WORDLEX_add(session.gsv(), list.get(), "cats"), kOk);
  ASSERT_EQ(WORDLEX_save(session.gsv(), list.get(), compiled.c_str()), kOk);

  const auto written = std::filesystem::last_write_time(words);
  // With equal times the compiled list wins, so "cats" is dropped; one second older, and the words
  // win.
  std::filesystem::last_write_time(compiled, written);
  EXPECT_EQ(parsed("cats dogs", make({.stop_list = words.c_str()})), parsed("dogs", nullptr));
  std::filesystem::last_write_time(compiled, written - std::chrono::seconds(1));
  EXPECT_EQ(parsed("cats dogs", make({.stop_list = words.c_str()})), parsed("cats", nullptr));
}

// The compiled form only spares reading the words: when it cannot be loaded, the words are read.
TEST_F(QueriesTest, ADamagedCompiledStopListGivesWayToTheWords) {
  const std::string words = dir.write("mine.stp", "dogs\n");
  for (const std::string& damage : {std::string(), std::string("not a compiled list"), std::string(3000, '\xff')}) {
    const std::string compiled = dir.write("mine.stc", damage);
    // Makes the damaged file newer than the words. Otherwise its age alone could get it passed
    // over, and the damage would never be met.
    std::filesystem::last_write_time(compiled, std::filesystem::last_write_time(words) + std::chrono::seconds(1));
    EXPECT_EQ(parsed("cats dogs", make({.stop_list = words.c_str()})), parsed("cats", nullptr)) << damage.size();
  }
}

TEST_F(QueriesTest, RefusedParsersLeaveNothingAndAFreedOneIsNobodysDefault) {
  ZumQParser parser = make({});
  auto settings = ZUM_RECORD_INIT(ZumSessionSetInfoArgs);
  settings.default_parser = parser;
  ASSERT_EQ(ZumSessionSetInfo(session, &settings), ZUM_OK);
  EXPECT_EQ(ZumQParserFree(parser), ZUM_OK);
  // The session's default was just freed, so this search has to find another parser rather than
  // use the dead handle.
  EXPECT_EQ(TestSearch(session, "cats").status(), ZUM_OK);

  // A second free and a null handle are bad handles, while a built-in parser is a known one that
  // may not be freed.
  EXPECT_EQ(ZumQParserFree(parser), ZUM_ERROR_BAD_HANDLE);
  EXPECT_EQ(ZumQParserFree(nullptr), ZUM_ERROR_BAD_HANDLE);
  EXPECT_EQ(ZumQParserFree(ZUM_PARSER_TOPICS), ZUM_ERROR_BAD_ARGUMENT);
  make({.base = parser}, ZUM_ERROR_BAD_HANDLE);
  make({.leaf_operator = "<Nonsense>"}, ZUM_ERROR);
  // Counted after the earlier refusals, so that only the blocks of the next one are measured.
  const std::size_t blocks = session.blocks_in_use();
  make({.default_field = "TITLE", .stop_list = "absent.stp"}, ZUM_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(session.blocks_in_use(), blocks);
}

TEST_F(QueriesTest, MapsJoinTheirEntries) {
  const std::string a = parsed("a", nullptr);
  const std::string b = parsed("b", nullptr);
  const ZumQueryMapEntry need_a = {"a", nullptr, ZUM_WEIGHT_REQUIRED};
  EXPECT_EQ(map({need_a, {"b", nullptr, ZUM_WEIGHT_EXCLUDED}}), "<And>(" + a + ", <Not>" + b + ")");
  // The blank entry drops out along with its weight, and no <Accrue> is put around the one that
  // remains. Weight 100 is written as 1.0.
  EXPECT_EQ(map({{"a", nullptr, 100}, {" ", nullptr, 3}}), "[1.0]" + a);
  EXPECT_EQ(map({{"a", nullptr, 50}, {"b", nullptr, 5}}), "<Accrue>([.50]" + a + ", [.05]" + b + ")");
  // The required entry comes twice, once alone at .10 and once joined with the weighted ones, so a
  // document with only a is still found and b adds to its score. The order of the entries does not
  // matter here: a is passed last and written first.
  EXPECT_EQ(map({{"b", nullptr, 50}, need_a}), "<Accrue>([.10](" + a + "), [1.0]<And>((" + a + "), ([.50]" + b + ")))");
  EXPECT_EQ(map({{"", nullptr, 1}, {nullptr, nullptr, 1}}), "");

  // A list without entries is an error.
  EXPECT_EQ(map({}), std::to_string(ZUM_ERROR_BAD_ARGUMENT));
  EXPECT_EQ(map({need_a}, 3), std::to_string(ZUM_ERROR_BAD_ARGUMENT));
  // One entry that cannot be parsed fails the whole map, even when the others are good.
  EXPECT_EQ(map({need_a, {"(b", nullptr, 1}}), std::to_string(ZUM_ERROR_QUERY_SYNTAX));
}

// Expanded, an entry is written as the graph of its parse, each word with its operator as a parse writes it.
TEST_F(QueriesTest, ExpandedMapsJoinTheirEntriesAlike) {
  const auto expanded = [&](const std::vector<ZumQueryMapEntry>& entries) {
    return map(entries, ZUM_QUERY_MAP_EXPAND);
  };
  const std::string a = parsed("a", nullptr);
  const std::string b = parsed("b", nullptr);
  const ZumQueryMapEntry need_a = {"a", nullptr, ZUM_WEIGHT_REQUIRED};
  EXPECT_EQ(expanded({need_a}), a);
  EXPECT_EQ(expanded({need_a, {"b", nullptr, ZUM_WEIGHT_REQUIRED}}), "<And>(" + a + ", " + b + ")");
  EXPECT_EQ(expanded({need_a, {"b", nullptr, ZUM_WEIGHT_EXCLUDED}}), "<And>(" + a + ", <Not>" + b + ")");
  EXPECT_EQ(expanded({{"a", nullptr, 100}}), "[1.0]" + a);
  EXPECT_EQ(expanded({{"b", nullptr, 50}, need_a}),
            "<Accrue>([.10](" + a + "), [1.0]<And>((" + a + "), ([.50]" + b + ")))");
  EXPECT_EQ(expanded({{" ", nullptr, 1}, {nullptr, nullptr, 1}}), "");
  // What the entry meant, as its parse would: a word, a word in its case, a wildcard.
  for (const char* entry : {"\"kitten\"", "<Case> Kitten", "kit*", "e-mail", "don't"})
    EXPECT_EQ(expanded({{entry, nullptr, ZUM_WEIGHT_REQUIRED}}), parsed(entry, nullptr)) << entry;
  // The comma becomes an <Accrue> around both parts, and the weight 40 is written as .40.
  EXPECT_EQ(expanded({{"red <Or> [40]fish, <Not>boot", nullptr, ZUM_WEIGHT_REQUIRED}}),
            "<Accrue>(<Or>(" + parsed("red", nullptr) + ", [.40] " + parsed("fish", nullptr) + "), <Not> " +
                parsed("boot", nullptr) + ")");
  // Here the word is written in backquotes, without the operator that a plain word gets.
  EXPECT_EQ(expanded({{"title <Contains> fox", nullptr, ZUM_WEIGHT_REQUIRED}}), "title <Contains> `fox`");
  EXPECT_EQ(expanded({need_a, {"(b", nullptr, 1}}), std::to_string(ZUM_ERROR_QUERY_SYNTAX));
  EXPECT_EQ(map({}, ZUM_QUERY_MAP_EXPAND), std::to_string(ZUM_ERROR_BAD_ARGUMENT));
}

}  // namespace
}  // namespace zum::test
