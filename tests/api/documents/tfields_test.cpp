/*
 * Checks named fields that hold one value for each document, some written by hand and some bound
 * to a query or a map of words. The fixture fills a collection with four documents, numbered 1 to
 * 4 in the order added. The tests make a field in one session and hand it to searches, as the
 * query or as a restriction. A bound field is compared with a direct search for the same words, so
 * its scores are never spelled out.
 */
#include "reading.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class TFields : public SessionTest {
 protected:
  TFields() { collection.add({"red fish", "blue fish", "old boot", "new fish"}); }

  // Null after a failure.
  ZumTField make(char* name, std::int32_t values, ZumTField source = nullptr) {
    auto args = ZUM_RECORD_INIT(ZumTFieldNewArgs);
    args.name = name;
    args.values = values;
    args.source = source;
    ZumTField field = nullptr;
    ZumTFieldNew(session, &field, &args);
    return field;
  }

  void write(ZumTField field, ZumDocId first, std::uint32_t count, std::uint8_t value) {
    const ZumTFieldRange range = {.first = first, .count = count, .value = value};
    EXPECT_EQ(ZumTFieldWriteRange(session, field, &range), ZUM_OK) << session.complaints();
  }

  // Lists runs of equal values as first+count=value; the one record passed to every call carries
  // the position on. Documents of value 0 are left out. A closing run of count 0 still comes with
  // ZUM_OK, so a field without values gives "0+0=0 ".
  std::string runs(ZumTField field) {
    std::string text;
    auto run = ZUM_RECORD_INIT(ZumTFieldIterateArgs);
    while (ZumTFieldIterate(session, field, &run) == ZUM_OK) {
      text += std::to_string(run.first) + "+" + std::to_string(run.count) + "=" + std::to_string(run.value) + " ";
    }
    return text;
  }

  TestCollection collection{session, dir};
};
ZUM_WITH_AND_WITHOUT_THREADS(TFields);

TEST_P(TFields, WrittenValuesScoreAndRestrictASearch) {
  char name[ZUM_TFIELD_NUMBER_SIZE] = "";
  ZumTField scores = make(name, ZUM_TFIELD_SCORES);
  EXPECT_THAT(name, ::testing::MatchesRegex("#[0-9]{4}"));
  EXPECT_STREQ(scores, name);
  EXPECT_EQ(runs(scores), "0+0=0 ");
  write(scores, 1, 4, 30);
  write(scores, 2, 1, 0);
  write(scores, 4, 1, 90);
  // Later writes replace earlier ones: 30 for 1 to 4, then 0 for 2 and 90 for 4. Documents 3 and 4
  // are neighbours but differ in value, so they stay two runs.
  EXPECT_EQ(runs(scores), "1+1=30 3+1=30 4+1=90 0+0=0 ");
  EXPECT_EQ(runs(make(nullptr, ZUM_TFIELD_SCORES, scores)), "1+1=30 3+1=30 4+1=90 0+0=0 ");

  const TestSearch scored(session, nullptr, [&](ZumSearchNewArgs& args) { args.query_field = scores; });
  EXPECT_THAT(scored.scores(), ElementsAre(90, 30, 30));
  const TestSearch restricted(session, "fish", [&](ZumSearchNewArgs& args) { args.restriction_field = scores; });
  // The word finds 1, 2 and 4, and the value 0 takes 2 out.
  EXPECT_THAT(restricted.documents(), UnorderedElementsAre(1, 4));

  ZumSession other = session.spawn();
  // Only the session that made a field may free it.
  EXPECT_EQ(ZumTFieldFree(other, scores), ZUM_ERROR_NOT_LISTED);
  EXPECT_EQ(ZumSessionFree(other), ZUM_OK);
  EXPECT_EQ(ZumTFieldFree(session, scores), ZUM_OK);
  EXPECT_EQ(session.complaints(), "");

  char plain[] = "plain";
  EXPECT_EQ(make(plain, ZUM_TFIELD_BITS), nullptr);
  EXPECT_EQ(make(nullptr, ZUM_TFIELD_BITS, "$nosuch"), nullptr);
}

TEST_P(TFields, ABoundFieldSearchesAndMarksLikeItsQueryUntilItsSessionGoes) {
  ZumSession owner = session.spawn();
  char name[] = "$fishy";
  auto args = ZUM_RECORD_INIT(ZumTFieldBoundNewArgs);
  args.name = name;
  ZumTField field = nullptr;
  EXPECT_EQ(ZumTFieldBoundNew(owner, &field, &args), ZUM_ERROR_MISSING_ARGUMENT);
  args.query = "red, fish";
  ASSERT_EQ(ZumTFieldBoundNew(owner, &field, &args), ZUM_OK) << session.complaints();
  {
    // The field belongs to another session than the one that searches with it here.
    const TestSearch bound(session, nullptr, [&](ZumSearchNewArgs& search) { search.query_field = field; });
    const TestSearch direct(session, args.query);
    EXPECT_EQ(bound.documents(), direct.documents());
    EXPECT_EQ(bound.scores(), direct.scores());
  }
  ZumDocStreamNewArgs stream = StreamArgs(2, ZUM_STREAM_HITS);
  stream.query = field;
  EXPECT_EQ(Streamed(session, stream), "blue [fish]\n");

  // The name stays taken, for other sessions too, until the owner is freed.
  EXPECT_EQ(make(name, ZUM_TFIELD_BITS), nullptr);
  EXPECT_EQ(ZumSessionFree(owner), ZUM_OK);
  EXPECT_NE(make(name, ZUM_TFIELD_BITS), nullptr);
}

TEST_P(TFields, ABoundFieldOfAMapScoresAsASearchOfTheMap) {
  const ZumQueryMapEntry fish = {"fish", nullptr, ZUM_WEIGHT_REQUIRED};
  const ZumQueryMapEntry red = {"red", nullptr, 40};
  const ZumQueryMapEntry* map[] = {&fish, &red};
  char name[] = "$mapped";
  auto args = ZUM_RECORD_INIT(ZumTFieldBoundNewArgs);
  args.name = name;
  args.map_count = 2;
  args.map = map;
  args.query = "fish";
  ZumTField field = nullptr;
  // A query and a map exclude each other.
  EXPECT_EQ(ZumTFieldBoundNew(session, &field, &args), ZUM_ERROR_BAD_ARGUMENT);
  args.query = nullptr;
  ASSERT_EQ(ZumTFieldBoundNew(session, &field, &args), ZUM_OK) << session.complaints();

  const TestSearch bound(session, nullptr, [&](ZumSearchNewArgs& search) { search.query_field = field; });
  const TestSearch direct(session, nullptr, [&](ZumSearchNewArgs& search) {
    search.map_count = 2;
    search.map = map;
  });
  // Only "fish" is required: 2 and 4 lack "red" and are still found.
  EXPECT_THAT(bound.documents(), UnorderedElementsAre(1, 2, 4));
  EXPECT_EQ(bound.documents(), direct.documents());
  EXPECT_EQ(bound.scores(), direct.scores());
  EXPECT_EQ(ZumTFieldFree(session, field), ZUM_OK);
}

}  // namespace
}  // namespace zum::test
