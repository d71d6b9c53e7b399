/*
 * Checks word lookup in a partition's word index against plain scans of the same words. WordsTest
 * creates an index whose row numbers match positions in its words vector, and write_cluster fills
 * a column that groups rows by case, stem or sound while returning the same groups as the expected
 * answer. expand runs the real lookup and scan is the slow reference for patterns. Words must be
 * written before clusters, which hold their row numbers. The remaining tests cover the sample
 * table layout, missing or unfit clusters, header stamps, the row limit and empty indexes.
 */
#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/characters.h"
#include "core/language/language.h"
#include "core/runtime/heap.h"
#include "core/values/wildcard.h"
#include "engine/partition/index_header.h"
#include "engine/postings/columns.h"
#include "engine/words/expansion.h"
#include "engine/words/lookup.h"
#include "messages/word_index.h"
#include "storage/database/database.h"
#include "storage/database/field_index.h"
#include "storage/database/fields.h"
#include "support/temp_dir.h"
#include "support/test_state.h"
#include "topic/sets/session.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Rows = std::vector<RecNo>;

class WordsTest : public ::testing::Test {
 protected:
  /// An index in the shipped style, with its cluster columns still empty.
  void create(const std::set<std::string>& distinct) {
    words.assign(distinct.begin(), distinct.end());
    // The set is in byte order, but the index must follow the collation of Strcmp. After this
    // sort, words[row] is the word stored at that row, which scan and write_cluster depend on.
    std::sort(words.begin(), words.end(),
              [&](const auto& a, const auto& b) { return Strcmp(gsv, a.c_str(), b.c_str()) < 0; });
    ASSERT_EQ(did.create((dir / "a.did").c_str(), (std::string(InstallationPath()) + "/style/style.did").c_str()), kOk);
    for (std::size_t row = 0; row < words.size(); ++row) {
      ASSERT_EQ(QDBN_write_string(gsv, did.get(), kFwWordField, static_cast<RecNo>(row), words[row].c_str()), kOk);
    }
  }

  /// What the words that `op` takes for one have in common.
  std::string key(Operator op, const std::string& word) const {
    // The offset pads the codes to one width, so sorting them as text keeps numeric order: 5 and
    // 40 become 10000000005 and 10000000040.
    if (op == Operator::kSoundex) return std::to_string(gsv->language.Soundex(gsv, word.c_str()) + 10'000'000'000);
    std::array<char, kFwWordBytes> text{};
    (op == Operator::kStem ? STR_stem : Uppercpy)(gsv, text.data(), word.c_str(), text.size());
    return text.data();
  }

  std::map<std::string, Rows> write_cluster(const char* column, Operator op) {
    std::map<std::string, Rows> runs;
    for (std::size_t row = 0; row < words.size(); ++row) {
      runs[key(op, words[row])].push_back(static_cast<RecNo>(row));
    }
    // The map orders its keys by bytes, so the runs are sorted again by collation before they are
    // written.
    std::vector<std::pair<std::string, Rows>> ordered(runs.begin(), runs.end());
    std::sort(ordered.begin(), ordered.end(),
              [&](const auto& a, const auto& b) { return Strcmp(gsv, a.first.c_str(), b.first.c_str()) < 0; });
    RecNo entry = 0;
    std::int32_t mark = 0;
    for (const auto& run : ordered) {
      for (const RecNo row : run.second) {
        // An entry is a row number with the run mark flipped from one run to the next, so a reader
        // can tell where a run ends. Runs {0, 2} and {1} are written as 0, 2 and 1 | kQdbRunMark.
        // Each word falls in one run, so the column ends up as long as the word list.
        EXPECT_EQ(QDBN_set_int(gsv, did.get(), column, entry++, row | mark), kOk);
      }
      mark ^= kQdbRunMark;
    }
    return runs;
  }

  /// {-1} for a failure.
  Rows expand(const std::string& word, TopicOp op) {
    FwRowList* list = nullptr;
    if (DylWordGroup(gsv, did.get(), kNoField, word.c_str(), nullptr, &list, op) != kOk) return {-1};
    Rows rows(list->rows().begin(), list->rows().end());
    HEAP_free_huge(gsv, gsv->root_heap, list);
    return rows;
  }

  Rows scan(const std::string& pattern, LetterCase letter_case) const {
    Rows rows;
    for (std::size_t row = 0; row < words.size(); ++row) {
      // No row limit applies here, so results compare with expand only while a pattern matches at
      // most 9999 words.
      if (WILD_match(gsv, pattern.c_str(), words[row], letter_case)) rows.push_back(static_cast<RecNo>(row));
    }
    return rows;
  }

  std::vector<std::uint8_t> header_row(RecNo row) {
    std::vector<std::uint8_t> bytes(3);
    EXPECT_EQ(QDBN_read(gsv, did.get(), "FWIDX", row, bytes.data(), 3), kOk);
    return bytes;
  }

  /// Many share long beginnings, differ in case or ending alone, or lie at the edges of the collation.
  std::string random_word() {
    static const std::string kStarts[] = {"", "", "", "ab", "abcde", "internationali", "\x02", std::string(29, 'q'),
                                          "z"};
    static const std::string kEndings[] = {"", "", "s", "ing", "ed"};
    static constexpr std::string_view kLetters = "abAzZ_0\xE9\xFF";
    std::string word = kStarts[random() % std::size(kStarts)];
    // At least one letter is added, so a word is not empty even when both the start and the ending
    // are.
    for (auto n = 1 + random() % 4; n > 0; --n) {
      word += kLetters[random() % kLetters.size()];
    }
    return word + kEndings[random() % std::size(kEndings)];
  }

  TempDir dir;
  TestState state;
  // Depends on the order of members: state must be built before gsv is taken from it, and did,
  // declared later, is destroyed before state goes away.
  GlobalState* gsv = state.gsv();
  ScopedQdb did{gsv};
  std::vector<std::string> words;
  std::mt19937 random{11};
};

class SampledWordsTest : public WordsTest, public ::testing::WithParamInterface<std::pair<std::size_t, int>> {
 protected:
  void SetUp() override {
    const auto [count, order] = GetParam();
    std::set<std::string> distinct;
    // Counts distinct words, because random_word may repeat itself and the set drops repeats.
    while (distinct.size() < count) {
      distinct.insert(random_word());
    }
    create(distinct);
    cases = write_cluster(kFwCaseField, Operator::kWord);
    stems = write_cluster(kFwStemField, Operator::kStem);
    sounds = write_cluster(kFwSoundexField, Operator::kSoundex);
    // The sample tables come last, over words and stem clusters that are already complete.
    ASSERT_EQ(FwSampleTableBuild(gsv, did.get(), FwSampleKind::kWords, order), kOk);
    ASSERT_EQ(FwSampleTableBuild(gsv, did.get(), FwSampleKind::kStems, order), kOk);
  }

  std::map<std::string, Rows> cases;
  std::map<std::string, Rows> stems;
  std::map<std::string, Rows> sounds;
};
INSTANTIATE_TEST_SUITE_P(, SampledWordsTest,
                         ::testing::Values(std::pair(4095, 0), std::pair(4096, 0), std::pair(4096, 13)),
                         [](const auto& run) {
                           const int order = run.param.second;
                           // The level count keeps the two runs of 4096 words apart: (4096, 0)
                           // becomes "4096Words" and (4096, 13) becomes "4096Words13Levels".
                           return std::to_string(run.param.first) + "Words" +
                                  (order > 0 ? std::to_string(order) + "Levels" : "");
                         });

TEST_P(SampledWordsTest, EveryLookupEqualsALinearScan) {
  for (std::size_t row = 0; row < words.size(); ++row) {
    const std::string& word = words[row];
    // The words are distinct, so an exact lookup has to give this one row.
    ASSERT_THAT(expand(word, Operator::kCase), ElementsAre(row)) << word;
    ASSERT_EQ(expand(word, Operator::kWord), cases[key(Operator::kWord, word)]) << word;
    ASSERT_EQ(expand(word, Operator::kStem), stems[key(Operator::kStem, word)]) << word;
  }
  for (int i = 0; i < 100; ++i) {
    const std::string word = random_word();
    // The random word may be missing from the index. The map's operator[] then yields an empty
    // group, which is what the lookup should return.
    ASSERT_EQ(expand(word, Operator::kWord), cases[key(Operator::kWord, word)]) << word;
    ASSERT_EQ(expand(word, Operator::kSoundex), sounds[key(Operator::kSoundex, word)]) << word;
    // The prefix may be cut to nothing, leaving "*" or "*s" to run over the whole index. Exact
    // case falls on each fifth pattern and "*s" on each third, so both meet at 0, 15, 30 and so
    // on.
    const std::string pattern = word.substr(0, random() % (word.size() + 1)) + (i % 3 == 0 ? "*s" : "*");
    const bool exact = i % 5 == 0;
    ASSERT_EQ(expand(pattern, {Operator::kWildcard, exact ? Modifier::kCase : Modifiers()}),
              scan(pattern, exact ? LetterCase::kExact : LetterCase::kFold))
        << pattern;
  }
  EXPECT_THAT(state.codes(), IsEmpty());
}

TEST_F(WordsTest, SampleTablesHaveTheirExactLayout) {
  std::set<std::string> distinct;
  // With five digits throughout, collation follows the numbers and row i holds word10000 + i.
  // Halving 4096 rows again and again puts samples at rows 2048, 1024, 512, 256 and 128, the path
  // checked below.
  for (int i = 0; i < 4096; ++i) {
    distinct.insert("word" + std::to_string(10000 + i));
  }
  create(distinct);
  write_cluster(kFwStemField, Operator::kStem);
  ASSERT_EQ(FwIndexBuild(gsv, did.get(), true), kOk);
  EXPECT_THAT(header_row(1), ElementsAre(7, 16, 0));
  EXPECT_THAT(header_row(2), ElementsAre(7, 144, 0));
  // The leftmost path samples WORD12048, WORD11024, WORD10512, WORD10256 and WORD10128.
  EXPECT_THAT(header_row(16), ElementsAre('W', 'O', 'R'));
  EXPECT_THAT(header_row(17), ElementsAre(1, 'D', '1'));
  EXPECT_THAT(header_row(18), ElementsAre(1, '0', '5'));
  EXPECT_THAT(header_row(19), ElementsAre(0, 0x16, '2'));

  // Starts with the whole index. The word sits at row 300, and the samples must cut the 4096
  // candidates to 128 or fewer.
  FwRowRange range = {0, 4096};
  ASSERT_EQ(FwSampleNarrow(gsv, did.get(), FwSampleKind::kWords, "word10300", 10, &range), kOk);
  EXPECT_LE(range.count(), 128);
  // An existing table is reported and not built a second time.
  EXPECT_EQ(FwSampleTableBuild(gsv, did.get(), FwSampleKind::kWords), msg::kSampleTableExists);
}

TEST_F(WordsTest, MissingClustersMeanPlainWordsAndOneWarningEach) {
  create({"APPLE", "APPLES", "APRON"});
  ASSERT_EQ(KsvOpen(gsv, nullptr), kOk) << state.text();
  state.clear_messages();
  for (int round = 0; round < 2; ++round) {
    for (const Operator op : {Operator::kWord, Operator::kCase, Operator::kStem, Operator::kSoundex}) {
      // Row 1, APPLES, stays out even for kStem: without a cluster the word stands for itself.
      EXPECT_THAT(expand("apple", op), ElementsAre(0));
    }
  }
  // Two rounds of four operators make eight lookups but three warnings, so the second round adds
  // none.
  EXPECT_EQ(state.codes(), std::vector<MessageCode>(3, msg::kClusterIndexMissing));
  // An operator that is not for words gives an empty list, not a failure, which expand would show
  // as {-1}.
  EXPECT_THAT(expand("apple", Operator::kAnd), IsEmpty());
  KsvClose(gsv);
}

TEST_F(WordsTest, CaseVariantsAreFoundWhenTheirClusterWasNeverBuilt) {
  create({"ant", "APPLE", "Apple", "apple", "apples"});
  // The column gets its full length of 5 but no entries, as if a build had stopped there. The
  // lookup must find the variants among the words themselves, at rows 1 to 3.
  ASSERT_EQ(QDBF_grow(gsv, did.get(), QDBN_field_id(gsv, did.get(), kFwCaseField), 5), kOk);
  EXPECT_THAT(expand("aPPle", Operator::kWord), ElementsAre(1, 2, 3));
  EXPECT_THAT(expand("aPPle", {Operator::kWord, Modifier::kCase}), IsEmpty());
}

TEST_F(WordsTest, AClusterColumnIsUsedOnlyWhenItFitsTheWords) {
  create({"ant", "apple", "pear"});
  const FieldId column = QDBN_field_id(gsv, did.get(), kFwCaseField);
  // Writes add up from one call to the next, so each expectation below rests on the entries set
  // before it.
  const auto state_with = [&](std::initializer_list<std::pair<RecNo, std::int32_t>> entries) {
    for (const auto& [row, entry] : entries)
      EXPECT_EQ(QDBF_set_int(gsv, did.get(), column, row, entry), kOk);
    return FwClusterColumn(gsv, did.get(), -1, kFwCaseField);
  };
  // The column goes through the states that a build leaves it in, one write at a time.
  EXPECT_EQ(state_with({}), kNoField);
  EXPECT_EQ(state_with({{0, 0}, {1, 0}}), kNoField);  // not of these words
  // Given a count of 2, the same two zero entries do fit, and the column counts as constant. With
  // -1 it was measured against the three words of the index.
  EXPECT_EQ(FwClusterColumn(gsv, did.get(), 2, kFwCaseField), kFwConstantColumn);
  EXPECT_EQ(state_with({{2, 0}}), kFwConstantColumn);  // never built
  EXPECT_EQ(state_with({{0, 0xFFFFFF}}), kNoField);    // -1 in three bytes
  EXPECT_EQ(state_with({{0, 0}, {1, 1}, {2, 2}}), column);
}

TEST_F(WordsTest, AStampThatTheHeaderLacksReadsAsZero) {
  create({"ant"});
  // Starts at 1 so that a getter that leaves the output untouched is noticed.
  std::uint32_t stamp = 1;
  ASSERT_EQ(FwDocCountSet(gsv, did.get(), 7), kOk);
  EXPECT_EQ(FwDddStampGet(gsv, did.get(), &stamp), kOk);
  EXPECT_EQ(stamp, 0U);
  // The top bit is set, so the value must survive as unsigned. The other stamp and the document
  // count must not change with it.
  ASSERT_EQ(FwDddStampSet(gsv, did.get(), 0x89ABCDEF), kOk);
  EXPECT_EQ(FwDddStampGet(gsv, did.get(), &stamp), kOk);
  EXPECT_EQ(stamp, 0x89ABCDEFU);
  stamp = 1;
  EXPECT_EQ(FwDidStampGet(gsv, did.get(), &stamp), kOk);
  EXPECT_EQ(stamp, 0U);
  std::uint16_t documents = 0;
  EXPECT_EQ(FwDocCountGet(gsv, did.get(), &documents), kOk);
  EXPECT_EQ(documents, 7);
}

TEST_F(WordsTest, AWordStandsForAtMost9999Rows) {
  std::set<std::string> variants;
  // The bits choose which of the first 15 letters are capitals, and 15 bits allow 32768 patterns,
  // so no variant repeats. Values 0 to 9998 give 9999 variants of fifteen a's, and 9999 to 19998
  // give 10000 variants of sixteen b's, one more than the limit.
  for (unsigned bits = 0; bits < 19999; ++bits) {
    std::string word(bits < 9999 ? 15 : 16, bits < 9999 ? 'a' : 'b');
    for (std::size_t i = 0; i < 15; ++i) {
      if ((bits >> i & 1) != 0) word[i] = ToUpper(gsv, word[i]);
    }
    variants.insert(word);
  }
  create(variants);
  write_cluster(kFwCaseField, Operator::kWord);
  EXPECT_EQ(expand(std::string(15, 'a'), Operator::kWord).size(), 9999U);
  EXPECT_EQ(expand("a*", Operator::kWildcard).size(), 9999U);
  EXPECT_THAT(expand(std::string(16, 'b'), Operator::kWord), ElementsAre(-1));
  EXPECT_THAT(expand("b*", Operator::kWildcard), ElementsAre(-1));
  EXPECT_THAT(state.codes(), ElementsAre(msg::kExpansionTooManyWords, msg::kWildcardTooManyWords));
}

TEST_F(WordsTest, APatternWhoseWordsCannotBeReadSaysSoOnce) {
  create({"apple", "apply"});
  FwRowList* list = nullptr;
  constexpr FieldId kAbsent = 999;
  // Called directly because expand passes kNoField and hides the list pointer. The field does not
  // exist, so reading the words for the prefix "app" fails.
  EXPECT_LT(DylWordGroup(gsv, did.get(), kAbsent, "app*", nullptr, &list, Operator::kWildcard), 0);
  EXPECT_EQ(list, nullptr);
  const std::vector<MessageCode> codes = state.codes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), msg::kPrefixRangeInvalid);
  // The specific message stands alone at the end, without a general expansion failure added to it.
  EXPECT_THAT(codes, ::testing::Not(::testing::Contains(msg::kWordExpansionFailed)));
}

TEST_F(WordsTest, AnEmptyIndexHasNoWords) {
  create({});
  for (const Operator op : {Operator::kWord, Operator::kStem, Operator::kSoundex, Operator::kWildcard}) {
    // Empty also means success here, because a failure would come back as {-1}.
    EXPECT_THAT(expand("a*", op), IsEmpty());
  }
  EXPECT_THAT(state.codes(), IsEmpty());
}

}  // namespace
}  // namespace zum::test
