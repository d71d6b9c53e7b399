/*
 * Draws random documents and random query trees from one seeded generator and checks that the
 * engine's search scores them as a brute-force evaluator does. make_document writes each text and
 * its model in step, so both describe the same words, zones and fields. The query makers build on
 * each other, from single terms through phrases and proximity operators to weighted combinations,
 * and build() turns the finished tree into an engine topic. score_as_brute_force runs the rounds.
 * As the draws share one generator, adding or reordering one changes what later ones give.
 */
#include <algorithm>
#include <functional>
#include <random>

#include "brute_force.h"
#include "evaluation_fixture.h"
#include "topic/model/holders.h"

namespace zum::test {
namespace {

using enum Operator;

constexpr int kDocuments = 43;
constexpr int kQueries = 250;

// Many of these differ only in case, ending or spelling, so terms that match exactly, by case, by
// stem or by sound pick different subsets.
const std::vector<std::string> kWords = {"walk",  "Walk", "walks", "walking", "wall",  "smith",
                                         "smyth", "red",  "RED",   "fox",     "foxes", "rare"};

class RandomQueries : public EvaluationFixture, public ::testing::WithParamInterface<PositionFormat> {
 protected:
  bool word_numbers() const { return GetParam() == PositionFormat::kWordCount; }
  // Gives 0 to limit - 1, and limit must be positive because of the modulo. Taking the remainder
  // directly also keeps the draws the same across standard libraries, which std distributions do
  // not promise.
  int below(int limit) { return static_cast<int>(random_() % static_cast<unsigned>(limit)); }
  bool one_in(int n) { return below(n) == 0; }
  template <typename T>
  T one_of(const std::vector<T>& choices) {
    return choices[random_() % choices.size()];
  }

  /// Sentences and paragraphs of the few words, thinned out by a filler, with zones that end anywhere.
  TestDocument make_document(ModelDocument* model) {
    *model = {.word_numbers = word_numbers(), .price = below(10), .label = one_of(kWords) + " x"};
    std::transform(model->label.begin(), model->label.end(), model->label.begin(), ::tolower);
    WordPositions positions(GetParam());
    std::string text;
    // One word in `thinness` comes from kWords and the rest are filler. The length limit grows
    // with it, to 20, 40 or 160 words, so sparse documents still hold some words worth finding.
    const int thinness = one_of<int>({1, 2, 8});
    bool in_zone = false;
    // Ends the zone at the word just added, so it has to run before end_sentence or end_paragraph
    // moves the positions on.
    const auto close_zone = [&] {
      text += "</" + model->zones.back().text + ">";
      model->zones.back().place.last = positions.next() - 1;
      in_zone = false;
    };
    for (int left = 1 + below(20 * thinness); left > 0; --left) {
      if (!in_zone && one_in(8)) {
        // The zone starts at the position the next word will take, and closing comes only after a
        // word, so no zone is empty.
        model->zones.push_back({one_in(2) ? "cite" : "code", {positions.next()}});
        text += "<" + model->zones.back().text + ">";
        in_zone = true;
      }
      const std::string word = one_in(thinness) ? one_of(kWords) : "and";
      const std::uint32_t position = positions.add_word();
      // The filler uses up a position but stays out of the model, which works because no term that
      // leaf() makes can match "and".
      if (word != "and") model->words.push_back({word, {position, position}});
      text += word + " ";
      if (in_zone && (left == 1 || one_in(6))) close_zone();
      // The last word gets no sentence or paragraph end of its own; end_document finishes the text
      // instead.
      if (left == 1 || !one_in(7)) continue;
      text += "! ";
      positions.end_sentence();
      if (!one_in(3)) continue;
      text += "\n\n";
      positions.end_paragraph();
    }
    positions.end_document();
    model->length = static_cast<std::uint16_t>(positions.counter());
    return {text, {{"PRICE", std::to_string(model->price)}, {"LABEL", model->label}}};
  }

  template <typename Make>
  Query over(TopicOp op, int count, Make make) {
    Query query = {op};
    while (count-- > 0) {
      query.operands.push_back(make());
    }
    return query;
  }

  Query leaf() {
    // "zebra*" matches none of the words, as does "absent" below, so terms without a match occur
    // too. kStem is listed twice to be drawn twice as often.
    if (one_in(6)) return {kWildcard, one_of<std::string>({"wal*", "*s", "f?x", "*l*", "zebra*"})};
    return {one_of<TopicOp>({kWord, {kWord, Modifier::kCase}, kStem, kStem, kSoundex}),
            one_in(25) ? "absent" : one_of(kWords)};
  }

  Query alternatives() {
    return one_in(3) ? over(kAny, 2, [&] { return leaf(); }) : leaf();
  }

  /// A query all of whose matches are equally long.
  Query tight() {
    if (!one_in(4)) return alternatives();
    const auto pair = [&] { return over(kPhrase, 2, [&] { return alternatives(); }); };
    if (one_in(5)) return over(kAny, 2, pair);
    Query phrase = pair();
    // Length stays fixed whichever way this goes: two words plus a leaf make three, two words plus
    // a choice between two-word pairs make four.
    if (one_in(5)) phrase.operands.push_back(one_in(2) ? leaf() : over(kAny, 2, pair));
    return phrase;
  }

  Query unit() {
    Query query =
        over(one_of<Operator>({kAll, kParagraph, kSentence, kNear, kNear}), 2 + below(2), [&] { return tight(); });
    query.op.modifiers.set(Modifier::kOrder, one_in(3));
    if (query.op.code == kNear) query.distance = one_of<int>({0, 0, 1, 3, 5, 6, 12, 300});
    return query;
  }

  // Each nested call lowers depth, and at 0 unit() ends the recursion.
  Query proximity(int depth) {
    if (depth == 0 || one_in(3)) return unit();
    const auto inner = [&] {
      Query query = one_in(2) ? tight() : proximity(depth - 1);
      // Across paragraphs, the packed span that is smallest need not be the one that scores.
      if (!word_numbers() && query.op.code == kNear && query.distance == 0) query.distance = 2000;
      return query;
    };
    if (one_in(2)) {
      Query query = over(kIn, 1, inner);
      // make_document never writes an "h1" zone, so that choice restricts the query to nothing.
      query.text = one_of<std::string>({"cite", "code", "cite,code", "h1"});
      return query;
    }
    if (word_numbers() || one_in(2)) return over(one_in(2) ? kAll : kAny, 2, inner);
    const auto within_sentence = [&] {
      Query query = one_in(2) ? tight() : over(one_in(2) ? kSentence : kNear, 2, [&] { return tight(); });
      query.distance = query.op == kNear ? 9 : 0;
      return query;
    };
    return over(one_in(2) ? kParagraph : kSentence, 2, within_sentence);
  }

  Query counted(Query query) {
    query.op = TpopKeepModifiers(query.op, Modifier::kMany);
    return query;
  }

  Query any_query(int depth) {
    // At depth 0 only the first seven cases can be drawn, which stops the recursion. Above that, 4
    // draws in 11 reach the default case and combine further queries.
    switch (below(depth > 0 ? 11 : 7)) {
      case 0:
        return one_in(2) ? tight() : counted(tight());
      case 1:
        // Prices run from 0 to 9 but the operand goes up to 11, so some comparisons hold for no
        // document or for all of them. No label contains "zz".
        return one_in(2) ? Query{one_of<Operator>({kEqual, kLess, kGreaterOrEqual}), std::to_string(below(12))}
                         : Query{one_in(2) ? kStarts : kSubstring, one_of<std::string>({"wal", "s", "zz"})};
      case 2:
        return over(kYesNo, 1, [&] { return counted(proximity(2)); });
      case 3:
        return counted(leaf());
      case 4:
      case 5:
      case 6:
        return proximity(2);
      default:
        const auto op = one_of<Operator>({kAnd, kAnd, kAnd, kOr, kAccrue, kAverage, kSum, kProduct, kComplement});
        return over(op, op == kComplement ? 1 : 1 + below(3), [&] {
          Query operand = any_query(depth - 1);
          // Half the operands carry no weight and the others one from 1 to 100.
          operand.link = {one_in(6), one_in(2) ? kNoWeight : static_cast<std::uint8_t>(1 + below(100))};
          return operand;
        });
    }
  }

  /// A phrase of two to four words alone, some of them one word repeated, some counted, which the search matches on
  /// the words' positions.
  Query word_phrase() {
    Query query = over(kPhrase, 2 + below(3), [&] { return leaf(); });
    // The fill starts after the first operand, so the value being copied is not overwritten on the
    // way.
    if (one_in(4)) std::fill(query.operands.begin() + 1, query.operands.end(), query.operands.front());
    return one_in(3) ? counted(query) : query;
  }

  TopicId build(const Query& query) {
    if (TpopIsWord(query.op)) return word(query.text.c_str(), query.op);
    if (TpopIsFieldOp(query.op)) {
      return field(query.op == kStarts || query.op == kSubstring ? "LABEL" : "PRICE", query.op, query.text.c_str());
    }
    const TopicId id = node(query.op);
    // The checks in this function are EXPECT because ASSERT needs a function that returns void.
    EXPECT_EQ(TopChange(gsv, id, std::nullopt, query.distance, false), kOk);
    if (query.op.code == kIn) {
      EXPECT_EQ(TopInSet(gsv, id, TopZoneListParse(gsv, query.text)), kOk);
    }
    for (const Query& operand : query.operands) {
      // The operand's own subtree is built before it is linked, and linking at the end keeps the
      // operands in order, which phrases and ordered operators depend on.
      EXPECT_EQ(TopLinkChecked(gsv, nullptr, id, build(operand), kLastPosition, &operand.link, false), kOk);
    }
    return id;
  }

  /// Searches the models' documents with queries that `draw` makes, in a third of them only the cheap ones, and
  /// compares each score with the brute-force one; `hits` counts the documents that scored.
  void score_as_brute_force(const std::function<Query()>& draw, int* hits) {
    std::vector<ModelDocument> models(kDocuments);
    const std::vector<TestDocument> documents = index_models(&models);
    for (int round = 0; round < kQueries; ++round) {
      const Query query = draw();
      const TopicId topic = build(query);
      const bool restricted = one_in(3);
      const Scores scores = search(topic, restricted ? "$cheap" : nullptr);
      ASSERT_EQ(scores.size(), models.size()) << shape(topic) << "\n" << state.text();
      for (std::size_t i = 0; i < models.size(); ++i) {
        // Mirrors "$cheap": a document priced 6 keeps its brute-force score under the restriction,
        // one priced 7 must score 0.
        const int expected = restricted && models[i].price >= 7 ? 0 : BruteForceScore(gsv, query, models[i]);
        ASSERT_EQ(scores[i], expected) << shape(topic) << "\nin " << documents[i].text;
        *hits += expected > 0 ? 1 : 0;
      }
      // Comes after the comparisons because their failure messages still print the topic, and
      // keeps topics from piling up over the rounds.
      TopDeleteUnused(gsv, topic);
    }
    EXPECT_EQ(state.text(), "");
  }

  /// Makes a document of each model, indexes them, and defines "$cheap", the documents whose price is below 7.
  std::vector<TestDocument> index_models(std::vector<ModelDocument>* models) {
    std::vector<TestDocument> documents;
    // Documents are added in model order, so scores[i], models[i] and documents[i] all speak of
    // the same one.
    for (ModelDocument& model : *models) {
      documents.push_back(make_document(&model));
    }
    index(documents, {GetParam(), "fixwidth: PRICE 4 unsigned-integer\nvarwidth: LABEL dlb", true});
    define("$cheap", {.tree = field("PRICE", kLess, "7")});
    return documents;
  }

 private:
  // The seed is 7 unless --gtest_random_seed is given, so a failure repeats with the same flag.
  // Each test has its own fixture and starts the sequence afresh.
  std::mt19937 random_{static_cast<unsigned>(7 + GTEST_FLAG_GET(random_seed))};
};

TEST_P(RandomQueries, ScoreAsBruteForceDoes) {
  int hits = 0;
  // A fatal failure in the helper only returns from the helper; this macro stops the test as well,
  // before an incomplete `hits` is judged.
  ASSERT_NO_FATAL_FAILURE(score_as_brute_force([this] { return any_query(2); }, &hits));
  // Guards against queries that match nothing, where zeros would agree with zeros. Of 43 * 250 =
  // 10750 scores, more than 2150 must be above 0.
  EXPECT_GT(hits, kDocuments * kQueries / 5);
}

TEST_P(RandomQueries, PhrasesOfWordsAsBruteForceDoes) {
  int hits = 0;
  ASSERT_NO_FATAL_FAILURE(score_as_brute_force([this] { return word_phrase(); }, &hits));
  // Phrases match far less often, so the bar is just over one document per query on average.
  EXPECT_GT(hits, kQueries);
}

INSTANTIATE_TEST_SUITE_P(, RandomQueries,
                         ::testing::Values(PositionFormat::kParagraphSentenceWord, PositionFormat::kWordCount),
                         [](const auto& run) {
                           return run.param == PositionFormat::kWordCount ? "WordCounts" : "Positions";
                         });

}  // namespace
}  // namespace zum::test
