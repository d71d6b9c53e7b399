#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "engine/doclist/access.h"
#include "engine/partition/word_keep.h"
#include "engine/postings/codec.h"
#include "engine/sorting/hit_sort.h"
#include "evaluation_fixture.h"
#include "messages/partitions.h"
#include "messages/programs.h"
#include "messages/word_index.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/streams/file_stream.h"
#include "support/faults.h"
#include "text/documents/pipeline.h"
#include "topic/programs/program.h"

namespace zum::test {
namespace {

/// The row of `text` in a word index, or the count of its rows where it holds no such word.
RecNo RowOfWord(GlobalState* gsv, QdbHandle* did, std::string_view text) {
  RecNo row = 0;
  for (std::array<char, 64> word{}; QDBN_get_text(gsv, did, "FWWORD", row, word.data(), word.size()) == kOk; ++row) {
    if (std::string_view(word.data()) == text) break;
  }
  return row;
}

/// The answer of a search that ran and found nothing in any of the partition's documents; a search that failed gives
/// no answer at all, and does not match.
auto NoHitsAmong(std::size_t documents) { return ::testing::AllOf(::testing::SizeIs(documents), ::testing::Each(0)); }

using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

class EvaluationTest : public EvaluationFixture {
 protected:
  void index_pets() { index({"black cat", "black dog", "white cat", "white dog"}); }

  Scores values_of(const TField* stored) {
    Scores values;
    for (DocId document = 0; document < partition->document_count; ++document) {
      values.push_back(TDIM_get(stored->values, partition->base + document));
    }
    return values;
  }

  /// Builds a partition of the documents, lets `edit` change the stored list of the word `text`, and opens the
  /// partition, its messages so far cleared.
  void open_with_list(const std::vector<TestDocument>& documents, std::string_view text,
                      const std::function<void(std::vector<std::uint8_t>*)>& edit) {
    const std::string path = PartitionBuilder(state, dir.path(), {}).build(documents);
    {
      ScopedQdb did(gsv);
      ASSERT_EQ(did.open((path + "." + kDidExtension).c_str(), QdbOpenFlag::kUpdate), kOk) << state.text();
      const RecNo row = RowOfWord(gsv, did.get(), text);
      const std::int32_t size = QDBN_size(gsv, did.get(), "FWDATA", row);
      std::vector<std::uint8_t> list(static_cast<std::size_t>(size));
      ASSERT_EQ(QDBN_read(gsv, did.get(), "FWDATA", row, list.data(), size), kOk) << state.text();
      edit(&list);
      if (HasFatalFailure()) return;
      ASSERT_EQ(QDBN_write(gsv, did.get(), "FWDATA", row, list.data(), static_cast<std::int32_t>(list.size())), kOk)
          << state.text();
      ASSERT_EQ(did.close(), kOk);
    }
    ASSERT_EQ(PrtNew(gsv, &partition, {.path = path.c_str(), .need = PrtNeed::kEverything}), kOk) << state.text();
    state.clear_messages();
  }

  /// Runs the searches twice, then again once the partition has closed, and asks that each run gives the first's
  /// answers and that what the partition keeps (`kept_bytes`) grows with the first run alone and goes with the close.
  /// Returns the first run's answers.
  std::vector<Scores> KeptUntilClose(const std::function<std::vector<Scores>()>& searches,
                                     std::size_t (*kept_bytes)(const GlobalState*)) {
    const std::vector<Scores> first = searches();
    const std::size_t kept = kept_bytes(gsv);
    EXPECT_GT(kept, 0U);
    EXPECT_EQ(searches(), first);
    EXPECT_EQ(kept_bytes(gsv), kept);
    // A word index opened anew is read anew.
    EXPECT_EQ(PrtClose(gsv, partition), kOk);
    EXPECT_EQ(kept_bytes(gsv), 0U);
    EXPECT_EQ(searches(), first);
    EXPECT_EQ(kept_bytes(gsv), kept);
    return first;
  }
};

TEST_F(EvaluationTest, AStoredQueryKeepsItsAnswerForDocumentsThatTheFirstSearchCouldNotSee) {
  index_pets();
  define("$black", {.tree = word("black")});
  define("$operand", {.tree = parse("cat or zebra")});
  define("$query", {.tree = parse("cat or zebra"), .width = VectorKind::kScore});
  const TopicId is_cat = field("$operand", Operator::kGreater, "0");

  EXPECT_THAT(search(is_cat, "$black"), ElementsAre(100, 0, 0, 0));
  EXPECT_THAT(search(is_cat), ElementsAre(100, 0, 100, 0));
  EXPECT_THAT(search({.restriction = {"$black"}, .query = {"$query"}}), ElementsAre(100, 0, 0, 0));
  EXPECT_THAT(search({.query = {"$query"}}), ElementsAre(100, 0, 100, 0));
}

TEST_F(EvaluationTest, AWordsDocumentsServeTheNextSearchesOfThePartitionUntilItCloses) {
  index({"black cat", "Black dog black", "white cat", "white dog cats"});
  const auto searches = [&] {
    return std::vector{search(word("black")), search(parse("black and cat")), search(parse("cat or dog")),
                       search(parse("absent or white")), search(word("cat*", Operator::kWildcard))};
  };
  const std::vector<Scores> first = KeptUntilClose(searches, PrtKeptWordBytes);
  EXPECT_THAT(first[1], ElementsAre(100, 0, 0, 0));
  EXPECT_THAT(first[4], ElementsAre(100, 0, 100, 100));
  EXPECT_EQ(PrtSetFree(gsv), kOk);
  EXPECT_EQ(PrtKeptWordBytes(gsv), 0U);
  EXPECT_EQ(PrtSetLoad(gsv, {}), kOk);
}

// The lists that a phrase reads, of a word alone or of its forms in several cases, are kept with the partition, so that
// later searches copy them; what they find is what a first read finds, and a partition opened anew reads them anew.
TEST_F(EvaluationTest, APhrasesListsServeTheNextSearchesOfThePartitionUntilItCloses) {
  index({"black cat", "Black cat black", "white cat", "black dog", "cat Black"});
  const auto searches = [&] {
    return std::vector{search(node(Operator::kPhrase, {word("black"), word("cat")})),
                       search(node({Operator::kPhrase, Modifier::kMany}, {word("cat"), word("black")})),
                       search(node(Operator::kPhrase, {word("white"), word("dog")}))};
  };
  const std::vector<Scores> first = KeptUntilClose(searches, PrtKeptListBytes);
  EXPECT_THAT(first[0], ElementsAre(100, 100, 0, 0, 0));
  EXPECT_THAT(first[2], NoHitsAmong(5));
}

// A damaged list is never kept: every phrase that reads it tells so and leaves the partition out.
TEST_F(EvaluationTest, APhraseTellsADamagedListEachTimeItIsRead) {
  // Without its end, the list runs out in its last document.
  open_with_list({"rare common", "common", "common rare"}, "common",
                 [](std::vector<std::uint8_t>* list) { list->resize(list->size() - 3); });
  ASSERT_FALSE(HasFatalFailure());
  for (int round = 0; round < 2; ++round) {
    EXPECT_THAT(search(node(Operator::kPhrase, {word("rare"), word("common")})), NoHitsAmong(3));
    const std::vector<StatusCode> codes = state.take_codes();
    EXPECT_THAT(codes, Contains(msg::kPostingsDamaged)) << round;
    EXPECT_THAT(codes, Contains(msg::kPartitionLeftOut)) << round;
  }
}

// The list of a word that kept no document, as a list that grew too long is left, is sound and holds none: it is kept
// as such, and a later phrase that reads it from the partition finds and tells what the first found and told.
TEST_F(EvaluationTest, APhraseReadsAKeptListOfNoDocumentAsTheFirstRead) {
  open_with_list({"rare common", "common", "common rare"}, "common",
                 [](std::vector<std::uint8_t>* list) { list->assign(FwPsw.empty_list_size, 0xFF); });
  ASSERT_FALSE(HasFatalFailure());
  const TopicId phrase = node(Operator::kPhrase, {word("rare"), word("common")});
  EXPECT_THAT(search(phrase), NoHitsAmong(3));
  const std::vector<StatusCode> first = state.take_codes();
  EXPECT_GT(PrtKeptListBytes(gsv), 0U);
  EXPECT_THAT(search(phrase), NoHitsAmong(3));
  EXPECT_EQ(state.take_codes(), first);
}

// A topic index is built on a partition of its own, which is none of the instance's and is let go without closing, so
// a build keeps nothing of what it reads, also where a topic asks a stored query, which is evaluated as a search, for
// its answer.
TEST_F(EvaluationTest, ABuildOfTopicsKeepsNothingOfWhatItReads) {
  index({"black cat", "black dog", "white cat"});
  define("$phrase", {.tree = node(Operator::kPhrase, {word("black"), word("cat")})});
  define("$word", {.tree = word("white")});
  for (const char* name : {"$phrase", "$word"}) {
    EvalProgram* program = nullptr;
    ASSERT_EQ(EvprogNew(gsv, &program, field(name, Operator::kGreater, "0")), kOk) << state.text();
    RetPart* part = nullptr;
    ASSERT_EQ(RetPartNew(gsv, &part, nullptr, partition), kOk) << state.text();
    std::vector<std::uint8_t> bits(part->bitmap_bytes());
    EXPECT_EQ(EvPartNode(gsv, *program,
                         {.part = part, .output = bits, .store_mode = StoreMode::kBuild, .kind = ScoreKind::kHitBit}),
              kOk)
        << state.text();
    EXPECT_NE(bits[0], 0) << name;
    EXPECT_EQ(RetPartFree(gsv, part), kOk);
    EvprogFree(gsv, program);
  }
  EXPECT_EQ(PrtKeptListBytes(gsv), 0U);
  EXPECT_EQ(PrtKeptWordBytes(gsv), 0U);
}

// An "and" reads its rarer word first, and then the other only up to the last document that the first found. That read
// is not the word's in full, so the partition does not keep it for a later search.
TEST_F(EvaluationTest, AnAndReadsItsCommonWordOnlyUpToTheLastDocumentThatItsRareWordFound) {
  std::vector<TestDocument> documents = {"dog", "rare common", "common", "rare common"};
  for (int i = 0; i < 40; ++i) {
    documents.push_back(i % 2 == 0 ? "common" : "other");
  }
  index(documents);
  Scores both(documents.size(), 0);
  both[1] = both[3] = 100;
  const TopicId rare_and_common = node(Operator::kAnd, {word("rare"), word("common")});
  EXPECT_EQ(search(rare_and_common), both);
  const std::size_t narrowed = PrtKeptWordBytes(gsv);
  EXPECT_GT(narrowed, 0U);

  ASSERT_EQ(PrtClose(gsv, partition), kOk);
  EXPECT_EQ(search(word("rare")), both);
  EXPECT_EQ(PrtKeptWordBytes(gsv), narrowed);
  const Scores common = search(word("common"));
  ASSERT_EQ(common.size(), documents.size());
  EXPECT_EQ(std::count(common.begin(), common.end(), 100), 23);
  EXPECT_EQ(common.back(), 0);
  EXPECT_EQ(common[common.size() - 2], 100);
  EXPECT_GT(PrtKeptWordBytes(gsv), narrowed);
  EXPECT_EQ(search(rare_and_common), both);
}

// Damage past the last candidate leaves the partition out as it does where the whole list is read.
TEST_F(EvaluationTest, AnAndWhoseCommonWordIsDamagedPastTheLastCandidateLeavesThePartitionOut) {
  std::vector<TestDocument> documents = {"rare common", "common"};
  for (int i = 0; i < 40; ++i) {
    documents.push_back("common");
  }
  open_with_list(documents, "common", [](std::vector<std::uint8_t>* list) {
    ASSERT_GT(list->size(), 8U);
    // Without its end, the list runs out in its last document.
    list->resize(list->size() - 3);
  });
  ASSERT_FALSE(HasFatalFailure());
  const TopicId rare_and_common = node(Operator::kAnd, {word("rare"), word("common")});
  EXPECT_THAT(search(rare_and_common), NoHitsAmong(documents.size()));
  const std::vector<StatusCode> codes = state.take_codes();
  EXPECT_THAT(codes, Contains(msg::kPostingsDamaged));
  EXPECT_THAT(codes, Contains(msg::kPartitionLeftOut));
}

TEST_F(EvaluationTest, ASearchsOwnScoresServeToRefineIt) {
  index_pets();
  define("$black", {.tree = word("black")});
  define("$first", {.tree = word("cat"), .width = VectorKind::kScore});
  const RetPartRequest refinement = {.restriction = {.name = "$first", .cache_only = true}};

  EXPECT_THAT(search(refinement), ElementsAre(0, 0, 0, 0));
  search({.restriction = {"$black"}, .query = {.name = "$first", .owned = true}});
  EXPECT_THAT(search(refinement), ElementsAre(100, 0, 0, 0));
}

TEST_F(EvaluationTest, AnOperandsAndDoesNotNarrowItsSiblings) {
  index_pets();
  define("$all", {.tree = parse("cat or dog")});
  define("$both", {.kind = TFieldKind::kComputed, .tree = parse("black and cat")});
  EXPECT_THAT(search(node(Operator::kOr, {field("$both", Operator::kEqual, "1"), parse("white dog")}), "$all"),
              ElementsAre(100, 0, 0, 100));
}

TEST_F(EvaluationTest, TFieldsCompareByTheirWidth) {
  index_pets();
  define("$none", {.tree = word("zebra")});
  const TField* marks = define("$marks", {.kind = TFieldKind::kPresence});
  const TField* bytes = define("$bytes", {.width = VectorKind::kScore});
  ASSERT_EQ(TDIM_set_range(gsv, marks->values, partition->base + 1, 2, 1), kOk);
  ASSERT_EQ(TDIM_set(gsv, bytes->values, partition->base + 3, 200), kOk);

  EXPECT_THAT(search(field("$marks", Operator::kEqual, "0")), ElementsAre(100, 0, 0, 100));
  EXPECT_THAT(search(field("$marks", Operator::kLess, "2")), ElementsAre(100, 100, 100, 100));
  EXPECT_THAT(search(field("$bytes", Operator::kGreater, "150")), ElementsAre(0, 0, 0, 100));
  EXPECT_THAT(search({.query = {"$bytes"}}), ElementsAre(0, 0, 0, 100));
  const TopicId unmarked_cat = node(Operator::kAnd, {field("$none", Operator::kEqual, "0"), word("cat")});
  for (const char* when : {"evaluated", "kept"}) {
    EXPECT_THAT(search(unmarked_cat), ElementsAre(100, 0, 100, 0)) << when;
  }
}

TEST_F(EvaluationTest, APartOfAPartitionIsSearchedAndKeptAlone) {
  index(std::vector<TestDocument>(12, "cat"));
  const Scores middle = {0, 0, 0, 100, 100, 100, 100, 100, 100, 100, 0, 0};
  const TField* scores = define("$scores", {.tree = word("cat"), .width = VectorKind::kScore});
  const TField* bits = define("$bits", {.tree = word("cat"), .partial_cache = true});

  EXPECT_EQ(search({}, 3, 7), middle);
  EXPECT_EQ(search({.restriction = {"$bits"}, .query = {"$scores"}}, 3, 7), middle);
  EXPECT_EQ(values_of(scores), middle);
  EXPECT_THAT(values_of(bits), ElementsAre(0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0));

  // Complete values answer for a part only where the field allows that.
  ASSERT_EQ(TDIM_set_range(gsv, scores->values, partition->base, 12, 5), kOk);
  ASSERT_EQ(TDIM_set_range(gsv, bits->values, partition->base, 12, 1), kOk);
  EXPECT_EQ(search({.restriction = {"$bits"}, .query = {"$scores"}}, 3, 7), middle);
}

TEST_F(EvaluationTest, AGroupThatIsKnownToBeEmptySparesTheOtherOperands) {
  index_pets();
  define("$loop", {.tree = field("$loop", Operator::kGreater, "0")});
  const TopicId endless = field("$loop", Operator::kGreater, "0");

  EXPECT_THAT(search(node(Operator::kAnd, {endless, field("NOSUCH", Operator::kEqual, "1")})), ElementsAre(0, 0, 0, 0));
  EXPECT_THAT(search(node(Operator::kAnd, {endless, word("zebra")})), ElementsAre(0, 0, 0, 0));
  EXPECT_THAT(search(node(Operator::kAnd, {endless, word("cat")})), IsEmpty());
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kStoredQueryEndless));
}

TEST_F(EvaluationTest, AnOperatorGivesBitsAndAFieldTestScoresWhenAsked) {
  index_pets();
  const RetPartRequest request;
  RetPart* part = nullptr;
  ASSERT_EQ(RetPartNew(gsv, &part, &request, partition), kOk);
  std::vector<std::uint8_t> bits(1);
  std::vector<std::uint8_t> scores(4);
  const EvalProgram* either = define("", {.tree = parse("cat, black")})->program;
  const EvalProgram* visible = define("", {.tree = field("_SECURITY", Operator::kSecurity, "0")})->program;
  EXPECT_EQ(EvPartNode(gsv, *either, {.part = part, .output = bits}), kOk);
  EXPECT_EQ(EvPartNode(gsv, *visible, {.part = part, .output = scores, .kind = ScoreKind::kScoreByte}), kOk);
  EXPECT_THAT(bits, ElementsAre(0b0111));
  EXPECT_THAT(scores, ElementsAre(100, 100, 100, 100));
  RetPartFree(gsv, part);
}

TEST_F(EvaluationTest, MoreOccurrencesThanSixteenBitsHoldScoreInFull) {
  std::string text;
  for (int pair = 0; pair < 32768; ++pair) {
    text += "a b ";
  }
  index({text}, {.format = PositionFormat::kWordCount});
  EXPECT_THAT(search(node({Operator::kPhrase, Modifier::kMany}, {word("a"), word("b")})), ElementsAre(100));
}

class PhraseCounting : public EvaluationTest, public ::testing::WithParamInterface<PositionFormat> {};

// "a a a" holds one match of the phrase "a a" and "a a a a" two; a word that the others lack ends a phrase.
TEST_P(PhraseCounting, CountsMatchesThatDoNotOverlap) {
  // Long enough that the count shows in the score.
  std::string filler;
  for (int i = 0; i < 400; ++i) {
    filler += " x";
  }
  index({"a a a x" + filler, "a a x x" + filler, "a a a a" + filler, "x a x a" + filler, "a a b a" + filler},
        {.format = GetParam()});
  const auto scores = search(node({Operator::kPhrase, Modifier::kMany}, {word("a"), word("a")}));
  ASSERT_THAT(scores, SizeIs(5));
  EXPECT_EQ(scores[0], scores[1]);
  EXPECT_GT(scores[2], scores[0]);
  EXPECT_EQ(scores[3], 0);
  EXPECT_THAT(search(node(Operator::kPhrase, {word("a"), word("a"), word("b")})), ElementsAre(0, 0, 0, 0, 100));
}

// A phrase of one word said again and again matches where as many of it stand one after another, the first such run
// or a later one, and nowhere that a run is shorter or broken.
TEST_P(PhraseCounting, FindsAWordRepeatedWhereItsRunIsLongEnough) {
  index({"a a x", "a x a", "x a a a", "a x a a b a a a", "b a b", "a b a a"}, {.format = GetParam()});
  EXPECT_THAT(search(node(Operator::kPhrase, {word("a"), word("a")})), ElementsAre(100, 0, 100, 100, 0, 100));
  EXPECT_THAT(search(node(Operator::kPhrase, {word("a"), word("a"), word("a")})), ElementsAre(0, 0, 100, 100, 0, 0));
  EXPECT_THAT(search(node(Operator::kPhrase, {word("a"), word("a"), word("a"), word("a")})),
              ElementsAre(0, 0, 0, 0, 0, 0));
}

/// Gives each document the words of its script; a word written "=word" shares the position of the word before it.
struct SharedPositionStream : Dstr {
  static StatusCode New(GlobalState* /*gsv*/, void* scripts, Dstr** out) {
    auto* stream = new SharedPositionStream();
    stream->scripts = static_cast<const std::vector<std::vector<std::string>>*>(scripts);
    stream->open = [](GlobalState*, Dstr* self, const DstrDocRef* document) {
      auto* me = static_cast<SharedPositionStream*>(self);
      me->words = &me->scripts->at(static_cast<std::size_t>(document->key));
      me->next_word = 0;
      return kOk;
    };
    stream->next = [](GlobalState*, Dstr* self) -> int {
      auto* me = static_cast<SharedPositionStream*>(self);
      if (me->next_word == me->words->size()) return kEnd;
      const std::string& word = (*me->words)[me->next_word++];
      const bool shared = word.starts_with('=');
      me->record.word = {.text = word.c_str() + (shared ? 1 : 0), .same_position = shared};
      me->value = &me->record;
      return kTokenWordRecord;
    };
    stream->free = [](GlobalState*, Dstr* self) {
      delete static_cast<SharedPositionStream*>(self);
      return kOk;
    };
    *out = stream;
    return kOk;
  }

  const std::vector<std::vector<std::string>>* scripts = nullptr;
  const std::vector<std::string>* words = nullptr;
  std::size_t next_word = 0;
  DstrTokenValue record{};
};

// A position that a repeated word holds twice neither breaks the run of its phrase nor lengthens it: the first match
// is found where every position is, as where the matches are counted. The cases follow a document of no match, for the
// positions are read straight only once the words' lists are loaded.
TEST_P(PhraseCounting, FindsARepeatedWordWhoseRunHoldsAPositionTwice) {
  const std::vector<std::vector<std::string>> scripts = {
      {"a", "x", "a"}, {"a", "a", "=a", "a"}, {"a", "=a", "a"}, {"a", "=a", "x", "a"}, {"x", "a", "=a", "=a"}};
  ASSERT_EQ(LexpipeSetStreamHook(gsv, SharedPositionStream::New, const_cast<void*>(static_cast<const void*>(&scripts))),
            kOk);
  index(std::vector<TestDocument>(scripts.size(), ""), {.format = GetParam()});
  ASSERT_EQ(LexpipeSetStreamHook(gsv, nullptr, nullptr), kOk);
  const auto matched = [](const Scores& scores) {
    std::vector<int> found;
    for (const int score : scores)
      found.push_back(score > 0 ? 1 : 0);
    return found;
  };
  for (const TopicOp phrase : {TopicOp(Operator::kPhrase), TopicOp(Operator::kPhrase, Modifier::kMany)}) {
    EXPECT_THAT(matched(search(node(phrase, {word("a"), word("a"), word("a")}))), ElementsAre(0, 1, 0, 0, 0));
    EXPECT_THAT(matched(search(node(phrase, {word("a"), word("a")}))), ElementsAre(0, 1, 1, 0, 0));
  }
}

INSTANTIATE_TEST_SUITE_P(, PhraseCounting,
                         ::testing::Values(PositionFormat::kParagraphSentenceWord, PositionFormat::kWordCount),
                         [](const auto& run) {
                           return run.param == PositionFormat::kWordCount ? "WordCounts" : "Positions";
                         });

class PhraseOfCaseVariants : public EvaluationTest, public ::testing::WithParamInterface<PositionFormat> {};

// A word that differs in case stands for several rows; the phrase is found in whichever of them follows, from either
// side, whether the word occurs less or more than its neighbour.
TEST_P(PhraseOfCaseVariants, FindsThePhraseInAnyRowOfAWord) {
  index({"Cat ran cat sat", "Cat ran cat sat sat sat", "sat Cat sat cat", "the Cat sat", "CAT sat Cat ran cat the",
         "cat ran Cat ran sat cat"},
        {.format = GetParam()});
  EXPECT_THAT(search(node(Operator::kPhrase, {word("cat"), word("sat")})), ElementsAre(100, 100, 100, 100, 100, 0));
  EXPECT_THAT(search(node(Operator::kPhrase, {word("sat"), word("cat")})), ElementsAre(0, 0, 100, 0, 100, 100));
  EXPECT_THAT(search(node(Operator::kPhrase, {word("the"), word("cat"), word("sat")})),
              ElementsAre(0, 0, 0, 100, 0, 0));
}

// More rows than are looked at one by one are merged, and the phrase found in whichever of them follows.
TEST_P(PhraseOfCaseVariants, FindsThePhraseAmongManyRows) {
  const std::string spellings = "Catty CATTY cAtty caTty catTy cattY CAtty CaTty";
  index({spellings + " catty sat", "sat " + spellings + " catty", spellings + " sat catty"}, {.format = GetParam()});
  EXPECT_THAT(search(node(Operator::kPhrase, {word("catty"), word("sat")})), ElementsAre(100, 0, 100));
  EXPECT_THAT(search(node(Operator::kPhrase, {word("sat"), word("catty")})), ElementsAre(0, 100, 100));
}

// Counted, the matches in all of a word's rows add up as if it were written one way.
TEST_P(PhraseOfCaseVariants, CountsThePhraseInEveryRowOfAWord) {
  std::string filler;
  for (int i = 0; i < 400; ++i) {
    filler += " x";
  }
  std::string cases;
  for (const char* spelling : {"cat", "Cat", "CAT", "cAt", "caT", "CAt", "cAT", "CaT"}) {
    cases += std::string(" ") + spelling + " sat";
  }
  index({"cat sat cat sat cat sat" + filler, "Cat sat cat sat CAT sat" + filler, "Cat sat x cat x sat" + filler,
         "cat sat x x x x" + filler, cases + filler},
        {.format = GetParam()});
  const auto scores = search(node({Operator::kPhrase, Modifier::kMany}, {word("cat"), word("sat")}));
  ASSERT_THAT(scores, SizeIs(5));
  EXPECT_EQ(scores[0], scores[1]);
  EXPECT_EQ(scores[2], scores[3]);
  EXPECT_GT(scores[1], scores[2]);
  EXPECT_GT(scores[4], scores[1]);
}

INSTANTIATE_TEST_SUITE_P(, PhraseOfCaseVariants,
                         ::testing::Values(PositionFormat::kParagraphSentenceWord, PositionFormat::kWordCount),
                         [](const auto& run) {
                           return run.param == PositionFormat::kWordCount ? "WordCounts" : "Positions";
                         });

TEST_F(EvaluationTest, APatternThatMatchesTooMuchFailsAWordButNotItsAlternatives) {
  std::string text;
  for (int i = 0; i < 10000; ++i) {
    text += "w" + std::to_string(i) + " ";
  }
  index({text, "cat"});
  const TopicId broad = word("w*", Operator::kWildcard);
  EXPECT_THAT(search(broad), IsEmpty());
  EXPECT_THAT(state.take_codes(), Contains(msg::kWildcardTooManyWords));
  EXPECT_THAT(search(node(Operator::kAny, {broad, word("cat")})), ElementsAre(0, 100));
  EXPECT_THAT(state.take_codes(), Contains(msg::kWildcardTooManyWords));
}

TEST_F(EvaluationTest, AProximityWordWhoseListIsDamagedIsReportedAndTakenAsAbsent) {
  open_with_list({"black cat", "black dog", "cat"}, "cat",
                 [](std::vector<std::uint8_t>* list) { *list = {0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8}; });
  ASSERT_FALSE(HasFatalFailure());
  // The other words of the partition still count.
  EXPECT_THAT(search(parse("black cat or black dog")), ElementsAre(0, 100, 0));
  EXPECT_THAT(state.take_codes(), Contains(msg::kPostingsDamaged));
  EXPECT_THAT(search(parse("<any>(cat, dog)")), ElementsAre(0, 100, 0));
  EXPECT_THAT(state.take_codes(), Contains(msg::kPostingsDamaged));
}

// A phrase compares the positions that a list stores as they stand, and those of the word that proposes where it begins
// are seen to fall only where a list is damaged: that word is then a damaged list's, reported and absent.
TEST_F(EvaluationTest, APhraseWordWhosePositionsFallIsADamagedList) {
  // "cat" at word 1 of the first document, at words 5 and then 3 of the second, and at word 1 of the fourth.
  open_with_list({"black cat", "black black black cat", "black dog", "black cat"}, "cat",
                 [](std::vector<std::uint8_t>* list) {
                   *list = {0, 0, 0, 0, 1, 0xFF, 1, 0, 0, 0, 5, 0, 0, 3, 0xFF, 3, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF};
                 });
  ASSERT_FALSE(HasFatalFailure());
  // What was found before the damage came to light stays; nothing is found from there on.
  EXPECT_THAT(search(node(Operator::kPhrase, {word("black"), word("cat")})), ElementsAre(100, 0, 0, 0));
  EXPECT_THAT(state.take_codes(), Contains(msg::kPostingsDamaged));
  // The partition's other words still count.
  EXPECT_THAT(search(node(Operator::kPhrase, {word("black"), word("dog")})), ElementsAre(0, 0, 100, 0));
  EXPECT_THAT(state.take_codes(), Not(Contains(msg::kPostingsDamaged)));
}

class PhraseDamagedFarOn : public EvaluationTest, public ::testing::WithParamInterface<bool> {};

// Damage met only once the phrase walks the documents that hold both words, past those matched before it, is told and
// ends the phrase as damage met at its start does, whether the damaged word is of one row or of several.
TEST_P(PhraseDamagedFarOn, IsADamagedListOnceMet) {
  const bool several_rows = GetParam();
  // "cat" at word 1 of the first, second (unless it is "Cat" there) and fifth documents, and at words 5 and then 3 of
  // the fourth.
  open_with_list(
      {"black cat", several_rows ? "black Cat" : "black cat", "black dog", "black black black cat", "black cat"}, "cat",
      [several_rows](std::vector<std::uint8_t>* list) {
        *list = {0, 0, 0, 0, 1, 0xFF};
        if (!several_rows) list->insert(list->end(), {1, 0, 0, 0, 1, 0xFF});
        list->insert(list->end(), {3, 0, 0, 0, 5, 0, 0, 3, 0xFF, 4, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF});
      });
  ASSERT_FALSE(HasFatalFailure());
  for (int round = 0; round < 2; ++round) {
    EXPECT_THAT(search(node(Operator::kPhrase, {word("black"), word("cat")})), ElementsAre(100, 100, 0, 0, 0)) << round;
    const std::vector<StatusCode> codes = state.take_codes();
    EXPECT_THAT(codes, Contains(msg::kPostingsDamaged)) << round;
    EXPECT_THAT(codes, Contains(msg::kPartitionLeftOut)) << round;
  }
  // Counted, the positions of a word of one row are read as they stand; those of several rows are merged in order.
  if (several_rows) return;
  EXPECT_THAT(search(node({Operator::kPhrase, Modifier::kMany}, {word("black"), word("cat")})),
              ElementsAre(Not(0), Not(0), 0, 0, 0));
  EXPECT_THAT(state.take_codes(), Contains(msg::kPostingsDamaged));
}

INSTANTIATE_TEST_SUITE_P(, PhraseDamagedFarOn, ::testing::Bool(),
                         [](const auto& run) { return run.param ? "OfSeveralRows" : "OfOneRow"; });

TEST_F(EvaluationTest, AWordWhereALongLineIsSplitIsFound) {
  const std::string almost_full(kMaxStreamLine - 3, ' ');
  index({almost_full + "straddler", almost_full + "red\nfox"});
  EXPECT_THAT(search(word("straddler")), ElementsAre(100, 0));
  EXPECT_THAT(search(parse("red fox")), ElementsAre(0, 100));
}

TEST_F(EvaluationTest, WithoutMemoryASearchFailsRatherThanLosingDocuments) {
  index_pets();
  const DlfdNewArgs visible = {.kind = TFieldKind::kComputed, .tree = field("_SECURITY", Operator::kSecurity, "0")};
  define("$visible", visible);
  define("$query", {.kind = TFieldKind::kComputed,
                    .tree = parse("(black cat or <many>dog) and <wildcard>*a*"),
                    .width = VectorKind::kScore});
  const RetPartRequest request = {.restriction = {"$visible"}, .query = {"$query"}};
  const Scores whole = search(request, 0, 3);
  ASSERT_THAT(whole, ElementsAre(100, 100, 0, 0));
  EXPECT_GT(FailEachAllocation(
                state, [&](const ScopedFault&) { EXPECT_THAT(search(request, 0, 3), AnyOf(whole, IsEmpty())); }),
            10);
}

TEST_F(EvaluationTest, ThePartitionsNameDecidesATestWithoutReadingAnything) {
  index_pets();
  define("$loop", {.tree = field("$loop", Operator::kGreater, "0")});
  const TopicId endless = field("$loop", Operator::kGreater, "0");
  const std::string name = partition->name;

  EXPECT_THAT(search(field("_PARTNAME", Operator::kEqual, name.c_str())), ElementsAre(100, 100, 100, 100));
  EXPECT_THAT(search(field("_PARTNAME", Operator::kEqual, "elsewhere")), ElementsAre(0, 0, 0, 0));
  // Ruled out, the test spares the operand that could never be evaluated.
  EXPECT_THAT(search(node(Operator::kAnd, {field("_PARTNAME", Operator::kEqual, "elsewhere"), endless})),
              ElementsAre(0, 0, 0, 0));
  EXPECT_THAT(search(node(Operator::kAnd, {field("_PARTNAME", Operator::kEqual, name.c_str()), word("cat")})),
              ElementsAre(100, 0, 100, 0));
  EXPECT_THAT(state.take_codes(), IsEmpty());
}

TEST_F(EvaluationTest, AKeysOwnComparisonsOrderAPartitionsHits) {
  index({{"cat", {{"NUMBER", "3"}, {"WORD", "bb"}}},
         {"cat", {{"NUMBER", "-1"}, {"WORD", "a"}}},
         {"dog", {{"NUMBER", "4"}, {"WORD", "ccc"}}},
         {"cat", {{"NUMBER", "6"}, {"WORD", "dd"}}}},
        {.fields = "fixwidth: NUMBER 4 signed-integer\nvarwidth: WORD dwo"});
  int calls = 0;
  const auto by_threes = [](std::int64_t a, std::int64_t b, void* counter) {
    ++*static_cast<int*>(counter);
    return static_cast<int>((a % 3 + 3) % 3 - (b % 3 + 3) % 3);
  };
  const auto backwards = [](const char* a, const char* b, void*) { return std::strcmp(b, a); };
  const auto sorted = [&](std::initializer_list<SortKey> keys) {
    const RetPartRequest request;
    RetPart* part = nullptr;
    SortProg* program = nullptr;
    std::vector<int> hits;
    EXPECT_EQ(RetPartNew(gsv, &part, &request, partition), kOk);
    EXPECT_EQ(RetPartSearch(gsv, part), kOk);
    EXPECT_EQ(SortProgNew(gsv, &program, std::span(keys.begin(), keys.size())), kOk);
    EXPECT_EQ(SortPartHits(gsv, *program, part), kOk);
    hits.assign(part->hits.begin(), part->hits.end());
    SortProgFree(gsv, program);
    RetPartFree(gsv, part);
    return hits;
  };

  EXPECT_THAT(sorted({{"NUMBER"}}), ElementsAre(1, 0, 2, 3));
  EXPECT_THAT(sorted({{"NUMBER"}, {"WORD"}}), ElementsAre(1, 0, 2, 3));
  EXPECT_THAT(sorted({{.name = "NUMBER", .compare_numbers = by_threes, .datum = &calls}, {"WORD"}}),
              ElementsAre(0, 3, 2, 1));
  EXPECT_GT(calls, 0);
  EXPECT_THAT(sorted({{.name = "NUMBER", .compare_numbers = by_threes, .datum = &calls},
                      {.name = "WORD", .compare_texts = backwards}}),
              ElementsAre(3, 0, 2, 1));
  EXPECT_THAT(sorted({{.name = "WORD", .flags = SortFlag::kDescending, .compare_texts = backwards}}),
              ElementsAre(1, 0, 2, 3));
}

TEST_F(EvaluationTest, ListingOnlyAFewOfEachScoreKeepsTheFirstOfEachScoreInFullOrder) {
  constexpr std::uint16_t kDocuments = 3000;
  std::uint32_t seed = 7;
  const auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 16; };
  const auto listed = [&](const RetPart& made, const SortProg& program, std::uint32_t kept) {
    RetPart part;
    part.document_count = made.document_count;
    part.candidate_count = made.candidate_count;
    part.scores = {gsv, gsv->root_heap};
    EXPECT_EQ(part.scores.resize(made.scores.size()), kOk);
    std::copy(made.scores.begin(), made.scores.end(), part.scores.begin());
    part.candidates = {gsv, gsv->root_heap};
    EXPECT_EQ(part.candidates.resize(made.candidates.size()), kOk);
    std::copy(made.candidates.begin(), made.candidates.end(), part.candidates.begin());
    EXPECT_EQ(SortPartHits(gsv, program, &part, kept), kOk);
    return std::pair(std::vector<std::uint16_t>(part.hits.begin(), part.hits.end()), part.hit_count);
  };

  for (const bool with_candidates : {false, true}) {
    RetPart made;
    made.document_count = made.candidate_count = kDocuments;
    made.scores = {gsv, gsv->root_heap};
    ASSERT_EQ(made.scores.resize(kDocuments), kOk);
    // Long stretches without hits, scores beyond the greatest, and a few scores that many documents share.
    for (std::uint16_t document = 0; document < kDocuments; ++document) {
      const std::uint32_t draw = next();
      made.scores[document] = document / 500 == 2 || draw % 3 == 0 ? 0 : draw % 7 == 0 ? 255 : draw % 5 * 20 + draw % 2;
    }
    if (with_candidates) {
      made.candidates = {gsv, gsv->root_heap};
      ASSERT_EQ(made.candidates.resize((kDocuments + 7) / 8), kOk);
      for (auto& bits : made.candidates)
        bits = static_cast<std::uint8_t>(next());
    }
    for (const SortFlags direction : {SortFlags(SortFlag::kDescending), SortFlags()}) {
      for (const TieOrder ties : {TieOrder::kDescending, TieOrder::kAscending}) {
        for (const Score minimum : {Score{0}, Score{40}}) {
          const SortKey key = {.flags = direction};
          SortProg* program = nullptr;
          ASSERT_EQ(SortProgNew(gsv, &program, std::span(&key, 1), minimum, ties), kOk);
          const auto [all, all_count] = listed(made, *program, 0);
          for (const std::uint32_t kept : {1U, 10U, 64U, 65U, 5000U}) {
            std::vector<std::uint16_t> expected;
            for (std::size_t i = 0; i < all.size(); ++i) {
              std::size_t first = i;
              while (first > 0 && made.scores[all[first - 1]] == made.scores[all[i]])
                --first;
              if (i - first < kept) expected.push_back(all[i]);
            }
            const auto [few, few_count] = listed(made, *program, kept);
            EXPECT_EQ(few, expected) << kept;
            EXPECT_EQ(few_count, all_count) << kept;
          }
          SortProgFree(gsv, program);
        }
      }
    }
  }
}

// Listing by score alone counts the hits of each score before it places them. Against a plain sort of the candidates:
// every size of partition, runs of eight that are whole or cut short at its end, candidates that are all, none or some
// of a run, minimum scores, both orders and both orders of ties.
TEST_F(EvaluationTest, ListingByScoreGivesEveryCandidateThatReachesTheMinimumInOrder) {
  std::mt19937 random(11);
  for (const std::uint16_t documents : {1, 7, 8, 9, 63, 64, 65, 130, 1001}) {
    for (const bool with_candidates : {false, true}) {
      RetPart part;
      part.document_count = part.candidate_count = documents;
      part.scores = {gsv, gsv->root_heap};
      ASSERT_EQ(part.scores.resize(documents), kOk);
      for (auto& score : part.scores)
        score = static_cast<Score>(random() % 4 == 0 ? 0 : random() % 8 == 0 ? 200 + random() % 56 : random() % 101);
      if (with_candidates) {
        part.candidates = {gsv, gsv->root_heap};
        ASSERT_EQ(part.candidates.resize((documents + 7) / 8), kOk);
        for (auto& bits : part.candidates) {
          const unsigned kind = random() % 3;
          bits = static_cast<std::uint8_t>(kind == 0 ? 0xFF : kind == 1 ? 0 : random());
        }
      }
      const auto is_candidate = [&](std::size_t document) {
        return part.candidates.empty() || (part.candidates[document / 8] >> (document % 8) & 1) != 0;
      };
      for (const SortFlags direction : {SortFlags(SortFlag::kDescending), SortFlags()}) {
        for (const TieOrder ties : {TieOrder::kDescending, TieOrder::kAscending}) {
          for (const Score minimum : {Score{0}, Score{1}, Score{40}, Score{100}}) {
            std::vector<std::uint16_t> expected;
            for (std::uint16_t document = 0; document < documents; ++document) {
              if (is_candidate(document) && part.scores[document] >= std::max<Score>(minimum, 1)) {
                expected.push_back(document);
              }
            }
            const auto rank = [&](std::uint16_t document) { return RankedScore(part.scores[document]); };
            std::stable_sort(expected.begin(), expected.end(), [&](std::uint16_t a, std::uint16_t b) {
              if (rank(a) != rank(b))
                return direction.has(SortFlag::kDescending) ? rank(a) > rank(b) : rank(a) < rank(b);
              return ties == TieOrder::kDescending ? a > b : a < b;
            });
            const SortKey key = {.flags = direction};
            SortProg* program = nullptr;
            ASSERT_EQ(SortProgNew(gsv, &program, std::span(&key, 1), minimum, ties), kOk);
            ASSERT_EQ(SortPartHits(gsv, *program, &part), kOk);
            EXPECT_EQ(std::vector<std::uint16_t>(part.hits.begin(), part.hits.end()), expected)
                << documents << (with_candidates ? " with candidates " : " ") << int{minimum};
            EXPECT_EQ(part.hit_count, expected.size()) << documents;
            SortProgFree(gsv, program);
          }
        }
      }
    }
  }
}

TEST_F(EvaluationTest, AFieldThatIsNotCachedIsReadAfreshAtEverySearch) {
  index({{"cat", {{"PRICE", "5"}}}, {"cat", {{"PRICE", "20"}}}},
        {.fields = "fixwidth: PRICE 4 unsigned-integer\n/minmax = yes\n/_nocache = yes"});
  const TopicId dear = node(Operator::kAnd, {field("PRICE", Operator::kGreater, "30"), word("cat")});
  EXPECT_THAT(search(dear), ElementsAre(0, 0));
  {
    TestState other;
    QdbHandle* writer = nullptr;
    ASSERT_EQ(QDB_open(other.gsv(), &writer, QDB_path(gsv, partition->ddd), QdbOpenFlag::kUpdate), kOk) << other.text();
    EXPECT_EQ(QDBN_set_int(other.gsv(), writer, "PRICE", 0, 50), kOk) << other.text();
    EXPECT_EQ(QDB_close(other.gsv(), writer), kOk);
  }
  // Neither what the table knew of the field nor its cached blocks hide the new value.
  EXPECT_THAT(search(dear), ElementsAre(100, 0));
  EXPECT_EQ(state.text(), "");
}

}  // namespace
}  // namespace zum::test
