/*
 * Checks the readers of language files and character maps on small files that each test composes.
 * Block() builds the nested text, and the fixture writes it to a new file and passes that to the
 * reader, which fills the tables, the record or the instance's registered maps. Besides good
 * input, the tests cover stemming with the rules read, and faults in the input or in allocation,
 * after which nothing half read may remain. Only the character maps registered before a fault
 * stay.
 */
#include <array>
#include <cstring>
#include <string>

#include <gmock/gmock.h>

#include "core/base/characters.h"
#include "core/language/character_map.h"
#include "messages/languages.h"
#include "storage/languages/charmap_file.h"
#include "storage/languages/language_file.h"
#include "storage/languages/stem_table.h"
#include "support/faults.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum {
namespace {

using testing::Contains;
using testing::ElementsAre;

std::string Block(const std::string& head, const std::string& body) { return head + "\n{\n" + body + "\n}\n"; }

class LanguageFiles : public testing::Test {
 protected:
  std::string file(const std::string& head, const std::string& body) {
    return dir.write("file" + std::to_string(++files), "$control: 1\n" + Block(head, body));
  }
  StatusCode read_language(const std::string& body) {
    // The record is reused, so the rules of an earlier reading are freed before it is filled
    // again.
    CHR_free_language(gsv, &record);
    return CHR_read_language(gsv, file("language:", body).c_str(), &tables, &record);
  }
  StatusCode read_charmaps(const std::string& body) {
    return CMAP_read_charmaps(gsv, file("charmap:", body).c_str(), &maps);
  }

  test::TempDir dir;
  test::TestState state;
  GlobalState* gsv = state.gsv();
  int files = 0;
  LanguageTables tables{};
  LngRecord record;
  CharacterMapTables* maps = nullptr;
};

TEST_F(LanguageFiles, TablesAreReplacedWholeAndAStemmerWinsOverRules) {
  // These values show afterwards which tables were replaced: no 1 may survive in ctype, while
  // to_lower is not mentioned and keeps its 7.
  tables.ctype.fill(1);
  tables.to_lower.fill(7);
  ASSERT_EQ(read_language("decimal: \",\"\nstemmer: mine\n" + Block("stemtable:", "doubles: \"\"") +
                          Block("table: CTYPE", "text: 253 \"\\x02\\x00\"\ntext: 0 \"\\x04\"") +
                          Block("table: SORTORDER", "text: 0 \"ZYA\"")),
            kOk)
      << state.text();
  EXPECT_EQ(record.decimal, ',');
  EXPECT_STREQ(record.stemmer_specification, "mine");
  // The rules in the file are dropped because a stemmer is named too.
  EXPECT_EQ(record.stem_rules, nullptr);
  // The number before a text counts the bytes skipped since the previous text. 253 are skipped,
  // two are set, none are skipped and one is set, which ends at byte 255; what was skipped became
  // 0.
  EXPECT_THAT(std::span(tables.ctype).last(4), ElementsAre(0, 2, 0, 4));
  EXPECT_EQ(tables.to_lower[9], 7);
  const ByteTable& sort = tables.sort;
  // The listed characters get the ranks 1 to 3 in their order. The others follow in byte order, so
  // byte 1 gets rank 4, and byte 0 stays first.
  EXPECT_THAT((std::array{sort[0], sort[ByteOf('Z')], sort[ByteOf('Y')], sort[ByteOf('A')], sort[1], sort[255]}),
              ElementsAre(0, 1, 2, 3, 4, 255));
}

TEST_F(LanguageFiles, RulesStemWords) {
  // Rules run from top to bottom, each on the result of the one before: "flies" becomes "fly" and
  // then "fli", unless the label after the first rule jumps over the second. An empty ending
  // matches without changing the word. Position 0 applies a rule throughout the word but not to
  // letters it has just put in, so "banan" gives "BAANAAN". The pointless loop on "circle" must
  // end as well.
  const struct {
    const char* rules;
    const char* word;
    const char* stem;
  } cases[] = {
      {"", "word", "WORD"},
      {"minlen: 5\nmap: s \"\" \"\"", "cats", "CATS"},
      {"map: ies y \"\"\nmap: y i \"\"", "flies", "FLI"},
      {"map: ies y end\nmap: y i \"\"\nlabel: end", "flies", "FLY"},
      {"map: \"\" x end\nmap: s \"\" \"\"\nlabel: end", "cats", "CATS"},
      {"map: ing \"\" \"\" 6", "sing", "SING"},
      {"map: longer x \"\"", "ger", "GER"},
      {"map: e \"\" \"\"\n/position = -2", "sees", "SES"},
      {"map: e a \"\"\n/position = 2", "sees", "SAES"},
      {"label: a\n/position = 0\nmap: a aa \"\"", "banan", "BAANAAN"},
      {"label: a\n/position = 0\nmap: a aaaa \"\"", "banana", "BAAAANANA"},
      {"label: a\n/minlen = 9\nmap: s \"\" \"\"\nmap: ts x \"\" 2", "cats", "CAX"},
      {"doubles: \"\"", "stopp", "STOP"},
      {"doubles: \"\"", "a", "A"},
      {"doubles: \"\"\n/position = 2", "seedd", "SEDD"},
      {"doubles: \"\"\n/position = 0", "aaabbcc", "AABC"},
      {"label: again\nmap: s \"\" again", "asssssssss", "A"},
      {"label: again\nmap: \"\" \"\" again", "circle", "CIRCLE"},
      {"", "muchtoolongaword", "MUCHTOOLONG"},
  };
  for (const auto& each : cases) {
    ASSERT_EQ(read_language(Block("stemtable:", each.rules)), kOk) << each.rules << state.text();
    // Room for 11 letters and the terminator. That cuts "muchtoolongaword", and lets just the
    // first "a" of "banana" grow to four, since a second would need 12 letters.
    std::array<char, 12> stem;
    EXPECT_EQ(CHR_stem_rules(gsv, record.stem_rules, stem.data(), each.word, stem.size()), std::strlen(each.stem));
    EXPECT_STREQ(stem.data(), each.stem) << each.rules;
  }
}

TEST_F(LanguageFiles, ABadLanguageIsReportedAndLeavesNothing) {
  std::string many;
  // Makes 1001 rules, which is more than a table takes.
  for (int i = 0; i <= 1000; ++i)
    many += "doubles: \"\"\n";
  // "ab" after 255 skipped bytes would need a byte 256, and -1 points before the table. The
  // stemmer in the first case has been read when the fault appears, so it must be released again.
  const std::pair<std::string, MessageCode> cases[] = {
      {"stemmer: x\n" + Block("table: CTYPE", "text: 255 ab"), msg::kLanguageTableOverrun},
      {Block("table: TOUPPER", "text: -1 a"), msg::kLanguageTableOverrun},
      {Block("table: SORTORDER", "text: 0 aba"), msg::kSortOrderRepeats},
      {Block("stemtable:", "map: a b nowhere"), msg::kStemLabelUndefined},
      {Block("stemtable:", "label: \"\""), msg::kStemLabelUnnamed},
      {Block("stemtable:", "label: a\nlabel: a"), msg::kStemLabelRepeated},
      {Block("stemtable:", many), msg::kStemTableTooLong},
  };
  // Counted while the record is empty, so each failed reading has to return to this number.
  const std::size_t blocks = state.blocks_in_use();
  for (const auto& [body, code] : cases) {
    EXPECT_EQ(read_language(body), kFailed);
    EXPECT_THAT(state.take_codes(), ElementsAre(code, msg::kLanguageFileUnreadable));
    EXPECT_EQ(state.blocks_in_use(), blocks);
  }
}

TEST_F(LanguageFiles, LackOfMemoryLeavesNothing) {
  const std::string path = file("language:", Block("stemtable:", "map: a b end\nlabel: end"));
  test::FailEachAllocation(state, [&](const test::ScopedFault&) {
    const StatusCode status = CHR_read_language(gsv, path.c_str(), &tables, &record);
    // The rules are there exactly when reading succeeded; a failure may not leave a partial table
    // in the record.
    EXPECT_EQ(status == kOk, record.stem_rules != nullptr);
    CHR_free_language(gsv, &record);
  });
}

TEST_F(LanguageFiles, MapsThatWereRegisteredOutliveALaterFailure) {
  const std::string first = Block("table: first", "text: 65 xyx");
  // The skip of -3 spoils the second map after the first has been registered.
  EXPECT_EQ(read_charmaps(first + Block("table: second", "text: -3 abc")), kFailed);
  // Fails because the name "first" is already taken.
  EXPECT_EQ(read_charmaps(first), kFailed);
  EXPECT_THAT(state.codes(), Contains(msg::kCharmapTableOverrun));
  EXPECT_THAT(state.codes(), Contains(msg::kCharmapNotRegistered));

  // Byte 65 is 'A', so "xyx" maps A, B and C. On the way back 'x' gives 'A', the first of its two
  // sources, and 'z', which has no source, gives '~'.
  EXPECT_EQ(CMAP_find_import(gsv, "first")[ByteOf('C')], 'x');
  const std::uint8_t* back = CMAP_find_export(gsv, "first");
  EXPECT_THAT((std::array{back[0], back[ByteOf('x')], back[ByteOf('y')], back[ByteOf('z')]}),
              ElementsAre(0, 'A', 'B', '~'));
  EXPECT_EQ(CMAP_find_import(gsv, "second"), nullptr);
}

TEST_F(LanguageFiles, TheInstalledLatin1MapKeepsEveryPrintableCharacter) {
  const std::uint8_t* in = CMAP_find_import(gsv, "8859");
  const std::uint8_t* out = CMAP_find_export(gsv, "8859");
  ASSERT_NE(in, nullptr);
  EXPECT_THAT((std::array{in[ByteOf('a')], in[0xC4], in[0xE9], in[0xDF], in[0x93]}),
              ElementsAre('a', 0x8E, 0x82, 0xE1, ' '));
  // Bytes 0x80 to 0x9F become blanks. The other 224 must come back unchanged, so no two of them
  // may share an internal character.
  for (int byte = 0; byte < 256; ++byte)
    EXPECT_EQ(out[in[byte]], byte >= 0x80 && byte < 0xA0 ? ' ' : byte);
}

}  // namespace
}  // namespace zum
