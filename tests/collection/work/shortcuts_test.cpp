// Topic indexes, the spanning word list and caches make a search faster, and must leave its answer as it is.
#include <map>
#include <random>

#include "engine/retrieval/retrieval.h"
#include "engine/retrieval/run.h"
#include "support/topic_set_fixture.h"
#include "work_fixture.h"

namespace zum::test {
namespace {

using Scores = std::map<std::string, int>;      // By key.
using Answers = std::map<std::string, Scores>;  // By query.

constexpr int kPartitions = 3;
constexpr int kDocumentsPerPartition = 11;
constexpr int kWordsPerDocument = 7;

/// Each partition lacks other words, so that a word has another row in each.
Texts DocumentsOf(int partition) {
  // The order matters, because a partition leaves out as many words from the front as its number:
  // partition 0 draws from all twelve, partition 1 lacks "ant", and partition 2 lacks "ant" and
  // "walk".
  const Texts words = {"ant", "walk", "Walk", "walks", "walked", "talk", "hen", "owl", "red", "fox", "smith", "smyth"};
  std::mt19937 random(partition);
  Texts documents(kDocumentsPerPartition);
  for (std::string& text : documents) {
    for (int i = 0; i < kWordsPerDocument; ++i)
      text += words[partition + random() % (words.size() - partition)] + ' ';
    // Each text ends in "red fox" or "hen", whatever was drawn before, which gives the phrase
    // query and the topics something to find.
    text += random() % 2 == 0 ? "red fox" : "hen";
  }
  return documents;
}

Answers AnswersTo(ZumSession session, const TestCollection& collection, const Texts& queries) {
  Answers answers;
  // The search arguments take a pointer to the handle, so it is held in a local that outlives each
  // search.
  ZumCollection searched = collection;
  for (const std::string& query : queries) {
    const TestSearch search(session, query.c_str(), [&](ZumSearchNewArgs& args) {
      args.collections = &searched;
      args.collection_count = 1;
    });
    EXPECT_EQ(search.status(), ZUM_OK) << query;
    const std::vector<int> scores = search.scores();
    // Two empty answers would compare equal and prove nothing, so each query has to find
    // something.
    EXPECT_FALSE(scores.empty()) << query;
    // Scores and keys are paired by position: the first key gets the first score, and so on.
    auto score = scores.begin();
    for (const std::string& key : search.keys())
      answers[query][key] = *score++;
  }
  return answers;
}

/// Retrievals of the system's topics. Their scores are by the number of the document.
Answers AnswersToTopics(GlobalState* gsv, const Texts& names) {
  Answers answers;
  for (const std::string& name : names) {
    TopicId topic = kNoTopic;
    EXPECT_EQ(TopLookup(gsv, TopSetOfKind(gsv, TopicSetRole::kSystem), TopicLookup::kIdOfName, name.c_str(), &topic),
              kOk);
    Retrieval* retrieval = nullptr;
    EXPECT_EQ(PretNew(gsv, &retrieval, nullptr, {.query = topic}), kOk);
    // The EXPECT above does not end the function, so a retrieval that was not made is skipped here
    // before it is used.
    if (retrieval == nullptr) continue;
    // Creates the entry for this topic and passes its address to the callback, which captures
    // nothing. Entries of a std::map stay where they are when others are added.
    retrieval->callback_datum = &answers[name];
    retrieval->callback = [](GlobalState*, void* scores, Retrieval*, RetrievalEvent,
                             const RetPart* part) -> StatusCode {
      for (std::size_t i = 0; part != nullptr && i < part->scores.size(); ++i) {
        // Documents without a positive score are left out. The key is the partition's base plus
        // the position in it: with a base of 100, position 3 becomes "103".
        if (part->scores[i] > 0)
          (*static_cast<Scores*>(scores))[std::to_string(part->partition->base + i)] = part->scores[i];
      }
      // Only a search that has had to evaluate the topic opens the word index.
      if (part != nullptr) {
        // Holds in both directions: with a topic index the word index must stay closed, and
        // without one it must be open. The same callback thus serves the runs before and after the
        // indexes are deleted.
        EXPECT_EQ(part->words == nullptr, part->partition->sid != nullptr);
      }
      return kOk;
    };
    EXPECT_EQ(RetEngAcalc(gsv, retrieval), kOk);
    PretRelease(gsv, retrieval);
    EXPECT_FALSE(answers[name].empty()) << name;
  }
  return answers;
}

using Shortcuts = TopicSetTest;

TEST_F(Shortcuts, TheSpanningWordListAndWarmCachesChangeNoResult) {
  // Covers plain and quoted words, case, wildcards at either end and inside, sound, a phrase,
  // nearness and negation. The last query also names a word that no document holds.
  const Texts queries = {"ant",
                         "walk",
                         "\"walk\"",
                         "<Case><Word>Walk",
                         "wal*",
                         "*alk",
                         "?al*s",
                         "<Soundex>smith",
                         "red fox",
                         "wal* <Near> sm?th",
                         "walk <And> <Not> ant",
                         "ant, owl, absent"};
  const TestSession session;
  const TestCollection collection(session, dir);
  for (int partition = 0; partition < kPartitions; ++partition)
    collection.add(DocumentsOf(partition));
  // Shows that the first answers are found without the spanning list; otherwise the comparison
  // further down would set the list against itself.
  ASSERT_EQ(collection.record()->spanning_list, nullptr);
  const Answers plain = AnswersTo(session, collection, queries);
  // The same session and collection search again, so this run can use whatever the first one left
  // in the caches.
  EXPECT_EQ(AnswersTo(session, collection, queries), plain);

  auto args = ZUM_RECORD_INIT(ZumAdminAssistArgs);
  args.collection = collection;
  ASSERT_EQ(ZumAdminAssist(session, &args), ZUM_OK);
  ASSERT_NE(collection.record()->spanning_list, nullptr);
  EXPECT_EQ(AnswersTo(session, collection, queries), plain);
  EXPECT_EQ(session.complaints(), "");
}

TEST_F(Shortcuts, TopicIndexesChangeNoResult) {
  dir.write("kb/README", "");
  // Chase is built from the other two topics, so its scores depend on theirs as well as on its own
  // operator.
  filled(open("kb/00000001.std", kNewSystem),
         "$control: 1\nBirds <Accrue>\n* 0.5 \"hen\"\n* 0.8 \"owl\"\n"
         "Hunter <Phrase>\n* \"red\"\n* \"fox\"\nChase <And>\n* Birds\n* Hunter\n");
  close_all();
  const Texts topics = {"Birds", "Hunter", "Chase"};
  const std::string kb = dir / "kb";
  const auto with_topics = [&](ZumSessionNewArgs& args) { args.topic_set = kb.c_str(); };
  Answers indexed;
  {
    const TestSession session(false, with_topics);
    const TestCollection collection(session, dir);
    for (int partition = 0; partition < kPartitions; ++partition)
      collection.add(DocumentsOf(partition));
    // One index file for each partition shows that the answers taken next can come from the
    // indexes.
    ASSERT_EQ(std::ssize(FilesIn(dir / "c/topicidx", ".sid")), kPartitions);
    indexed = AnswersToTopics(session.gsv(), topics);
    EXPECT_EQ(AnswersToTopics(session.gsv(), topics), indexed);
    EXPECT_EQ(session.complaints(), "");
  }
  // The block above has ended, so its session and collection are gone before the index files are
  // removed.
  for (const auto& file : std::filesystem::directory_iterator(dir / "c/topicidx"))
    std::filesystem::remove_all(file);
  // A new session and collection start without the earlier ones' open partitions, so the topics
  // have to be evaluated from the word index. The scores must still equal the indexed ones.
  const TestSession session(false, with_topics);
  const TestCollection collection(session, dir);
  EXPECT_EQ(AnswersToTopics(session.gsv(), topics), indexed);
  // Neither opening nor searching has written the indexes back, so the last answers were found
  // without them.
  EXPECT_THAT(FilesIn(dir / "c/topicidx", ".sid"), ::testing::IsEmpty());
}

}  // namespace
}  // namespace zum::test
