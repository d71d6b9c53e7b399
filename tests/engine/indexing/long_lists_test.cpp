// Words that stand in every document of a full partition, with lists of several megabytes, keep every document and
// position through the build, in one pass or several, and through the merge of partitions.
#include <algorithm>
#include <numeric>
#include <string_view>

#include "core/base/bytes.h"
#include "engine/evaluation/evaluation_fixture.h"
#include "engine/merging/index_pack.h"
#include "engine/merging/partition_merge.h"
#include "engine/partition/partition.h"
#include "engine/postings/access.h"
#include "engine/postings/columns.h"
#include "engine/postings/cursor.h"
#include "messages/index_progress.h"
#include "messages/merging.h"
#include "messages/word_index.h"
#include "storage/database/database.h"
#include "storage/database/record_search.h"
#include "support/faults.h"
#include "text/documents/pipeline.h"

namespace zum::test {
namespace {

constexpr std::uint16_t kFullPartition = 65520;

/// Document d holds "of the" 30 + d % 7 times, in one sentence: lists of more than 2 MB in either format.
std::uint32_t PairsIn(std::uint32_t document) { return 30 + document % 7; }

/// Gives each document the tokens of `Tokens`: `Tokens::Count` of them for its number, which counts the documents of a
/// partition from `first`, and each the one of `Tokens::Next` for the number of those that follow it.
template <typename Tokens>
struct TokenStream : Dstr {
  static StatusCode New(GlobalState* /*gsv*/, void* first, Dstr** out) {
    auto* stream = new TokenStream();
    stream->first = static_cast<const std::uint32_t*>(first);
    stream->open = [](GlobalState*, Dstr* self, const DstrDocRef* document) {
      auto* me = static_cast<TokenStream*>(self);
      me->left = Tokens::Count(*me->first + static_cast<std::uint32_t>(document->key));
      return kOk;
    };
    stream->next = [](GlobalState*, Dstr* self) -> int {
      auto* me = static_cast<TokenStream*>(self);
      if (me->left == 0) return kEnd;
      return Tokens::Next(--me->left, me);
    };
    stream->free = [](GlobalState*, Dstr* self) {
      delete static_cast<TokenStream*>(self);
      return kOk;
    };
    *out = stream;
    return kOk;
  }

  const std::uint32_t* first = nullptr;
  std::uint32_t left = 0;
};

/// The pairs of each document.
struct Pairs {
  static std::uint32_t Count(std::uint32_t document) { return 2 * PairsIn(document); }
  static int Next(std::uint32_t left, Dstr* stream) {
    stream->value = left % 2 == 1 ? "of" : "the";
    return kTokenWord;
  }
};
using PairStream = TokenStream<Pairs>;

/// Merges the partitions into one at `target` in the test style, with what `args` says besides.
StatusCode MergeInto(GlobalState* gsv, const std::string& target, const std::vector<std::string>& sources,
                     PmrgArgs args = {}) {
  std::vector<const char*> names;
  for (const std::string& source : sources)
    names.push_back(source.c_str());
  args.target_path = target.c_str();
  args.style_base = PartitionBuilder::kStyleBase;
  args.sources = names;
  return PmrgRun(gsv, args);
}

class LongLists : public EvaluationFixture, public ::testing::WithParamInterface<PositionFormat> {
 protected:
  LongLists() { EXPECT_EQ(LexpipeSetStreamHook(gsv, PairStream::New, &first_), kOk); }
  ~LongLists() override {
    static_cast<void>(LexpipeSetStreamHook(gsv, nullptr, nullptr));
    PrtFree(gsv, std::exchange(partition, nullptr));
  }

  /// A partition of the documents from `first` on.
  std::string build(std::uint32_t first, std::uint16_t count, std::uint32_t occurrences_per_pass) {
    first_ = first;
    return builder_.build(std::vector<TestDocument>(count, ""), {.occurrences_per_pass = occurrences_per_pass});
  }

  /// Packed, as a collection's merge leaves its tables unless its policy says otherwise.
  std::string merge(const std::vector<std::string>& sources) {
    const std::string target = builder_.new_path();
    EXPECT_EQ(MergeInto(gsv, target, sources, {.pack_tables = true}), kOk) << state.text();
    EXPECT_TRUE(state.reported(msg::kPackingMergedTables));
    return target;
  }

  /// Where "of" and "the" stand in document d: the words of the pairs, from the first.
  std::uint32_t position(std::uint32_t word) const {
    return GetParam() == PositionFormat::kWordCount ? word + 1 : FwPackPosition(0, 0, static_cast<std::uint8_t>(word));
  }

  /// Reads the list of `word` and tells the first document whose occurrences are not those of its pairs.
  void expect_every_occurrence(const char* word, std::uint32_t first_word) {
    FwAccess access;
    ASSERT_EQ(FwOpen(gsv, &access, partition->did, partition, FwUse::kSearch), kOk);
    RecNo row = 0;
    ASSERT_EQ(
        QDB_find_value(gsv, partition->did, QDBN_field_id(gsv, partition->did, kFwWordField), word, nullptr, &row),
        kOk);
    FwCursor cursor;
    cursor.row = row;
    ASSERT_EQ(FwCursorOpen(gsv, access, &cursor, {}), kOk) << state.text();
    ASSERT_GT(cursor.list.size(), 0x200000U);
    ASSERT_EQ(cursor.entries.size(), kFullPartition);
    // Millions of occurrences are compared without an assertion each, which a build for the sanitizers feels.
    const auto as_written = [&](FwDocument document) {
      if (!FwSkipTo(&cursor, document)) return false;
      const auto occurrences = FwOccurrences(&cursor);
      std::uint32_t pair = 0;
      const auto in_place = [&](const FwOccurrence& occurrence) {
        return occurrence.position == position(first_word + 2 * pair++);
      };
      return occurrences.size() == PairsIn(document) && std::all_of(occurrences.begin(), occurrences.end(), in_place);
    };
    FwDocument document = 0;
    while (document < kFullPartition && as_written(document))
      ++document;
    EXPECT_EQ(document, kFullPartition) << "the first document with other occurrences of " << word;
  }

  void expect_whole(const std::string& path, bool passes_merged = false) {
    EXPECT_EQ(state.reported(msg::kMergingPasses), passes_merged);
    PrtFree(gsv, std::exchange(partition, nullptr));
    ASSERT_EQ(PrtNew(gsv, &partition, {.path = path.c_str(), .need = PrtNeed::kEverything}), kOk) << state.text();
    EXPECT_FALSE(state.reported(msg::kWordListTooLarge) || state.reported(msg::kMergedWordListTooLarge) ||
                 state.reported(msg::kWordStaysDropped))
        << state.text();
    expect_every_occurrence("of", 0);
    expect_every_occurrence("the", 1);
    const Scores scores = search(parse("\"of the\""));
    EXPECT_EQ(std::count_if(scores.begin(), scores.end(), [](int score) { return score > 0; }), kFullPartition);
    state.clear_messages();
  }

  std::uint32_t first_ = 0;
  PartitionBuilder builder_{state, dir.path(), {.format = GetParam(), .files = false}};
};

INSTANTIATE_TEST_SUITE_P(Formats, LongLists,
                         testing::Values(PositionFormat::kParagraphSentenceWord, PositionFormat::kWordCount),
                         [](const testing::TestParamInfo<PositionFormat>& format) {
                           return format.param == PositionFormat::kWordCount ? "WordCount" : "Positional";
                         });

TEST_P(LongLists, KeepEveryDocumentThroughBuildsAndMerges) {
  constexpr std::uint32_t kAll = kFullPartition * 2 * 36;
  {
    SCOPED_TRACE("one pass");
    expect_whole(build(0, kFullPartition, kAll));
  }
  {
    SCOPED_TRACE("several passes");
    expect_whole(build(0, kFullPartition, kAll / 4), true);
  }
  {
    SCOPED_TRACE("a merge");
    constexpr std::uint16_t kHalf = kFullPartition / 2;
    const std::string first = build(0, kHalf, kAll);
    const std::string second = build(kHalf, kHalf, kAll);
    expect_whole(merge({first, second}));
  }
}

/// Lists cut short at a small limit, in the build and in a merge: "of" stands three times in each document and "the"
/// once, so that only the list of "of" passes the limit. "cat" stands so often in the first document that its list
/// keeps none, as earlier builds left such words.
class CutLists : public EvaluationFixture, public ::testing::WithParamInterface<PositionFormat> {
 protected:
  static constexpr std::size_t kDocuments = 8;

  /// Even documents hold the phrase "of the"; odd ones have "the" first, and only Near finds them.
  static std::vector<TestDocument> Documents(std::size_t first, std::size_t count) {
    std::vector<TestDocument> documents;
    for (std::size_t document = first; document < first + count; ++document) {
      std::string text = document % 2 == 0 ? "of of of the." : "the of of of.";
      for (int i = 0; i < (document == 0 ? 30 : 1); ++i)
        text += " cat";
      documents.emplace_back(text + '.');
    }
    return documents;
  }

  /// Long enough for the list of "the", not for that of "of".
  std::int32_t limit() const { return GetParam() == PositionFormat::kWordCount ? 30 : 60; }
  /// The documents of "of" that fit: of 5 bytes each below 30 with word counts, of 12 and the end's 2 below 60 else.
  std::size_t kept() const { return GetParam() == PositionFormat::kWordCount ? 5 : 4; }

  void open(const std::string& path) {
    PrtFree(gsv, std::exchange(partition, nullptr));
    ASSERT_EQ(PrtNew(gsv, &partition, {.path = path.c_str(), .need = PrtNeed::kEverything}), kOk) << state.text();
  }

  /// The documents that "of" kept come first; phrase and Near find no other.
  void expect_hits_where_both_stand(const std::vector<std::size_t>& with_cat) {
    const auto found = [&](const char* query) {
      std::vector<std::size_t> documents;
      const Scores scores = search(parse(query));
      EXPECT_EQ(scores.size(), kDocuments) << query << ": " << state.text();
      for (std::size_t document = 0; document < scores.size(); ++document) {
        if (scores[document] > 0) documents.push_back(document);
      }
      return documents;
    };
    const std::vector<std::size_t> of = found("of");
    ASSERT_EQ(of.size(), kept());
    EXPECT_EQ(of.back(), kept() - 1);
    EXPECT_EQ(found("the").size(), kDocuments);
    std::vector<std::size_t> even;
    for (const std::size_t document : of) {
      if (document % 2 == 0) even.push_back(document);
    }
    EXPECT_EQ(found("\"of the\""), even);
    EXPECT_EQ(found("of <Near> the"), of);
    EXPECT_EQ(found("cat"), with_cat);
  }

  /// The row of the word as written, whatever its case forms.
  RecNo row_of(const char* word, QdbHandle* did = nullptr) {
    if (did == nullptr) did = partition->did;
    const FieldId words = QDBN_field_id(gsv, did, kFwWordField);
    std::array<char, kFwWordBytes> text{};
    for (RecNo row = 0; row < QDBF_count(gsv, did, words); ++row) {
      EXPECT_EQ(QDBF_get_text(gsv, did, words, row, text.data(), kFwWordBytes), kOk);
      if (std::string_view(text.data()) == word) return row;
    }
    ADD_FAILURE() << word << " is not indexed";
    return 0;
  }

  /// Whether the word's stored list has the mark of one that was cut short.
  bool stored_cut(const char* word, QdbHandle* did = nullptr) {
    if (did == nullptr) did = partition->did;
    FwAccess access;
    FwCursor cursor;
    EXPECT_EQ(FwOpen(gsv, &access, did, nullptr, FwUse::kSearch), kOk);
    cursor.row = row_of(word, did);
    EXPECT_EQ(FwCursorRead(gsv, access, &cursor, {}), kOk);
    const bool cut = FwIsCut(*access.codec, cursor.list.span());
    FwCursorRelease(&cursor);
    return cut;
  }

  /// Whether the partition's search for `query` tells that a word of it is missing from some of its documents, which
  /// makes the search's status `ZUM_RESULTS_INCOMPLETE`; and the warning that names the word.
  bool told_incomplete(const char* query) {
    const TField* scores = define("", {.tree = parse(query), .width = VectorKind::kScore});
    const RetPartRequest request = {.query = {.name = scores->name(), .owned = true}};
    RetPart* part = nullptr;
    state.clear_messages();
    EXPECT_EQ(RetPartNew(gsv, &part, &request, partition, 0, 0), kOk);
    EXPECT_EQ(RetPartSearch(gsv, part), kOk);
    const bool incomplete = part->words_incomplete;
    EXPECT_EQ(RetPartFree(gsv, part), kOk);
    DlfdRelease(gsv, scores->name());
    EXPECT_EQ(state.reported(msg::kWordListCutShort), incomplete) << query << ": " << state.text();
    state.clear_messages();
    return incomplete;
  }

  /// "of" was cut short, and the search of a word or a phrase that reads it says so.
  void expect_cut_told() {
    EXPECT_TRUE(stored_cut("of"));
    EXPECT_FALSE(stored_cut("the"));
    for (const char* query : {"of", "\"of the\"", "of <Near> the", "the <And> of"}) {
      EXPECT_TRUE(told_incomplete(query)) << query;
    }
    EXPECT_FALSE(told_incomplete("the"));
  }

  ~CutLists() override { PrtFree(gsv, std::exchange(partition, nullptr)); }

  PartitionBuilder builder_{state, dir.path(), {.format = GetParam()}};
};

INSTANTIATE_TEST_SUITE_P(Formats, CutLists,
                         testing::Values(PositionFormat::kParagraphSentenceWord, PositionFormat::kWordCount),
                         [](const testing::TestParamInfo<PositionFormat>& format) {
                           return format.param == PositionFormat::kWordCount ? "WordCount" : "Positional";
                         });

TEST_P(CutLists, GiveNoWrongHitAndAnEmptiedOneAddsNothing) {
  {
    SCOPED_TRACE("a build");
    open(builder_.build(Documents(0, kDocuments), {.list_size_limit = limit()}));
    EXPECT_TRUE(state.reported(msg::kWordListTooLarge)) << state.text();
    expect_hits_where_both_stand({});
    expect_cut_told();
  }
  {
    SCOPED_TRACE("a merge");
    // The first source is built at the limit too, which leaves "cat" out of it.
    const std::string first = builder_.build(Documents(0, kDocuments / 2), {.list_size_limit = limit()});
    const std::string second = builder_.build(Documents(kDocuments / 2, kDocuments / 2));
    state.clear_messages();
    const std::string target = builder_.new_path();
    ASSERT_EQ(MergeInto(gsv, target, {first, second}, {.list_size_limit = limit()}), kOk) << state.text();
    EXPECT_TRUE(state.reported(msg::kMergedWordListTooLarge) && state.reported(msg::kWordStaysDropped)) << state.text();
    open(target);
    expect_hits_where_both_stand({4, 5, 6, 7});
    expect_cut_told();
  }
  {
    SCOPED_TRACE("a merge without a limit");
    // The documents that the first source's list lost stay lost, and the merged list tells so.
    const std::string first = builder_.build(Documents(0, kDocuments), {.list_size_limit = limit()});
    const std::string second = builder_.build(Documents(kDocuments, kDocuments / 2));
    state.clear_messages();
    const std::string target = builder_.new_path();
    ASSERT_EQ(MergeInto(gsv, target, {first, second}), kOk) << state.text();
    EXPECT_FALSE(state.reported(msg::kMergedWordListTooLarge)) << state.text();
    open(target);
    expect_cut_told();
  }
  {
    SCOPED_TRACE("a squeeze");
    const std::string source = builder_.build(Documents(0, kDocuments), {.list_size_limit = limit()});
    ScopedQdb did(gsv);
    ASSERT_EQ(did.create((builder_.new_path() + ".did").c_str(), "../style/style.did"), kOk) << state.text();
    const std::uint8_t deleted[] = {0b10};
    ASSERT_EQ(PpckRun(gsv, {.source = source.c_str(), .target = did.get(), .deleted = deleted}), kOk) << state.text();
    EXPECT_TRUE(stored_cut("of", did.get()));
    EXPECT_FALSE(stored_cut("the", did.get()));
  }
}

/// Document d has 1 + d % 18 sentences of "Ox" and 39 times "ox": in a merged partition of 64000 such documents, the
/// list of "ox" passes the longest that a merge keeps, and the case forms of the word take more than that together.
struct OxTokens {
  static constexpr std::uint32_t kWordsInSentence = 40;

  static std::uint32_t Count(std::uint32_t document) { return (kWordsInSentence + 1) * (1 + document % 18); }
  static int Next(std::uint32_t left, Dstr* stream) {
    const std::uint32_t word = kWordsInSentence - left % (kWordsInSentence + 1);
    if (word == kWordsInSentence) return kTokenSentenceEnd;
    stream->value = word == 0 ? "Ox" : "ox";
    return kTokenWord;
  }
};
using OxStream = TokenStream<OxTokens>;

class CutAtTheBound : public CutLists {
 protected:
  CutAtTheBound() { EXPECT_EQ(LexpipeSetStreamHook(gsv, OxStream::New, &first_), kOk); }
  ~CutAtTheBound() override { static_cast<void>(LexpipeSetStreamHook(gsv, nullptr, nullptr)); }

  std::string build(std::uint32_t first, std::uint16_t count) {
    first_ = first;
    return unfiled_.build(std::vector<TestDocument>(count, ""));
  }

  /// The documents that hold a match.
  std::vector<std::size_t> found(const char* query) {
    std::vector<std::size_t> documents;
    const Scores scores = search(parse(query));
    for (std::size_t document = 0; document < scores.size(); ++document) {
      if (scores[document] > 0) documents.push_back(document);
    }
    return documents;
  }

  std::uint32_t first_ = 0;
  PartitionBuilder unfiled_{state, dir.path(), {.format = GetParam(), .files = false}};
};

INSTANTIATE_TEST_SUITE_P(Formats, CutAtTheBound, testing::Values(PositionFormat::kParagraphSentenceWord),
                         [](const testing::TestParamInfo<PositionFormat>&) { return "Positional"; });

// Some tens of millions of occurrences: only in the full loops.
TEST_P(CutAtTheBound, AWordAndItsPhrasesFindWhatItsListKeptAndSaySo) {
  if (!FullLoops()) GTEST_SKIP() << "ZUM_FULL_LOOPS=1 runs it";
  constexpr std::uint16_t kHalf = 32000;
  const std::string first = build(0, kHalf);
  const std::string second = build(kHalf, kHalf);
  state.clear_messages();
  const std::string target = unfiled_.new_path();
  ASSERT_EQ(MergeInto(gsv, target, {first, second}, {.pack_tables = true}), kOk) << state.text();
  EXPECT_TRUE(state.reported(msg::kMergedWordListTooLarge)) << state.text();
  open(target);
  ASSERT_TRUE(stored_cut("ox"));
  EXPECT_FALSE(stored_cut("Ox"));

  // The documents that the list of "ox" kept are the first ones.
  FwAccess access;
  ASSERT_EQ(FwOpen(gsv, &access, partition->did, partition, FwUse::kSearch), kOk);
  FwCursor cursor;
  cursor.row = row_of("ox");
  ASSERT_EQ(FwCursorOpen(gsv, access, &cursor, {}), kOk);
  const std::size_t kept = cursor.entries.size();
  ASSERT_GT(kept, 0U);
  ASSERT_LT(kept, 2U * kHalf);
  EXPECT_EQ(cursor.entries.back().document, kept - 1);
  FwCursorRelease(&cursor);
  std::vector<std::size_t> first_kept(kept);
  std::iota(first_kept.begin(), first_kept.end(), 0);

  // "Ox" stands in every document. Two words in a row are "ox" only in the documents that its list kept.
  EXPECT_EQ(found("ox").size(), 2U * kHalf);
  EXPECT_EQ(found("\"ox ox\""), first_kept);
  EXPECT_EQ(found("\"Ox ox\""), first_kept);
  for (const char* query : {"ox", "\"ox ox\"", "ox <Near> ox"}) {
    EXPECT_TRUE(told_incomplete(query)) << query;
  }
}

}  // namespace
}  // namespace zum::test
