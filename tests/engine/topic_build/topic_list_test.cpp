/*
 * Checks that topic scores kept in an index equal those worked out from the words, and that
 * outdated rows are passed over. SetUp builds one partition of 45 documents and a numbered topic
 * set, make_index stores the topics in the partition's sid table, and search evaluates the set
 * node by node. The tests compare scores before and after the index exists, then alter words,
 * stamps or stored rows to show where a result came from. The second test does the same for a
 * single program and the uid table.
 */
#include "engine/topic_build/topic_list.h"

#include <random>

#include "engine/evaluation/evaluation.h"
#include "engine/partition/partition_set.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "support/partition_builder.h"
#include "support/topic_set_fixture.h"
#include "topic/model/change_tracking.h"
#include "topic/programs/program.h"

namespace zum::test {
namespace {

// Dogs is defined under Pets and used again by name under Cheap. "unicorn" occurs in no document,
// so one child of Pets contributes nothing.
constexpr char kOutline[] = R"(
Pets <Accrue>
* 0.7 Dogs <Or>
** 'dog'
** <Many><Word>
   /wordtext = puppy
* 0.4 <Phrase>
** "black"
** "cat"
* 0.2 "unicorn"
Cheap <And>
* Dogs
* <Many><Sentence>
** "black"
** "fish"
* <Field>
  /definition = "PRICE < 20"
)";

class TopicBuild : public TopicSetTest {
 protected:
  ~TopicBuild() override {
    // build points at the partition, so it is released before the partition set.
    XidFree(gsv, &build);
    PrtSetFree(gsv);
  }

  void SetUp() override {
    const char* const words[] = {"dog", "dogs", "puppy", "black", "cat", "fish", "and", "the", "."};
    std::mt19937 random(3);
    std::vector<TestDocument> documents;
    for (int price = 0; price < 45; ++price) {
      std::string text = "start";
      // Documents priced 0 to 8 hold just "start", which no topic looks for. With PRICE < 20,
      // Cheap can therefore match only documents 9 to 19, and the fixed seed keeps the texts the
      // same on each run.
      for (int i = 0; price > 8 && i < 12; ++i)
        text.append(" ").append(words[random() % std::size(words)]);
      documents.push_back({text, {{"PRICE", std::to_string(price)}}});
    }
    PartitionBuilder builder(state, dir.path(), {.fields = "fixwidth: PRICE 4 unsigned-integer"});
    const std::string path = builder.build(documents);
    ASSERT_EQ(PrtSetLoad(gsv, {}), kOk);
    ASSERT_EQ(PrtNew(gsv, &build.partition, {.path = path.c_str(), .need = PrtNeed::kEverything}), kOk);
    build.set = filled(open("topics.std", kNewSystem), kOutline);
    // The numbering gives the rows that TopicRow returns. They count from 1, hence the "- 1" where
    // tests index into the results.
    ASSERT_EQ(TopNumberSet(gsv, build.set, 0), kOk);
  }

  void make_index() {
    ASSERT_EQ(QDB_create(gsv, &build.partition->sid, (dir / "a.sid").c_str(), QdbExisting::kReplace, {}, "uid"), kOk);
    ASSERT_EQ(XidNew(gsv, &build), kOk) << state.text();
    ASSERT_EQ(XidBuild(gsv, build), kOk) << state.text();
  }

  /// The scores of every node of the set.
  std::vector<std::vector<std::uint8_t>> search() {
    std::vector<std::vector<std::uint8_t>> results;
    const RetPartRequest request;
    const auto evaluate = [&](TopicId id) {
      EvalProgram* program = nullptr;
      RetPart* part = nullptr;
      ZUM_TRY(EvprogNew(gsv, &program, id));
      ZUM_TRY(RetPartNew(gsv, &part, &request, build.partition));
      const ScoreKind kind = TpopScoreKind(program->op);
      // Hit bits are packed into a bitmap, while other kinds take one byte for each document, so
      // the buffer size depends on the operator.
      results.emplace_back(kind == ScoreKind::kHitBit ? part->bitmap_bytes() : part->document_count);
      EXPECT_EQ(EvPartNode(gsv, *program, {.part = part, .output = results.back(), .kind = kind}), kOk);
      EvprogFree(gsv, program);
      return RetPartFree(gsv, part);
    };
    EXPECT_EQ(TopForEach(gsv, build.set, TopicSetInfo::kNodeRows, evaluate), kOk) << state.text();
    return results;
  }

  XidBuildArgs build;
};

TEST_F(TopicBuild, TheIndexChangesNoResultAndStandsInForTheWords) {
  const auto evaluated = search();
  make_index();
  EXPECT_EQ(search(), evaluated);

  // Over other words, only what comes from the index can stay as it was.
  PartitionBuilder other(state, dir / "other");
  const std::string path = other.build(std::vector<TestDocument>(45, "nothing"));
  // The word index is swapped under the same partition, with the document count kept at 45 so that
  // stored scores still line up.
  QDB_close(gsv, build.partition->did);
  ASSERT_EQ(QDB_open(gsv, &build.partition->did, (path + ".did").c_str()), kOk);
  const std::size_t pets = TopicRow(find(build.set, "Pets")) - 1;
  // Without a score above zero, the comparison below could pass on two empty results.
  EXPECT_THAT(evaluated[pets], ::testing::Contains(::testing::Gt(0)));
  EXPECT_EQ(search()[pets], evaluated[pets]);

  const auto revise = [&](TopicId id) { return TopSetInt(gsv, id, TopicAttr::kStamp, 9); };
  // With changed stamps the stored rows no longer count. Evaluation falls back on the swapped
  // words, which match nothing.
  ASSERT_EQ(TopForEach(gsv, build.set, TopicSetInfo::kNodeRows, revise), kOk);
  EXPECT_THAT(search()[pets], ::testing::Each(0));
}

TEST_F(TopicBuild, ASearchStoresAUsersTopicWholeWhateverItsRestriction) {
  const TopicId cheap = find(build.set, "Cheap");
  const auto expected = search()[TopicRow(cheap) - 1];
  ASSERT_EQ(QDB_create(gsv, &build.partition->uid, (dir / "a.uid").c_str(), QdbExisting::kReplace, {}, "uid"), kOk);
  EvalProgram* program = nullptr;
  ASSERT_EQ(EvprogNew(gsv, &program, cheap), kOk);
  program->iid = 3;
  program->stamp = -1;

  bool stale = true;
  // Each call opens a fresh RetPart, so rows_written covers that call alone. It has to be read
  // before RetPartFree.
  const auto evaluate = [&](const std::uint8_t* restriction) {
    const RetPartRequest request = {.topic_index_stale = &stale};
    RetPart* part = nullptr;
    std::vector<std::uint8_t> scores(expected.size());
    EXPECT_EQ(RetPartNew(gsv, &part, &request, build.partition), kOk);
    EXPECT_EQ(EvPartNode(gsv, *program, {part, restriction, scores, StoreMode::kEvaluate, ScoreKind::kScoreByte}), kOk);
    const std::int32_t written = part->user_topics.rows_written;
    EXPECT_EQ(RetPartFree(gsv, part), kOk);
    return std::pair(written, scores);
  };
  EXPECT_THAT(expected, ::testing::Contains(::testing::Gt(0)));
  EXPECT_EQ(evaluate(nullptr), std::pair(0, expected));
  stale = false;
  // The all-zero restriction lets no document through, yet one row is written. The unrestricted
  // call after it writes nothing and still gets the full scores, so the row was stored whole.
  EXPECT_EQ(evaluate(std::vector<std::uint8_t>(expected.size()).data()).first, 1);
  EXPECT_EQ(evaluate(nullptr), std::pair(0, expected));

  // A row that says otherwise is believed while the index is current, and passed over while it is stale.
  const std::vector<std::uint8_t> nothing(expected.size());
  {
    const RetPartRequest request;
    RetPart* part = nullptr;
    ASSERT_EQ(RetPartNew(gsv, &part, &request, build.partition), kOk);
    ASSERT_EQ(RetPartOpenTable(gsv, part, PrtTable::kUid), kOk);
    std::vector<std::uint8_t> scores = nothing;
    // Overwrites the stored row with zeros, which differ from what the words give and so reveal
    // which source was used.
    EXPECT_EQ(XidStore(gsv, *program, &part->user_topics, {XidForm::kScores, scores}), kOk);
    EXPECT_EQ(RetPartFree(gsv, part), kOk);
  }
  EXPECT_EQ(evaluate(nullptr), std::pair(0, nothing));
  stale = true;
  EXPECT_EQ(evaluate(nullptr), std::pair(0, expected));
  EvprogFree(gsv, program);
}

}  // namespace
}  // namespace zum::test
