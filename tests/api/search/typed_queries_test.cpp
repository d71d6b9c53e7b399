// Words typed as a new user types them, each judged against what the index's own lexer makes of the texts and of the
// typed characters: a typed word finds the documents that hold the words the lexer reads in it, side by side.
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "core/base/characters.h"
#include "core/streams/token.h"
#include "storage/lexer/lexer.h"
#include "support/collection_fixture.h"
#include "support/search_fixture.h"
#include "support/session_fixture.h"
#include "support/test_state.h"
#include "text/lexer_files/lexer_file.h"
#include "zum/profiles.h"

namespace zum::test {
namespace {

/// Nine parts of 25 letters, joined by `gap`: as long as a word with optional hyphens may be.
std::string NineLongParts(const std::string& gap) {
  std::string word;
  for (char part = 'a'; part < 'j'; ++part)
    (word += word.empty() ? "" : gap) += std::string(25, part);
  return word;
}

/// Each stands alone in a document.
const std::vector<std::string> kTexts = {
    "state-of-the-art",
    "the state of the art",
    "stateoftheart",
    "alpha-beta-gamma-delta",
    "978-0-13-110362-7",
    "123e4567-e89b-12d3-a456-426614174000",
    "it is a fact.",
    "plain.",
    "etc.",
    "Acme Inc.",
    "e-mail",
    "email",
    "e mail",
    "E-MAIL shouted",
    "don't",
    "O'Reilly",
    "well-known fact",
    "a/b",
    "U.S.A",
    "e.g. this",
    ".net",
    "$100",
    "3.14",
    // Letters beyond ASCII, an underscore, and quotes of other kinds, in the code page of the language.
    "caf\x82 cr\x88me",
    "snake_case",
    "don\xE2\x80\x99t",
    "\xAEquoted\xAF",
    // Longer than the lexer's longest word.
    std::string(252, 'w'),
    NineLongParts(" "),
};

/// As a user types them.
const std::vector<std::string> kTyped = {
    "state-of-the-art",
    "alpha-beta-gamma-delta",
    "978-0-13-110362-7",
    "123e4567-e89b-12d3-a456-426614174000",
    "fact.",
    "plain.",
    "etc.",
    "Inc.",
    "it is a fact.",
    "e-mail",
    "email",
    "don't",
    "O'Reilly",
    "a/b",
    "well-known fact",
    "well-known",
    "U.S.A",
    "e.g.",
    ".net",
    "$100",
    "3.14",
    "mail.",
    "caf\x82",
    "CAF\x90.",
    "snake_case",
    "don\xE2\x80\x99t",
    "quoted",
    std::string(252, 'w'),
};

struct Token {
  int code;
  std::string text;
};

class TypedQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    keys = collection.add(kTexts);
    ASSERT_EQ(PrfCreate(session, &profile, ZUM_PARSER_PROFILE, style().c_str()), ZUM_OK) << session.complaints();
    for (const std::string& text : kTexts)
      words.push_back(Words(read(text), {}));
  }
  void TearDown() override { PrfDestroy(profile); }

  static std::string style() { return std::string(InstallationPath()) + "/style/style"; }

  /// The tokens of the lexer that the collection's style gives the indexer.
  std::vector<Token> read(const std::string& text) {
    ScopedLexer lexer(session.gsv());
    EXPECT_EQ(LexCdbLoad(session.gsv(), lexer.get(), (collection.path() + "/style/style").c_str()), kOk);
    EXPECT_EQ(LEX_reset(session.gsv(), lexer.get(), text), kOk);
    std::vector<Token> tokens;
    for (;;) {
      std::string_view token;
      const int code = LEX_match(session.gsv(), lexer.get(), &token);
      if (code < 0) return tokens;
      tokens.push_back({code, std::string(token)});
    }
  }

  /// The words, upper-cased as the index keeps them; each one hyphen between two words is joined where `joined` says.
  std::vector<std::string> Words(const std::vector<Token>& tokens, const std::vector<bool>& joined) {
    std::vector<std::string> out;
    std::size_t gap = 0;
    bool join_next = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i].code != kTokenWord) continue;
      std::string word = tokens[i].text;
      std::transform(word.begin(), word.end(), word.begin(), [this](char c) { return ToUpper(session.gsv(), c); });
      if (join_next) {
        out.back() += word;
      } else {
        out.push_back(word);
      }
      join_next = false;
      if (IsHyphenGap(tokens, i)) join_next = gap < joined.size() && joined[gap++];
    }
    return out;
  }

  static bool IsHyphenGap(const std::vector<Token>& tokens, std::size_t word) {
    return word + 2 < tokens.size() && tokens[word + 1].text == "-" && tokens[word + 2].code == kTokenWord;
  }

  /// The texts that hold the words of `typed` side by side, in one of the spellings of its hyphens when they are
  /// optional.
  std::set<std::string> model(const std::string& typed, bool optional_hyphens) {
    const std::vector<Token> tokens = read(typed);
    std::size_t gaps = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i)
      gaps += tokens[i].code == kTokenWord && IsHyphenGap(tokens, i) ? 1 : 0;
    if (!optional_hyphens) gaps = 0;
    std::set<std::string> found;
    for (std::size_t ways = 0; ways < std::size_t{1} << gaps; ++ways) {
      std::vector<bool> joined(gaps);
      for (std::size_t g = 0; g < gaps; ++g)
        joined[g] = (ways >> g & 1) != 0;
      const std::vector<std::string> wanted = Words(tokens, joined);
      for (std::size_t t = 0; t < kTexts.size(); ++t) {
        if (!wanted.empty() &&
            std::search(words[t].begin(), words[t].end(), wanted.begin(), wanted.end()) != words[t].end()) {
          found.insert(kTexts[t]);
        }
      }
    }
    return found;
  }

  std::set<std::string> texts_of(const std::vector<std::string>& found) const {
    std::set<std::string> texts;
    for (const std::string& key : found)
      texts.insert(kTexts[std::find(keys.begin(), keys.end(), key) - keys.begin()]);
    return texts;
  }

  std::set<std::string> searched(const std::string& query, ZumQParser parser = nullptr) {
    const TestSearch search(session, query.c_str(), [&](ZumSearchNewArgs& args) { args.parser = parser; });
    EXPECT_EQ(search.status(), ZUM_OK) << query << ": " << session.complaints();
    return search.status() == ZUM_OK ? texts_of(search.keys()) : std::set<std::string>{"failed"};
  }

  std::set<std::string> mapped(const std::string& query) {
    const ZumQueryMapEntry entry = {query.c_str(), nullptr, ZUM_WEIGHT_REQUIRED, {}};
    const ZumQueryMapEntry* const list[] = {&entry};
    const TestSearch search(session, nullptr, [&](ZumSearchNewArgs& args) {
      args.map_count = 1;
      args.map = list;
    });
    EXPECT_EQ(search.status(), ZUM_OK) << query << ": " << session.complaints();
    return search.status() == ZUM_OK ? texts_of(search.keys()) : std::set<std::string>{"failed"};
  }

  /// The texts that the profile query exported from `query` matches.
  std::set<std::string> profiled(const std::string& query) {
    char* exported = nullptr;
    EXPECT_EQ(PrfQryExport(profile, &exported, ZUM_PARSER_SIMPLE, query.c_str()), ZUM_OK) << query;
    if (exported == nullptr) return {"failed"};
    ProfileQuery* stored = nullptr;
    EXPECT_EQ(PrfQryNew(profile, &stored, ZUM_PARSER_PROFILE, exported, 0), ZUM_OK) << exported;
    PrfQryExportFree(profile, exported);
    std::set<std::string> found;
    for (const std::string& text : kTexts) {
      const PrfTokenItem line = {257, {.text = text.c_str()}};
      EXPECT_EQ(PrfExecLoad(profile, &line, 1), ZUM_OK);
      ProfileQuery* match = nullptr;
      EXPECT_EQ(PrfExecEval(profile, &match), ZUM_OK);
      for (; match != nullptr; match = match->next) {
        if (match == stored) found.insert(text);
      }
    }
    EXPECT_EQ(PrfQryFree(profile, stored), ZUM_OK);
    return found;
  }

  TempDir dir;
  TestSession session;
  TestCollection collection{session, dir};
  std::vector<std::string> keys;
  /// Of each text.
  std::vector<std::vector<std::string>> words;
  Profile* profile = nullptr;
};

TEST_F(TypedQueries, FindWhatTheLexerReadsInTheTexts) {
  for (const std::string& typed : kTyped) {
    SCOPED_TRACE(typed);
    const bool one_word = typed.find(' ') == std::string::npos;
    const std::set<std::string> as_typed = model(typed, true);
    const std::set<std::string> as_pieces = model(typed, false);
    EXPECT_FALSE(as_pieces.empty());

    EXPECT_EQ(searched(typed), as_typed);
    EXPECT_EQ(searched('"' + typed + '"'), as_pieces);
    EXPECT_EQ(searched('"' + typed + '"', ZUM_PARSER_TOPICS), as_pieces);
    EXPECT_EQ(mapped(typed), as_typed);
    EXPECT_EQ(profiled(typed), as_typed);
    if (one_word) {
      EXPECT_EQ(searched("<Word>(" + typed + ")"), as_pieces);
      EXPECT_EQ(searched("<Word> " + typed), as_pieces);
      EXPECT_EQ(searched("<Stem>(" + typed + ")"), as_pieces);
      EXPECT_EQ(searched("<Wildcard>(" + typed + ")"), as_pieces);
      // A word that no word list holds is searched for by the stems of its pieces.
      for (const char* op : {"<Thesaurus>", "<Typo>", "<Suggest>"})
        EXPECT_EQ(searched(op + ("(" + typed + ")")), as_pieces) << op;
      EXPECT_EQ(searched(typed, ZUM_PARSER_FREE_TEXT), as_pieces);
      // What the query map prints of an operator and its word is read again, and finds the same.
      // The assisted ones, which have no word lists here, search by stems and say so.
      for (const char* op : {"<Word>", "<Stem>", "<Soundex>", "<Wildcard>", "<Case>", "<Many><Case>", "<Thesaurus>",
                             "<Typo>", "<Suggest>"}) {
        const std::string query = std::string(op) + " " + typed;
        EXPECT_EQ(mapped(query), searched(query)) << query;
        EXPECT_EQ(mapped("(" + query + ")"), searched(query)) << query;
      }
    }
  }
  std::istringstream complaints(session.complaints());
  for (std::string line; std::getline(complaints, line);)
    EXPECT_THAT(line, testing::HasSubstr("E1-0601"));
}

TEST_F(TypedQueries, AWordOfTooManyHyphenatedPartsIsRefusedWithAReason) {
  session.clear_messages();
  EXPECT_EQ(searched("a-b-c-d-e-f-g-h-i"), std::set<std::string>{});
  // The longest such word is still searched for in all its spellings.
  EXPECT_EQ(searched(NineLongParts("-")), std::set<std::string>{NineLongParts(" ")});
  const TestSearch refused(session, "a-b-c-d-e-f-g-h-i-j", [](ZumSearchNewArgs&) {});
  EXPECT_NE(refused.status(), ZUM_OK);
  EXPECT_TRUE(session.reported("E1-0210"));
  // Without optional hyphens the parts are a phrase, which is searched for as it is.
  EXPECT_EQ(searched("\"a-b-c-d-e-f-g-h-i-j\""), std::set<std::string>{});
  // A profile neither takes nor exports it, and says why.
  for (const bool exporting : {false, true}) {
    session.clear_messages();
    ProfileQuery* stored = nullptr;
    char* exported = nullptr;
    EXPECT_NE(exporting ? PrfQryExport(profile, &exported, ZUM_PARSER_SIMPLE, "a-b-c-d-e-f-g-h-i-j")
                        : PrfQryNew(profile, &stored, ZUM_PARSER_SIMPLE, "a-b-c-d-e-f-g-h-i-j", 0),
              ZUM_OK);
    EXPECT_EQ(stored, nullptr);
    EXPECT_EQ(exported, nullptr);
    EXPECT_TRUE(session.reported("E1-0210"));
  }
}

}  // namespace
}  // namespace zum::test
