/*
 * Checks which words the highlighter marks, both against expected texts and against the search
 * itself. words() asks for one document's hits, copies their text and positions out and frees the
 * list; agreed() runs a search first and then words() for the same query, and expects both to find
 * something or neither. The two share the `positions` member, which holds the hits of the latest
 * call only. Every test runs with both position formats, so expected positions often come in
 * pairs.
 */
#include "engine/highlight/highlight.h"

#include <algorithm>
#include <random>

#include "support/faults.h"
#include "support/retrieval_fixture.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Positions = std::vector<std::uint32_t>;

std::string Repeated(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i)
    all += text;
  return all;
}

class HighlightTest : public RetrievalFixture, public ::testing::WithParamInterface<PositionFormat> {
 protected:
  // The format has to be in `style` before a test adds its documents, as is the case for
  // style.html below.
  HighlightTest() { style.format = GetParam(); }

  bool counts_words() const { return GetParam() == PositionFormat::kWordCount; }

  /// Also fills `positions`.
  std::string words(DocId document, const HighlightRequest& request) {
    Highlights found;
    EXPECT_EQ(HldidWordList(gsv, SessionList(gsv), document, request, &found), kOk) << state.text();
    std::string text;
    positions.clear();
    for (const FwHit* hit = found.first; hit != nullptr; hit = hit->next) {
      // A hit without text still counts and gives its position.
      if (hit->text != nullptr) text.append(text.empty() ? "" : " ").append(hit->text);
      positions.push_back(hit->position);
      EXPECT_EQ(found.word_numbers, counts_words());
    }
    EXPECT_EQ(found.count, std::ssize(positions));
    // Text and positions were copied above, so nothing refers to the list once it is freed.
    HldidWordListFree(gsv, found.first);
    return text;
  }

  /// Expects the search to find the document exactly when it has highlights.
  Positions agreed(const std::string& query, DocId document) {
    const DocIds found = search({.query = parse(query)});
    // Reads the query field from the retrieval that the search has just used, so the search has to
    // come first.
    words(document, {.field = retrieval->query_field.data()});
    // Comparing the count with 1 also catches a document that the search lists twice.
    EXPECT_EQ(std::count(found.begin(), found.end(), document) == 1, !positions.empty()) << query << " " << document;
    return positions;
  }

  Positions positions;
};

TEST_P(HighlightTest, MarksOnlyTheWordsThatTakePartInAMatch) {
  style.html = true;
  add({"Nothing here.",
       "<html><title>Apple news</title><body>A red car and a red apple. Apples are words, "
       "Smyth says: one word.</body></html>"});
  // Expected words stand in text order, not query order, so "car <near/20> red" gives "red car". A
  // plain term also marks inflected forms ("word" marks "words"), which <word> does not. A phrase
  // in the wrong order or a field comparison marks nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"red apple", "red apple"},
      {"<word> apple", "Apple apple"},
      {"<case><word> Apple", "Apple"},
      {"apple or <word> apple", "Apple apple"},
      {"word", "words word"},
      {"<wildcard> app*", "Apple apple Apples"},
      {"<case><wildcard> App*", "Apple Apples"},
      {"<soundex> smith", "Smyth"},
      {"apple <in> title", "Apple"},
      {"car <in> title", ""},
      {"car <near/20> red", "red car"},
      {"<all>(car, missing)", "car"},
      {"car red", ""},
      {"_DOCID > 0", ""},
  };
  for (const auto& [query, expected] : cases)
    EXPECT_EQ(words(2, {.topic = parse(query), .mode = HighlightMode::kWords}), expected) << query;
  // "red" occurs twice in the text but is listed once, and the result does not follow text order,
  // where "red" comes first.
  EXPECT_EQ(words(2, {.topic = parse("red, car"), .mode = HighlightMode::kDistinctWords}), "car red");
  // An occurrence that several terms mark is one hit, in every mode: a word is highlighted once.
  const TopicId many = parse("apple or <word> apple or <wildcard> appl*");
  EXPECT_EQ(words(2, {.topic = many, .mode = HighlightMode::kWords}), "Apple apple Apples");
  words(2, {.topic = many});
  EXPECT_EQ(positions.size(), 3U);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_EQ(words(1, {.topic = parse("red"), .mode = HighlightMode::kWords}), "");
  // There is no document 99, yet words() still expects kOk: an unknown document has no hits and is
  // not an error.
  EXPECT_EQ(words(99, {.topic = parse("red"), .mode = HighlightMode::kWords}), "");
}

TEST_P(HighlightTest, AgreesWithTheSearchOnRandomTexts) {
  // The fixed seed gives the same 25 texts on each run. Two separators in eight end a sentence,
  // one of them a paragraph too, so sentences average four words and the queries both match and
  // miss.
  std::mt19937 random(3);
  std::vector<TestDocument> documents;
  for (int i = 0; i < 25; ++i) {
    std::string text;
    for (int word = 0; word < 24; ++word) {
      text += std::array{"ant", "bee", "cat", "dog", "elk", "fox", "gnu"}[random() % 7];
      text += std::array{" ", " ", " ", " ", " ", " ", ". ", ".\n\n"}[random() % 8];
    }
    documents.emplace_back(text);
  }
  add(documents);
  for (const char* query : {"ant bee", "ant ant", "<phrase>(ant, <any>(bee, cat), dog)", "<sentence>(ant, bee, cat)",
                            "<paragraph>(ant bee, cat)", "ant <near/2> elk", "<near/6>(ant, bee, fox)",
                            "<order><sentence>(gnu, ant)", "<order-near/7>(cat, dog, elk)"}) {
    for (DocId document = 1; document <= documents.size(); ++document)
      agreed(query, document);
  }
}

TEST_P(HighlightTest, AgreesWithTheSearchWherePositionsOverflow) {
  add({Repeated("word ", 298) + "long sentence.", Repeated("Some words. ", 299) + "Last sentence.",
       Repeated("many ", 70000) + "enough."});
  // After 298 words the phrase is at words 299 and 300. In the other format words count from 0,
  // and 298 is 0x12A, which no longer fits the low eight bits and runs into the sentence part.
  EXPECT_EQ(agreed("long sentence", 1), counts_words() ? Positions({299, 300}) : Positions({0x12A, 0x12B}));
  // Each sentence end takes a number as well, so 299 sentences of two words use up 897 and the
  // last starts at 898. In the other format sentence 299 is 0x12B, shifted left by eight bits.
  EXPECT_EQ(agreed("last sentence", 2), counts_words() ? Positions({898, 899}) : Positions({0x12B00, 0x12B01}));
  EXPECT_THAT(agreed("long sentence", 2), IsEmpty());
  // 70000 words are more than 16 bits can number, and each must still be marked.
  EXPECT_EQ(agreed("<word> many", 3).size(), 70000);
  EXPECT_EQ(agreed("many enough", 3).size(), 2);
}

TEST_P(HighlightTest, AgreesWithTheSearchInAZoneOfManyParagraphs) {
  style.html = true;
  add({"<html><body>needle<h1>" + Repeated("Hay.\n\n", 9000) + "needle</h1> straw needle</body></html>"});
  // A copy, so the later calls that refill `positions` leave it intact.
  const Positions all = agreed("needle", 1);
  ASSERT_EQ(all.size(), 3);
  // The second needle follows 9000 paragraphs, and the paragraph number sits above the low 16
  // bits. Only this needle lies inside the h1 zone; the first comes before it and the third after.
  EXPECT_GT(all[1], counts_words() ? 9000 : 8999U << 16);
  EXPECT_THAT(agreed("needle <in> h1", 1), ElementsAre(all[1]));
  EXPECT_THAT(agreed("straw <in> h1", 1), IsEmpty());
}

TEST_P(HighlightTest, AFailedAllocationLeavesNothing) {
  add({"A red apple and a red car."});
  // Parsed before any fault is set, so only the highlighter's own allocations fail.
  const HighlightRequest request = {.topic = parse("red apple, car"), .mode = HighlightMode::kWords};
  ASSERT_EQ(words(1, request), "red apple car");
  FailEachAllocation(state, [&](const ScopedFault&) {
    Highlights found;
    const StatusCode status = HldidWordList(gsv, SessionList(gsv), 1, request, &found);
    // Either all three hits are there or none: a failed call must not report a partial list.
    EXPECT_EQ(found.count, status == kOk ? 3 : 0) << state.text();
    HldidWordListFree(gsv, found.first);
    // Keeps one run's error messages out of the next.
    state.clear_messages();
  });
}

INSTANTIATE_TEST_SUITE_P(, HighlightTest,
                         ::testing::Values(PositionFormat::kParagraphSentenceWord, PositionFormat::kWordCount),
                         [](const auto& run) {
                           return run.param == PositionFormat::kWordCount ? "WordCounts" : "Positions";
                         });

}  // namespace
}  // namespace zum::test
