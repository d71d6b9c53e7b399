/*
 * Checks how operators that depend on word lists, such as Thesaurus and Suggest, turn a word into
 * a small topic tree, and what happens when a list is missing or unusable. The tests write lists
 * into a temporary directory and make them known by a preference or by opening a partition
 * directory. They then look at the expansion itself or at the program compiled from it. Opened
 * lists belong to the global state and outlast a single expansion, so they have to be freed before
 * a list is replaced.
 */
#include "topic/programs/assists.h"

#include <gmock/gmock.h>

#include "core/base/bytes.h"
#include "messages/assists.h"
#include "messages/programs.h"
#include "program_fixture.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/options/preferences.h"
#include "support/temp_dir.h"
#include "support/word_lists.h"

namespace zum::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

class AssistTest : public ProgramFixture {
 protected:
  AssistTest() { EXPECT_EQ(KPrefRegister(gsv), kOk); }

  // Writes three rows: car with synonyms and the given parser record, bare without synonyms, and
  // loop, whose synonym asks for loop again. AssistFree comes first so that no list opened earlier
  // answers for the new one. The preference names the file without its .thd ending.
  void use_thesaurus(const std::string& qparser) {
    AssistFree(gsv);
    WriteWordList(gsv, files, "legal.thd", {"WORD", "SYNONYMS", "QPARSER"},
                  {{"car", "car, auto [informal], motor van", qparser}, {"bare", ""}, {"loop", "<Thesaurus> loop"}});
    ASSERT_EQ(PREF_set(gsv, "thesaurus", (files / "legal").c_str()), kOk);
  }

  // The expanded topic is freed once its shape is a string, so a caller has nothing to release.
  std::string expansion(TopicOp op, const char* word, std::int32_t argument = 0) {
    TopicId topic = kNoTopic;
    if (AssistExpand(gsv, op, word, argument, &topic) != kOk) return "failed";
    std::string result = shape(topic);
    AssistExpandFree(gsv, topic);
    return result;
  }

  TempDir files;
};

TEST_F(AssistTest, AMissingListWarnsOnceAndGivesStems) {
  ASSERT_EQ(PREF_set(gsv, "_assist_typo", "-"), kOk);
  EXPECT_EQ(compiled("<Many><Typo> dgo"), "Stem+Many:dgo");
  EXPECT_EQ(program->stamp, -0x4000) << "a node of the user keeps its negative sign";
  EXPECT_EQ(compiled("a <Typo> a"), "Phrase 2 0 2, Stem:a 1 3 -1, Stem:a 1 0 -1");

  const TopicId leaf = parse("<Suggest> a");
  // A positive stamp on the node makes the stamp of the program positive, the counterpart of
  // -0x4000 above.
  ASSERT_EQ(TopSetInt(gsv, leaf, TopicAttr::kStamp, 1), kOk);
  ASSERT_EQ(compile(leaf), kOk);
  EXPECT_EQ(listing(*program), "Stem:a");
  EXPECT_EQ(program->stamp, 0x4000);
  // Three compiles miss their list but two warnings are left: Typo warns at its first use and is
  // silent at the second, and Suggest warns for itself.
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kAssistListMissing, msg::kAssistListMissing));
}

TEST_F(AssistTest, AThesaurusWordStandsForItsSynonyms) {
  use_thesaurus("");
  // CAR finds the row car regardless of case and stays in front of the synonyms as typed. The note
  // in brackets is dropped, motor van becomes a phrase, and the argument 2 reaches the leaves.
  EXPECT_EQ(expansion({Operator::kThesaurus, Modifier::kMany}, "CAR", 2),
            "Any+Many(CAR/2, car/2, auto/2, Phrase(motor/2, van/2))");
  EXPECT_EQ(expansion(Operator::kThesaurus, "bus"), "bus");
  EXPECT_EQ(expansion(Operator::kThesaurus, "bare"), "failed");

  EXPECT_EQ(compiled("x <Thesaurus> car"),
            "Phrase 3 0 2, Stem:x 1 3 -1, Any 2 0 4, Stem:car 1 5 -2, Stem:car 1 6 -2, "
            "Stem:auto 1 7 -3, Phrase 2 0 8, Stem:motor 1 9 -4, Stem:van 1 0 -5");
  ASSERT_EQ(compile(parse("x or <Thesaurus> car")), kOk);
  EXPECT_EQ(program->score->graded[0]->op, TopicOp(Operator::kAny));
  EXPECT_EQ(program->score->graded[0]->stamp, -0x3123);

  // The synonym leads back to the same row, so compiling has to stop with an error instead of
  // expanding forever.
  EXPECT_EQ(compiled("<Thesaurus> loop"), "failed");
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kProgramEndlessExpansion));
}

TEST_F(AssistTest, AThesaurusMayBringItsOwnParser) {
  // Two 16-bit numbers and four 32-bit operators fill the first 20 bytes, and the other 32 stay
  // zero.
  std::array<std::uint8_t, 52> bytes{};
  ByteWriter out(bytes);
  out.u16(0x1111);
  out.u16(3);
  for (const Operator op : {Operator::kWord, Operator::kContains, Operator::kStarts, Operator::kOr})
    out.u32(ToNumber(op));
  const std::string record(bytes.begin(), bytes.end());

  use_thesaurus(record + "f");
  // The text after the 52 bytes is the field name f. Single words take the second operator, a
  // synonym of two words the third, and the fourth joins them. A word without a row, like bus
  // below, takes the first.
  EXPECT_EQ(expansion(Operator::kThesaurus, "car"),
            "Or(Contains:f car, Contains:f car, Contains:f auto, Starts:f motor van)");
  EXPECT_EQ(expansion(Operator::kThesaurus, "bus"), "Word:bus");

  // The record now ends right after its operators. The whole list then counts as missing, and the
  // word stands for itself.
  use_thesaurus(record.substr(0, 20));
  EXPECT_EQ(expansion(Operator::kThesaurus, "car"), "car");
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kAssistBadParserRecord, msg::kAssistListMissing));
}

TEST_F(AssistTest, DefaultListsLieBesideThePartitionDirectory) {
  EXPECT_EQ(AssistOpenPdd(gsv, (files / "parts").c_str()), kFailed);
  EXPECT_TRUE(state.reported(msg::kAssistDirectoryNotOpen));
  WriteWordList(gsv, files, "parts.pdd", {"_PDD_PARTNAME"}, {});
  WriteWordList(gsv, files, "words.wld", {"STEMDEX"}, {});
  WriteWordList(gsv, files, "suggest.thd", {"WORD", "SYNONYMS", "EXPLIST"},
                {{"walked", "c", "\1\0\0\0\0\0\2\0\0\0\0\0"s}, {"x", "a b", ""}, {"y", "", ""}});
  ASSERT_EQ(AssistOpenPdd(gsv, (files / "parts").c_str()), kOk);
  ASSERT_EQ(AssistReopenPdd(gsv), kOk);

  // The form walking reaches the row walked. The result joins the c of that row with the a b of
  // the row x.
  EXPECT_EQ(expansion(Operator::kSuggest, "walking"), "Or(Phrase(a, b), c)");
  QdbHandle* list = nullptr;
  EXPECT_EQ(AssistOpen(gsv, Operator::kStem, &list), kOk);
  // No list with a column for Soundex was written, so opening fails, although words.wld exists and
  // serves Stem. For kNone the partition list itself is opened.
  EXPECT_EQ(AssistOpen(gsv, Operator::kSoundex, &list), kFailed);
  EXPECT_EQ(AssistOpen(gsv, Operator::kTypo, &list), kFailed);
  FieldId column = kNoField;
  ASSERT_EQ(AssistOpen(gsv, Operator::kNone, &list, &column), kOk);
  EXPECT_STREQ(QDBF_name(gsv, list, column), "_PDD_PARTNAME");
}

}  // namespace
}  // namespace zum::test
