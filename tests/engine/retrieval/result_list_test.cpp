/*
 * Tests the ranked list behind a retrieval against a model that sorts plain values in memory.
 * Partitions of random documents are added while a table keeps their values, a search fills the
 * list from the newest partition to the oldest, and what is visible must equal the model's order
 * cut to the cap. Document ids run from 1 in the order of adding, so document d has its row at
 * values[d - 1], and the field "$given" holds the scores. Further tests add hits by hand, delete
 * entries or write fields to pin down single rules of the list.
 */
#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <utility>

#include "engine/results/ranked_list.h"
#include "engine/retrieval/result_key.h"
#include "support/retrieval_fixture.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;

class ResultListTest : public RetrievalFixture {
 protected:
  struct Values {
    int score;
    int number;
    // Held as quarters because these turn into decimal text without rounding: -45 is written as
    // -11.250000. Comparing the integers therefore orders documents just as the REAL field does.
    int quarters;
    std::string word;
  };

  /// The scores are those of the TField "$given".
  void add_random(std::initializer_list<int> partition_sizes) {
    style.fields = "fixwidth: NUMBER 4 signed-integer\nfixwidth: REAL 8 float\nvarwidth: WORD dwo";
    ASSERT_EQ(DlfdNew(gsv, "$given", {.width = VectorKind::kScore}, &given), kOk);
    // The fixed seed gives the same documents in each run. The values are few, such as six scores
    // from 0 to 100 and seven numbers from -3 to 3, so ties are common and the later keys and the
    // tie order come into play.
    std::mt19937 random(7);
    const auto below = [&](int limit) { return static_cast<int>(random() % limit); };
    for (const int size : partition_sizes) {
      std::vector<TestDocument> documents;
      for (int i = 0; i < size; ++i) {
        const Values& row = values.emplace_back(
            Values{below(6) * 20, below(7) - 3, below(90) - 45, std::string(1 + below(2), "abc"[below(3)])});
        documents.push_back({"text",
                             {{"NUMBER", std::to_string(row.number)},
                              {"REAL", std::to_string(row.quarters / 4.0)},
                              {"WORD", row.word}}});
        // The row was appended just above, so the size of the table is the id of the document
        // being made.
        ASSERT_EQ(TDIM_set(gsv, given->values, values.size(), row.score), kOk);
      }
      add(documents);
    }
  }

  // Orders two documents by one key, ascending; the model turns the answer round for a descending
  // key. A field that the documents lack compares as equal, which leaves the decision to the next
  // key or to the tie order.
  std::strong_ordering compare(const std::string& field, DocId a, DocId b) const {
    const Values& x = values[a - 1];
    const Values& y = values[b - 1];
    if (field.empty() || field == "$given") return x.score <=> y.score;
    if (field == "NUMBER") return x.number <=> y.number;
    if (field == "REAL") return x.quarters <=> y.quarters;
    if (field == "WORD") return x.word <=> y.word;
    return field == "KEY" ? a <=> b : std::strong_ordering::equal;
  }

  DocIds model(const PretNewArgs& args) const {
    DocIds documents(values.size());
    std::iota(documents.begin(), documents.end(), 1);
    // A score of 0 means no hit, so it is dropped even where the minimum is 0.
    std::erase_if(documents, [&](DocId id) { return values[id - 1].score < std::max<int>(args.minimum_score, 1); });
    std::sort(documents.begin(), documents.end(), [&](DocId a, DocId b) {
      for (const SortKey& key : args.keys) {
        const auto order = compare(key.name, a, b);
        // The first key that tells the two apart decides: the lesser goes first, or the greater if
        // the key is descending.
        if (std::is_neq(order)) return std::is_lt(order) != key.flags.has(SortFlag::kDescending);
      }
      // Ids settle what the keys leave equal. For 3 and 5 with descending ties, a < b is true and
      // so differs from the false on the right, and 5 goes first. Without the test for a != b a
      // document would go before itself under descending ties, which std::sort does not allow.
      return (a < b) == (args.ties == TieOrder::kAscending) && a != b;
    });
    documents.resize(std::min<std::size_t>(documents.size(), args.cap));
    return documents;
  }

  // Looks up every seventh entry by its document id in two ways, as an ordinal within the results
  // and as a position in the list, and checks that both lead to the same place. The first entry
  // must compare as equal to itself and as earlier than the others.
  void expect_positions_agree(const DocIds& documents) {
    for (std::int32_t n = 0; n < std::ssize(documents); n += 7) {
      std::int32_t ordinal = -1;
      DlstEntry found = 0;
      EXPECT_EQ(DlstResultOrdinal(gsv, list, list->results->RootPos(), documents[n], &ordinal), kOk);
      EXPECT_EQ(DlstFind(gsv, list, documents[n], &found), kOk);
      EXPECT_EQ(ordinal, n);
      EXPECT_EQ(found, position(n));
      EXPECT_EQ(DlstResultCompare(gsv, list, position(0), found), n > 0 ? -1 : 0);
    }
  }

  static constexpr SortKey Down(const char* name) { return {.name = name, .flags = SortFlag::kDescending}; }

  // The plain score order, and one that needs a second key. Tests loop over both because the rules
  // they check must hold whichever way the list is kept.
  const std::vector<std::vector<SortKey>> both_kinds = {{Down("")}, {Down(""), {"NUMBER"}}};
  std::vector<Values> values;
  TField* given = nullptr;
};

TEST_F(ResultListTest, EveryOrderAndCapGivesTheTopOfAFullSort) {
  add_random({90, 7, 60});
  // No document has a field MISSING, so there the score alone decides, and the search still has to
  // leave no message behind.
  const std::vector<std::vector<SortKey>> orders = {{Down("")},
                                                    {{""}},
                                                    {{"NUMBER"}},
                                                    {Down("REAL")},
                                                    {{"REAL"}},
                                                    {Down("WORD")},
                                                    {{"KEY"}},
                                                    {{"MISSING"}, Down("")},
                                                    {{"$given"}},
                                                    {Down("NUMBER"), Down("")},
                                                    {{"WORD"}, Down(""), {"NUMBER"}}};
  for (const auto& keys : orders) {
    for (const TieOrder ties : {TieOrder::kDescending, TieOrder::kAscending}) {
      // Of the 157 documents a cap of 3 keeps very few, 40 is paired with a minimum score, and
      // 1000 is never reached.
      for (const std::int32_t cap : {3, 40, 1000}) {
        SCOPED_TRACE(testing::Message() << keys[0].name << keys.size() << " ties " << int(ties) << " cap " << cap);
        const Score minimum = cap == 40 ? 40 : 0;
        const PretNewArgs args = {
            .ties = ties, .minimum_score = minimum, .query_field = "$given", .keys = keys, .cap = cap};
        const DocIds found = search(args);
        ASSERT_EQ(found, model(args));
        expect_positions_agree(found);
      }
    }
  }
  EXPECT_EQ(state.text(), "");
}

/// A list of the plain score order is handed only the hits that it can keep, which a callback of one's own still gets
/// all of: what a caller can read must not tell the two apart.
TEST_F(ResultListTest, ACappedListIsHandedOnlyWhatItCanKeepYetCountsEveryHit) {
  add_random({90, 7, 60, 700});
  struct Seen {
    std::vector<std::array<std::int32_t, 4>> notices;
    std::int32_t hits_after_deletion = 0;
    DocIds kept;
    bool operator==(const Seen&) const = default;
  };
  // Runs one search and gathers what a caller can read from it: the counters at each notice, the
  // hit count after a deletion and the final entries. Two runs that differ in how hits are handed
  // over can then be compared as a whole.
  const auto seen = [&](const PretNewArgs& args, bool listing_all, bool flush_on_add) {
    prepare(args);
    RankedList* results = retrieval->results;
    Seen out;
    if (listing_all) {
      // Forwards to the default and changes nothing itself, but its presence makes the search hand
      // over all hits. That run is the reference for the capped one.
      retrieval->callback = [](GlobalState* g, void* datum, Retrieval* r, RetrievalEvent event, const RetPart* part) {
        return RetDefaultCallback(g, datum, r, event, part);
      };
    }
    results->flush_on_add = flush_on_add;
    // The callback is a plain function pointer, so what it needs has to come through the datum.
    // Both objects live in this call, which is why the search and the flush run before it returns.
    std::pair<const RankedList*, Seen*> probe = {results, &out};
    results->callback_datum = &probe;
    results->callback = [](GlobalState*, void* datum, Dlst*, ResultEvent event) {
      const auto [in, into] = *static_cast<std::pair<const RankedList*, Seen*>*>(datum);
      if (event == ResultEvent::kHitsAdded) {
        into->notices.push_back({in->visible_count, in->hits_added, in->candidates_added, in->first_changed});
      }
      return kOk;
    };
    EXPECT_EQ(RetEngAcalc(gsv, retrieval), kOk);
    // Within the partitions searched second to fourth, whose hits are yet to be shown.
    EXPECT_EQ(DlstDeleteRange(gsv, list, 80, 30), kOk);
    out.hits_after_deletion = results->hits_added;
    EXPECT_EQ(DlstResultFlush(gsv, list), kOk);
    out.kept = visible();
    return out;
  };
  for (const SortKey& key : {Down(""), SortKey{}}) {
    for (const TieOrder ties : {TieOrder::kDescending, TieOrder::kAscending}) {
      for (const std::int32_t cap : {1, 3, 40, 100}) {
        for (const Score minimum : {0, 40}) {
          SCOPED_TRACE(testing::Message() << "ties " << int(ties) << " cap " << cap << " minimum " << int(minimum));
          const std::array keys = {key};
          const PretNewArgs args = {
              .ties = ties, .minimum_score = minimum, .query_field = "$given", .keys = keys, .cap = cap};
          PretNewArgs uncapped = args;
          // Above the 857 documents, so the model counts all hits that reach the minimum and not
          // just those that are kept.
          uncapped.cap = 10000;
          for (const bool flush_on_add : {false, true}) {
            const Seen capped = seen(args, false, flush_on_add);
            EXPECT_EQ(capped, seen(args, true, flush_on_add));
            ASSERT_FALSE(capped.notices.empty());
            EXPECT_EQ(capped.notices.back()[1], std::ssize(model(uncapped)));
          }
        }
      }
    }
  }
  EXPECT_EQ(state.text(), "");
}

TEST_F(ResultListTest, TheFirstChangedPositionCountsTheLeadingEntriesThatStayed) {
  ASSERT_EQ(DlfdNew(gsv, "$given", {.width = VectorKind::kScore}, &given), kOk);
  add({"a", "b", "c", "d"});
  const auto set_score = [&](DocId document, std::uint8_t score) {
    ASSERT_EQ(TDIM_set(gsv, given->values, document, score), kOk);
  };
  for (const auto& keys : both_kinds) {
    SCOPED_TRACE(keys.size());
    prepare({.query_field = "$given", .keys = keys, .cap = 100});
    RankedList* results = retrieval->results;
    std::array<std::uint8_t, 4> scores{};
    // Each addition stands for a partition of its own, the newest first.
    const auto add_hit = [&](DocId document, std::uint8_t score) {
      set_score(document, score);
      scores[document - 1] = score;
      // Hits are offsets from the base of 1, and scores are looked up by the same offset: document
      // 4 is hit 3.
      const std::uint16_t hit = static_cast<std::uint16_t>(document - 1);
      ASSERT_EQ(RslAdd(gsv, results,
                       {.base = 1, .document_count = 4, .candidate_count = 1, .hits = {&hit, 1}, .scores = scores}),
                kOk);
      ASSERT_EQ(DlstResultFlush(gsv, list), kOk);
    };
    // What a notice reads, which then starts again from nothing changed.
    const auto first_changed = [&] {
      const std::int32_t value = DlstInfo(gsv, list, DlstInfoType::kFirstChanged);
      results->first_changed = kNothingChanged;
      return value;
    };
    // Scores descend, so 80 takes position 0, 60 goes behind it at 1 and 40 at 2. Then 70 falls
    // between 80 and 60: one leading entry stays, and the first changed position is 1.
    add_hit(4, 80);
    EXPECT_EQ(first_changed(), 0);
    add_hit(3, 60);
    EXPECT_EQ(first_changed(), 1);
    add_hit(1, 40);
    EXPECT_EQ(first_changed(), 2);
    add_hit(2, 70);
    EXPECT_EQ(first_changed(), 1);
    ASSERT_EQ(DlstResultFlush(gsv, list), kOk);
    EXPECT_EQ(first_changed(), kNothingChanged);
    EXPECT_EQ(visible(), DocIds({4, 2, 3, 1}));
  }
}

TEST_F(ResultListTest, LaterPartitionsStayHiddenUntilTheFlush) {
  add_random({20, 20});
  for (const auto& keys : both_kinds) {
    const PretNewArgs args = {.query_field = "$given", .keys = keys, .cap = 100};
    prepare(args);
    ASSERT_EQ(RetEngAcalc(gsv, retrieval), kOk);
    // Documents 21 to 40 are the newest partition, which is searched first and shown at once,
    // while the hits among 1 to 20 wait.
    DocIds newest = model(args);
    std::erase_if(newest, [](DocId id) { return id <= 20; });
    EXPECT_EQ(visible(), newest);
    EXPECT_TRUE(retrieval->results->has_unmerged_hits());

    // Documents 15 to 24 lie on both sides of the partition boundary, so the deletion has to reach
    // visible entries as well as hits that still wait.
    ASSERT_EQ(DlstDeleteRange(gsv, list, 15, 10), kOk);
    ASSERT_EQ(DlstResultFlush(gsv, list), kOk);
    DocIds rest = model(args);
    std::erase_if(rest, [](DocId id) { return id >= 15 && id < 25; });
    EXPECT_EQ(visible(), rest);
    EXPECT_EQ(DlstInfo(gsv, list, DlstInfoType::kHitCount), std::ssize(rest));
    expect_positions_agree(rest);

    // A lower cap takes effect at the next flush, which cuts the list to its first four entries.
    retrieval->results->cap = 4;
    ASSERT_EQ(DlstResultFlush(gsv, list), kOk);
    EXPECT_EQ(visible(), DocIds(rest.begin(), rest.begin() + 4));
  }
}

TEST_F(ResultListTest, DeletingEntriesClosesTheRanksAndTellsWhichFailed) {
  add_random({30});
  for (const auto& keys : both_kinds) {
    // The expectation comes from the list and not from the model, because a deletion sets the
    // score in "$given" to 0. In the second round the table no longer matches that field.
    DocIds expected = search({.query_field = "$given", .keys = keys});
    // The middle value is the position of no entry. It must be reported as failed without keeping
    // the ones around it from being deleted.
    const std::array<DlstEntry, 3> positions = {position(0), 0x63000777, position(2)};
    EXPECT_EQ(DlstDelete(gsv, list, positions, {.mode = DlstDeletion::kNothing}), kOk);
    EXPECT_EQ(visible(), expected);

    std::array<std::uint8_t, 3> failed{};
    EXPECT_EQ(DlstDelete(gsv, list, positions, {}, failed), kOk) << state.text();
    EXPECT_THAT(failed, ElementsAre(0, 1, 0));
    EXPECT_EQ(TDIM_get(given->values, expected[0]), 0);
    // The higher index goes first, since erasing the front would shift it.
    expected.erase(expected.begin() + 2);
    expected.erase(expected.begin());
    EXPECT_EQ(visible(), expected);
  }
}

TEST_F(ResultListTest, AResultStaysReadableWhenItsSortFieldIsWritten) {
  add_random({30});
  const std::array keys = {SortKey{"NUMBER"}};
  const DocIds found = search({.keys = keys});
  const DlstEntry first = position(0);
  // The random numbers end at 3, so sorting again would move this document to the end. The list
  // keeps its order instead, and the old position still leads to the same document.
  ASSERT_EQ(DlstFieldSet(gsv, list, first, "NUMBER", 99), kOk) << state.text();
  EXPECT_EQ(visible(), found);
  EXPECT_EQ(DlstToDocId(gsv, list, first), found[0]);
}

TEST_F(ResultListTest, ScoreAndRankArePseudoFields) {
  add_random({10});
  ASSERT_EQ(TDIM_set(gsv, given->values, 4, 250), kOk);
  const auto number = [&](std::int32_t n, const char* field) {
    std::int32_t value = -1;
    return DlstFieldGet(gsv, list, position(n), field, &value) == kOk ? value : -1;
  };
  const DocIds found = search({.query_field = "$given"});
  EXPECT_THAT(found, testing::Contains(4));
  EXPECT_EQ(number(std::ssize(found) - 1, "score"), values[found.back() - 1].score);

  // Without a query each document scores 100 and the newest comes first. The third of ten entries
  // is therefore document 8, with its row at index 7, and its rank is 3 because ranks count from
  // 1.
  search({});
  std::array<char, 8> text{};
  EXPECT_EQ(number(2, "SCORE"), 100);
  EXPECT_EQ(number(2, "RANK"), 3);
  EXPECT_EQ(DlstFieldText(gsv, list, position(2), "RANK", text), kOk);
  EXPECT_STREQ(text.data(), "3");
  EXPECT_EQ(number(2, "NUMBER"), values[7].number);
  // The ten entries end at position 9. A NUMBER may itself be -1, so the message checked next is
  // what confirms the failure.
  EXPECT_EQ(number(10, "NUMBER"), -1);
  EXPECT_THAT(state.text(), testing::HasSubstr("nothing to give"));
}

TEST_F(ResultListTest, AWalkMarksTheVisibleEntriesAlone) {
  add_random({30, 30});
  for (const auto& keys : both_kinds) {
    // More than ten documents match, so there are hits beyond the cap that the walk must leave
    // unmarked.
    const DocIds found = search({.query_field = "$given", .keys = keys, .cap = 10});
    ASSERT_EQ(found.size(), 10U);
    TField* walked = nullptr;
    ASSERT_EQ(DlfdNew(gsv, "$walked", {.kind = TFieldKind::kPresence}, &walked), kOk);
    ASSERT_EQ(retrieval->results->Walk(gsv, "$walked"), kOk) << state.text();
    DocIds marked;
    for (DocId document = 1; document <= values.size(); ++document) {
      if (TDIM_get(walked->values, document) != 0) marked.push_back(document);
    }
    DocIds expected = found;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(marked, expected);
    // The next round makes a field of the same name, so this one has to go first.
    DlfdRelease(gsv, "$walked");
  }
}

TEST_F(ResultListTest, OnlyItsOwnScoreFieldForgetsTheLostHits) {
  constexpr std::uint16_t kDocuments = 12000;
  const std::vector<std::uint8_t> scores(kDocuments, 50);
  std::vector<std::uint16_t> hits(kDocuments);
  // Filling from the back makes the hits run from 11999 down to 0, the highest document first.
  std::iota(hits.rbegin(), hits.rend(), 0);
  ASSERT_EQ(DlfdNew(gsv, "$given", {.width = VectorKind::kScore}, &given), kOk);
  ASSERT_EQ(TDIM_set_range(gsv, given->values, 1, kDocuments, scores), kOk);

  // The list that does not own its scores goes first, because the other one clears some of the
  // scores that both rounds start from.
  for (const bool owned : {false, true}) {
    RankedList* results = nullptr;
    ASSERT_EQ(RslNew(gsv, &results, {.documents = SessionList(gsv), .score_field = "$given"}), kOk);
    results->owns_scores = owned;
    EXPECT_EQ(RslAdd(gsv, results, {.base = 1, .candidate_count = kDocuments, .hits = hits}), kOk);
    EXPECT_EQ(RslFlush(gsv, results), kOk);
    EXPECT_EQ(results->visible_count, kDefaultResultCap);
    EXPECT_EQ(TDIM_get(given->values, kDocuments), 50);
    // All documents tie at 50, and there are more of them than the cap. The highest ids stay and
    // document 1 is lost; its score is cleared when the list owns the field and left alone
    // otherwise.
    EXPECT_EQ(TDIM_get(given->values, 1), owned ? 0 : 50);
    results->Free(gsv);
  }
}

}  // namespace
}  // namespace zum::test
