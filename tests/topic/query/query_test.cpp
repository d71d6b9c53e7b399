/*
 * Checks the way from the text of a query to a topic tree, including the messages left by wrong
 * input. Most tests hand rows of text, expected shape and expected codes to one checking method,
 * which parses under the current configuration and frees the tree again. The styles, preferences,
 * word lists and options are tried by changing that configuration between calls. The last tests
 * use random input, overlapping queries and failing allocations to show that no node is left
 * behind and that shared words stay intact.
 */
#include "topic/query/query.h"

#include <new>
#include <random>

#include <gmock/gmock.h>

#include "core/base/global_state.h"
#include "core/runtime/message.h"
#include "messages/queries.h"
#include "storage/options/preferences.h"
#include "support/faults.h"
#include "support/query_fixture.h"
#include "support/temp_dir.h"
#include "text/word_lists/word_list.h"
#include "topic/model/topic_state.h"
#include "topic/query/builder.h"
#include "topic/query/grammar.h"
#include "topic/query/query_text.h"
#include "topic/text/topic_text.h"

namespace zum::test {
namespace {

using testing::ElementsAre;

// One query with its expected outcome. Leaving out the codes is a demand as well: the query must
// then give no message.
struct Case {
  std::string text;
  std::string shape;  // Empty for a query that fails.
  std::vector<MessageCode> codes = {};
};

std::string Repeated(std::string_view piece, int count) {
  std::string text;
  while (count-- > 0)
    text += piece;
  return text;
}

const std::vector<MessageCode> kSyntax = {msg::kQuerySyntaxError, msg::kQueryNotParsed};
// The three helpers stand for the stages at which a query can fail. A bad token adds its own code
// before the two of the parser, a tree that cannot be built ends with kQueryNotBuilt, and one
// whose parts were all dropped ends with kQueryNothingBuilt.
std::vector<MessageCode> Lexical(MessageCode code) { return {code, msg::kQuerySyntaxError, msg::kQueryNotParsed}; }
std::vector<MessageCode> Unbuilt(MessageCode code) { return {code, msg::kQueryNotBuilt}; }
std::vector<MessageCode> Dropped(MessageCode code) { return {code, msg::kQueryNothingBuilt}; }

/// Trees that their printed text gives back.
const std::vector<Case> kPrintable = {
    {"a, b c", "Accrue(a, Phrase(b, c))"},
    {", a ,", "a"},
    {"a, , b,,", "Accrue(a, b)"},
    {"a or b and c", "Or(a, And(b, c))"},
    {"a <And> b <Or> c", "Or(And(a, b), c)"},
    {"a and b and (c and d)", "And(a, b, And(c, d))"},
    {"a or b <Accrue> c <Any> d", "Any(Accrue(Or(a, b), c), d)"},
    {"a <All> b <Near> c <Paragraph> d <Sentence> e <Phrase> f",
     "All(a, Near(b, Paragraph(c, Sentence(d, Phrase(e, f)))))"},
    {"a <Near/5> b <Near/5> c <Near/6> d", "Near/6(Near/5(a, b, c), d)"},
    {"a <Phrase> \"b c\"", "Phrase(a, Word:b, Word:c)"},
    {"'a b' <Phrase> 'c d'", "Phrase(a, b, c, d)"},
    {"a b and c d", "And(Phrase(a, b), Phrase(c, d))"},
    {"a near b", "Phrase(a, near, b)"},
    {"a not b", "And(a, !b)"},
    {"a and b not c", "And(a, b, !c)"},
    {"a not not b", "And(a, b)"},
    {"not a b", "And(!Phrase(a, b))"},
    {"<And>(a, b, c)", "And(a, b, c)"},
    {"<Sum>(a b c)", "Sum(a, b, c)"},
    {"<And>(a or b)", "And(a, b)"},
    {"<Product>((a or b))", "Product(Or(a, b))"},
    {"<Complement>(a or b)", "Complement(Or(a, b))"},
    {"<YesNo>(a)", "YesNo(a)"},
    {"a <Near> b <In> z", "In:z(Near(a, b))"},
    {"a and b <In> z", "And(a, In:z(b))"},
    {"title = big dog", "=:title big dog"},
    {"x != y or x <= 5 or x>=6", "Or(=+Not:x y, <=:x 5, >=:x 6)"},
    {"date <1995", "<:date 1995"},
    {"<Field>(a <Contains> `b``c d`)", "Contains:a b`c d"},
    {"<Case> a <Starts> b", "Starts+Case:a b"},
    {"<Word> a, <Soundex>(b), @c@, <Many><Case><Wildcard> d*",
     "Accrue(Word:a, Soundex:b, Soundex:c, Wildcard+Case+Many:d*)"},
    {"don't `a``b`", "Phrase(don't, a`b)"},
    {"'don't'", "Phrase(don, t')"},
    {"a \x1f\x08 b", "And(a, b)"},
    {"[.3] a, [80] b", "Accrue(30 a, 80 b)"},
    {"a [3]", "a/3"},
    {"(a [1] or b) [2]", "Or(a/2, b/2)"},
    {"<Case>(a <Sentence> b)", "Sentence(a, b)"},
    {"<Case> \"a b\"", "Phrase(Word+Case:a, Word+Case:b)"},
    {"<Order><Near/3>(a, b)", "Near+Order/3(a, b)"},
    {"a <Many-Order-Sentence> b", "Sentence+Many+Order(a, b)"},
};

class QueryTest : public QueryFixture {
 protected:
  // Parses each row with the current prefix and config. The node count is taken before the first
  // row and compared after each, so a leak shows at the query that caused it. The codes must match
  // exactly and in order, which makes an unexpected warning fail the row too.
  void check(const std::vector<Case>& cases) {
    const std::size_t nodes = nodes_in_use();
    for (const Case& row : cases) {
      // The text is cut to 80 characters, since some rows are tens of thousands long.
      SCOPED_TRACE(row.text.substr(0, 80));
      TopicId topic = kNoTopic;
      const StatusCode status = TopParseQuery(gsv, nullptr, &topic, row.text.c_str(), prefix, config);
      EXPECT_EQ(status, row.shape.empty() ? kFailed : kOk);
      EXPECT_EQ(topic != kNoTopic ? shape(topic) : "", row.shape);
      if (topic != kNoTopic) TopFreeQuery(gsv, topic);
      EXPECT_EQ(state.take_codes(), row.codes);
      EXPECT_EQ(nodes_in_use(), nodes);
    }
  }

  // Adds a topic to the default set and installs the callback by which the parser asks for topics
  // by name. It turns any failed lookup into kTopicRefUnknown, so a missing name counts as unknown
  // and does not break off the parse. Calling it again just installs the same callback.
  void add_topic(const char* name) {
    TopicId id = kNoTopic;
    ASSERT_EQ(TopNew(gsv, nullptr, &id, name, Operator::kOr), kOk);
    TopDefaultSet(gsv)->reference_callback = [](GlobalState* owner, TopicSet* in, const char* wanted, TopicId* topic) {
      return TopLookup(owner, in, TopicLookup::kIdOfName, wanted, topic) == kOk ? kOk : kTopicRefUnknown;
    };
  }

  // Handed to the parser with each row. With kb the word cat finds the topic .kb.cat.
  const char* prefix = nullptr;
};

TEST_F(QueryTest, TextsGiveTheirTrees) {
  check(kPrintable);
  // Rows whose printed form differs or that leave a warning. A weight belongs to a link, so "[.5]
  // dog" gets an And above the word. Of two weights or two arguments the one next to the word
  // counts: .7 in "[.5] [.7] a", but 3 in "a [3] [4]". The zones of a list come out in reverse.
  // The last row has the deepest nesting that is accepted, 197 parentheses.
  check({
      {"x <In> (p, q, r)", "In:(r, q, p)(x)"},
      {"a <In> z <Phrase> b", "Phrase(In:z(a), b)"},
      {"[.5] dog", "And(50 dog)"},
      {"[.5] [.7] a", "And(70 a)", {msg::kQuerySecondWeight}},
      {"[2.5] a", "a", {msg::kQueryBadWeight}},
      {"a [3] [4]", "a/3", {msg::kQuerySecondArgument}},
      {"a [x]", "a", {msg::kQueryBadArgument}},
      {"'dog", "dog", {msg::kQueryUnclosedQuote}},
      {"`a``b", "a`b", {msg::kQueryUnclosedQuote}},
      {"<Many>(a or b)", "Or(a, b)", {msg::kQueryModifierNotAllowed}},
      {"a and {nothing}", "And(a)", {msg::kQueryUnknownTopic}},
      {Repeated("(", 197) + "a" + Repeated(")", 197), "a"},
  });
}

TEST_F(QueryTest, MistakesAreReportedAndLeaveNothingBehind) {
  // These texts consist of valid tokens in an order the grammar does not allow. Several become
  // valid by a small change, such as "a <In> (p,)" without its comma.
  for (const char* text : {" ",
                           ",",
                           "()",
                           "(a",
                           "a)",
                           "a and",
                           "a (b)",
                           "not a [3]",
                           "[.5] a [3]",
                           "a not b [3]",
                           "not a not b",
                           "a not b not c",
                           "<Case> a not b",
                           "<Order> a [2]",
                           "<Complement>(a, b)",
                           "<Stem> \"a\"",
                           "\"a\" = b",
                           "a b = c",
                           "a = b <Through> c",
                           "a <Sum> b",
                           "a <In> (p,)",
                           "a <In> 'p'"}) {
    check({{text, "", kSyntax}});
  }
  // An empty text is refused with a single code, while a lone blank in the list above is a syntax
  // error. Some rows lie just past a limit: 198 parentheses where 197 are accepted, or 65535
  // blanks and a letter, which make 65536 characters. The 10000 nested zones must end in a message
  // instead of exhausting the stack.
  check({
      {"", "", {msg::kQueryEmpty}},
      {"a <Nothing> b", "", Lexical(msg::kQueryUnknownOperator)},
      {"a ; b", "", Lexical(msg::kQueryBadCharacter)},
      {"a \x1f\xff b", "", Lexical(msg::kQueryBadEscape)},
      {"a \x1f", "", Lexical(msg::kQueryBadEscape)},
      {"a \"  \"", "", {msg::kQueryEmptyQuotes, msg::kQueryNotParsed}},
      {"a or <Phrase>(b, not c)", "", Unbuilt(msg::kQueryMisplacedNot)},
      {"a or <YesNo>((b, c))", "", Unbuilt(msg::kQueryUnaryOperands)},
      {"a or = b", "", Unbuilt(msg::kQueryNoFieldName)},
      {"{nothing}", "", Dropped(msg::kQueryUnknownTopic)},
      {Repeated("(", 198) + "a" + Repeated(")", 198), "", kSyntax},
      {"a or " + Repeated("b", 256), "", Unbuilt(msg::kQueryWordTooLong)},
      {"a" + Repeated("<In>z", 10000), "", Unbuilt(msg::kQueryTooDeep)},
      {Repeated(" ", 65535) + "a", "", {msg::kQueryTooLong, msg::kQueryNotParsed}},
  });
}

TEST_F(QueryTest, AParserTellsWhereItFailedAndRunsAgain) {
  ScopedParser parser(gsv);
  ASSERT_EQ(parser.create(), kOk);
  EXPECT_EQ(PqParseRun(gsv, parser.get(), &config, "ab and or cd"), kFailed);
  // The position is the length of the text, 12, and not 7, where or begins.
  EXPECT_EQ(PqParsePosition(parser.get()), 12U);
  // The same parser runs again after its failure, this time without a configuration. The result
  // and its spans are read through the parser, so they have to be used while it still holds this
  // run.
  ASSERT_EQ(PqParseRun(gsv, parser.get(), nullptr, "x or big 'bad dog'"), kOk);
  EXPECT_STREQ(PqTokenText(gsv, parser.get(), parser->result->children[0]->span), "x");
  // The words of the quoted phrase are joined by the separator given, here a hyphen.
  EXPECT_STREQ(PqPhraseText(gsv, parser.get(), parser->result->children[1], "-"), "big-bad-dog");
}

TEST_F(QueryTest, APrintedTreeParsesToTheSameTree) {
  for (const Case& row : kPrintable) {
    std::string printed;
    // Compares shapes and not texts, because a tree may print differently from how it was typed.
    ASSERT_EQ(TvalToStr(gsv, parse(row.text), &printed, kDefaultTopicTextSize, nullptr, true), kOk);
    EXPECT_EQ(shape(parse(printed)), row.shape) << printed;
  }
}

TEST_F(QueryTest, TheSimpleStyleMatchesTopicsAndWildcards) {
  config = ParserConfigOf(QueryStyle::kSimple);
  add_topic("big-dog");
  add_topic(".kb.cat");
  // In this style leaves get the Many modifier, and a star makes a wildcard without an operator. A
  // phrase is also tried as a topic name with a hyphen between its words, so "big dog" and
  // "big-dog" give the same topic. Case turns the stem into an exact word.
  check({
      {"dog cat", "Phrase+Many(Stem+Many:dog, Stem+Many:cat)"},
      {"do*, e-mail", "Accrue(Wildcard:do*, Stem+Many:e-mail)"},
      {"<Case> dog", "Word+Case+Many:dog"},
      {"big dog, big-dog, {.kb.cat}", "Accrue({big-dog}Or, {big-dog}Or, {.kb.cat}Or)"},
  });
  // The prefix lets the plain word cat reach .kb.cat. With autohyphen the hyphen in e-mail becomes
  // optional, written [-].
  prefix = "kb";
  config.autohyphen = true;
  check({{"cat, e-mail", "Accrue({.kb.cat}Or, Wildcard:e[-]mail)"}});
}

TEST_F(QueryTest, TheBplusStyleTakesWordsAsTopics) {
  config = ParserConfigOf(QueryStyle::kBplus);
  add_topic("pets");
  // A bare word is a topic name here, and a word to search for has to be quoted. A number in front
  // is a weight even without brackets. Two topics side by side or with a comma between them are
  // dropped, since the style has no operator to join them.
  check({
      {".5 pets near 'x'", "Near(50 {pets}Or, x)"},
      {"0", "", Dropped(msg::kQueryUnknownTopic)},
      {"pets pets", "", Dropped(msg::kQueryNoPhraseOperator)},
      {"pets, pets", "", Dropped(msg::kQueryNoCombiner)},
  });
  // An unknown name is now created as an empty And topic instead of being dropped.
  config.autocreate = true;
  EXPECT_EQ(shape(parse("pets and new")), "And({pets}Or, {new}And)");
}

TEST_F(QueryTest, OptionsShapeTheTree) {
  config.force_many = config.force_order = config.force_case = config.accrue_weights = true;
  config.zone_list = "(title, body)";
  config.force_oparg = 7;
  // All the options act at once. The forced argument 7 replaces the typed 2, Many goes to the Any
  // node, Order to the phrase and Case to the quoted word and the field test. The operands of the
  // Accrue get weight 50, and the zone list is wrapped around the whole tree.
  check({{"\"a\" [2], b c <Any> d, e = f",
          "In:(title, body)(Accrue(50 Word+Case:a/7, 50 Any+Many(Phrase+Order(b/7, c/7), d/7), 50 =+Case:e f))"}});

  // Starts from the plain configuration again, so that none of the forced options affects the rows
  // below.
  config = PlainConfig();
  config.op_defphrs = Operator::kNear;
  config.phrase_arg = 4;
  config.op_defleaf = Operator::kNone;
  // Without a default operator the bare word b cannot become a leaf and is dropped with a warning.
  // The quoted 'a' does not need one and stays.
  check({{"'a' b", "Near/4(a)", {msg::kQueryNoLeafOperator}}});

  config.deffield = "title";
  config.op_defleaf = config.op_defphrs = Operator::kContains;
  // With a default field bare words are compared with title, and neighbours stay together as one
  // value. Through becomes a pair of bounds. Stem cannot compare a field, so that query comes to
  // nothing.
  check({
      {"big, big dog", "Accrue(Contains:title big, Contains:title big dog)"},
      {"a <Through> b c", "And(>=:title a, <=:title b c)"},
      {"<Stem> big", "", Dropped(msg::kQueryOperatorNotForField)},
  });

  // The weight is 50 for counts up to seven, falls from eight on and is 5 at 100 as at 900, so
  // large counts do not bring it to zero.
  for (const auto& [count, weight] :
       {std::pair{0U, 50}, {7, 50}, {8, 49}, {12, 36}, {50, 11}, {99, 6}, {100, 5}, {900, 5}})
    EXPECT_EQ(PqAutoMatch(count), weight) << count;
}

TEST_F(QueryTest, FreeTextHasOnlyWords) {
  ScopedWordLex stop_list(gsv);
  ASSERT_EQ(stop_list.create(WordCase::kFolded), kOk);
  // The list ignores case, so this one entry also removes The at the start of the query below.
  ASSERT_EQ(WORDLEX_add(gsv, stop_list.get(), "the"), kOk);
  config.stop_list = stop_list.get();
  config.op_defphrs = Operator::kAccrue;
  config.free_text = true;
  // As free text the query has no operators: and becomes a word, and brackets and punctuation
  // vanish. When the stop list takes the last word, nothing is left to parse and the result is a
  // syntax error.
  check({{"(The cats, and <dogs>)! e-mail. the.", "Accrue(cats, and, dogs, e-mail)"}, {"the", "", kSyntax}});
  config.punct_leaf = true;
  // Now e-mail and U.S. are cut into phrases at their punctuation, but the apostrophe in don't is
  // kept.
  check({{"e-mail don't U.S.", "Accrue(Phrase(e, mail), don't, Phrase(U, S))"}});
  config.free_text = false;
  check({{"date = 1/2/95, $5, -", "Accrue(=:date 1/2/95, $5, -)"}});
}

TEST_F(QueryTest, SplitWordsCutsABareWordWhereTheIndexCutsIt) {
  // The three options work together: punctuation cuts a word, a hyphen is made optional instead of
  // cutting, and a star still makes a wildcard. A cut word forms a phrase of its own inside the
  // outer one, so "O'Reilly's a/b" gives two phrases within a phrase. Numbers and dotted names
  // stay whole, as do field names and values, zone names and words with an operator of their own.
  config.punct_leaf = config.autohyphen = config.autowild = true;
  check({
      {"don't", "Phrase(don, t)"},
      {"O'Reilly's a/b", "Phrase(Phrase(O, Reilly, s), Phrase(a, b))"},
      {"e-mail. e-mail's", "Phrase(Wildcard:e[-]mail, Phrase(Wildcard:e[-]mail, s))"},
      {"do*n't", "Phrase(Wildcard:do*n, t)"},
      {"<Case> x_y", "Phrase(Word+Case:x, Word+Case:y)"},
      {"3.14, www.example.com, fact., $5", "Accrue(3.14, www.example.com, fact., $5)"},
      {"x_y = don't, <Stem> a/b, {x_y}", "Accrue(=:x_y don't, a/b)", {msg::kQueryUnknownTopic}},
      // A quoted word keeps its hyphens and wildcard characters as typed.
      {"\"e-mail\" \"do*n't\"", "Phrase(Phrase(Word:e, Word:mail), Phrase(Word:do*n, Word:t))"},
      {"a <In> (x_y)", "In:x_y(a)"},
  });
  // With autohyphen off the hyphen cuts like other punctuation.
  config.autohyphen = false;
  check({{"e-mail", "Phrase(e, mail)"}});
  // With a default field the word is a value to compare, so it is not cut.
  config.deffield = "title";
  config.op_defleaf = Operator::kContains;
  check({{"don't", "Contains:title don't"}});
}

TEST_F(QueryTest, ThePreferencesConfigureTheDefaultParser) {
  const TempDir dir;
  const std::string path = dir.write("prefs", R"($control: 1
_bplus_parser_cfg: SIMPLE
{
  op_defleaf: "many-word"
  autowild: no
  force_oparg: 2
}
)");
  // The file has to be loaded before KPrefRegister, which is then expected to accept the entry it
  // holds.
  ASSERT_EQ(PREF_load(gsv, path.c_str()), kOk);
  ASSERT_EQ(KPrefRegister(gsv), kOk) << state.text();
  TopicId topic = kNoTopic;
  ASSERT_EQ(TopParseBplus(gsv, nullptr, &topic, "a*, b", nullptr), kOk);
  // The settings in the block override those of the SIMPLE style named before it. The operator
  // many-word gives Word+Many, autowild: no keeps a* an ordinary word, and the forced argument 2
  // appears on both leaves.
  EXPECT_EQ(shape(topic), "Accrue(Word+Many:a*/2, Word+Many:b/2)");

  ParserConfig* read = nullptr;
  // No entry is named, so the result is the defaults of the style, and the status says so. The
  // configuration is allocated for the caller, who has to free it.
  ASSERT_EQ(KPrefParserConfig(gsv, QueryStyle::kBplus, nullptr, ConfigEntry::kHoldsBlock, &read), kStyleDefaults);
  EXPECT_TRUE(read->autoop);
  KPrefParserConfigFree(gsv, read);
}

TEST_F(QueryTest, EveryUnknownOperatorOfAConfigurationIsReported) {
  const TempDir dir;
  const std::string path = dir.write("prefs", "$control: 1\n_bplus_parser_cfg:\n{\nop_defleaf: x\nop_defcomb: y\n}\n");
  ASSERT_EQ(PREF_load(gsv, path.c_str()), kOk);
  ASSERT_EQ(KPrefRegister(gsv), kOk) << state.text();
  TopicId topic = kNoTopic;
  EXPECT_EQ(TopParseBplus(gsv, nullptr, &topic, "a", nullptr), kFailed);
  // Two codes, one for x and one for y, show that reading goes on after the first bad operator.
  // They come up when a query is parsed, while registering the preferences succeeds.
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kQueryConfigBadOperator, msg::kQueryConfigBadOperator));
}

TEST_F(QueryTest, ArbitraryBytesAreParsedOrRefused) {
  const char* const pieces[] = {
      "a", "b-c", " ", " ",  " ", "(", ")", ",", "and", "not", "<Near/2>", "<In>",    "<Case>", "<Through>", "=",
      "<", ">",   "'", "\"", "`", "[", "]", "{", "}",   ".5",  "\x1f",     "<YesNo>", "<Word>", "\n"};
  std::mt19937 random(1);
  const ScopedSilence silence(gsv);
  for (int round = 0; round < 10000; ++round) {
    std::string text;
    for (auto count = random() % 10; count > 0; --count)
      text += random() % 16 == 0 ? std::string(1, static_cast<char>(random())) : pieces[random() % std::size(pieces)];
    // The divisors 2, 3, 7 and 5 have no common factor, so within 210 rounds the four options meet
    // in all sixteen combinations.
    config.punct_leaf = round % 2 == 0;
    config.autoop = round % 3 == 0;
    config.free_text = round % 7 == 0;
    config.deffield = round % 5 == 0 ? "f" : nullptr;
    TopicId topic = kNoTopic;
    if (TopParseQuery(gsv, nullptr, &topic, text.c_str(), nullptr, config) == kOk) TopFreeQuery(gsv, topic);
    char* canonical = nullptr;
    // A failure still gives back a copy of the query as typed, so the result is freed in both
    // cases.
    if (PqCanonical(gsv, &config, text, &canonical) != kOk) {
      EXPECT_STREQ(canonical, text.c_str());
    }
    PqCanonicalFree(gsv, canonical);
  }
  EXPECT_EQ(nodes_in_use(), 0U);
}

TEST_F(QueryTest, OverlappingQueriesShareWordsAndGiveAllRowsBack) {
  const std::vector<Case> queries = {
      {"dog", "dog"},
      {"cat", "cat"},
      {"dog cat", "Phrase(dog, cat)"},
      {"not dog", "And(!dog)"},
      {"$f = 1", "=:$f 1"},
      {"cat, $f = 1", "Accrue(cat, =:$f 1)"},
      {"dog <In> z", "In:z(dog)"},
  };
  struct Held {
    TopicId topic = kNoTopic;
    const Case* query = nullptr;
  };
  // Five places hold queries of different age, so their lifetimes overlap in changing ways.
  std::array<Held, 5> held;
  // Checks the shape before freeing. If releasing another query had damaged a word they share, the
  // old tree would no longer match. An empty place has no query and is skipped.
  const auto release = [&](const Held& old) {
    if (old.query == nullptr) return;
    ASSERT_EQ(shape(old.topic), old.query->shape);
    ASSERT_EQ(TopFreeQuery(gsv, old.topic), kOk);
  };
  std::mt19937 random(2);
  for (int round = 0; round < 50000 && !HasFailure(); ++round) {
    const Case& query = queries[random() % queries.size()];
    // The new query is parsed before the old one in that place is released, so both exist for a
    // moment and can share words. The loop ends at the first failure, which keeps the output
    // short.
    release(std::exchange(held[random() % held.size()], {parse(query.text), &query}));
  }
  std::for_each(held.begin(), held.end(), release);

  EXPECT_EQ(nodes_in_use(), 0U);
  for (const TopicSetInfo item : {TopicSetInfo::kNodeRows, TopicSetInfo::kLinkRows}) {
    std::uint32_t rows = 0;
    // The rows of nodes and links must stay below 20 after as many as 50000 rounds, so freed rows
    // have to be used again.
    ASSERT_EQ(TopGetInfo(gsv, nullptr, item, &rows), kOk);
    EXPECT_LT(rows, 20U);
  }
}

TEST_F(QueryTest, AFailureReportedOnTheWayAddsNoBuildMessage) {
  // Fails inside the callback, which automatch causes to be called for plain words. The exception
  // must become the single out-of-memory code, with no message about building after it.
  TopDefaultSet(gsv)->reference_callback = [](GlobalState*, TopicSet*, const char*, TopicId*) -> StatusCode {
    throw std::bad_alloc();
  };
  config.automatch = true;
  check({{"a and b", "", {msg::kQueryOutOfMemory}}});

  TopDefaultSet(gsv)->reference_callback = nullptr;
  config.automatch = false;
  const auto allocations = [&] {
    // With 0 as the number no allocation fails, and the object just counts them.
    const ScopedFault counter(kAllocations, 0);
    TopicId topic = kNoTopic;
    EXPECT_EQ(PqParseQuery(gsv, "a and b", config, nullptr, nullptr, &topic), kOk);
    TopFreeQuery(gsv, topic);
    state.take_codes();
    return counter.count();
  };
  allocations();  // Makes the word leaves, which later runs share.
  const int built = allocations();
  config.zone_list = "body";
  const int wrapped = allocations();
  // Wrapping the tree in its zones takes the extra allocations. If one run made 40 and the other
  // 43, numbers 41 to 43 would be the ones to fail below. Without a difference the loop would test
  // nothing, hence the assertion.
  ASSERT_GT(wrapped, built);
  for (int nth = built + 1; nth <= wrapped; ++nth) {
    TopicId topic = kNoTopic;
    const ScopedFault fault(kAllocations, nth);
    EXPECT_EQ(PqParseQuery(gsv, "a and b", config, nullptr, nullptr, &topic), kFailed);
    EXPECT_EQ(topic, kNoTopic);
    const std::vector<MessageCode> codes = state.take_codes();
    // The failed allocation has already been reported when the builder gives up, so kQueryNotBuilt
    // must not be added. Some code has to be there, or the failure would go unexplained.
    EXPECT_THAT(codes, testing::Not(testing::Contains(msg::kQueryNotBuilt))) << nth;
    EXPECT_THAT(codes, testing::Not(testing::IsEmpty())) << nth;
  }
  EXPECT_EQ(nodes_in_use(), 0U);
}

TEST_F(QueryTest, RunningOutOfMemoryLeavesNoNodes) {
  config.zone_list = "body";
  const char* const text = "[.5] (a 'b c' <In> (x, y) or t = u, <Near/2>(d, e))";
  const TopicId first = parse(text);
  // The shape from an undisturbed run is the measure for those runs below that succeed.
  const std::string expected = shape(first);
  TopFreeQuery(gsv, first);
  TopicId topic = kNoTopic;
  const auto check_last_run = [&] {
    if (topic == kNoTopic) return;
    EXPECT_EQ(shape(topic), expected);
    TopFreeQuery(gsv, topic);
  };
  // The failing allocation moves on by one in each round. The loop ends when the fault no longer
  // strikes, which means the whole parse needed fewer than nth allocations.
  for (int nth = 1;; ++nth) {
    std::optional<ScopedFault> fault(std::in_place, kAllocations, nth);
    const StatusCode status = TopParseQuery(gsv, nullptr, &topic, text, nullptr, config);
    // Read before the fault is removed. The removal has to come before the shape is built and the
    // topic freed, because those steps may allocate as well.
    const bool struck = fault->struck();
    fault.reset();
    // The id must be set on success and be kNoTopic on failure. The variable still holds the id of
    // an earlier successful round, so the parser has to clear it when it fails.
    EXPECT_EQ(status == kOk, topic != kNoTopic);
    check_last_run();
    ASSERT_EQ(nodes_in_use(), 0U) << nth;
    if (!struck) break;
  }
}

}  // namespace
}  // namespace zum::test
