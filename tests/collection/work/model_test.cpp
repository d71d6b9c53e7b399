// A collection that is changed in every way, checked after each change against a map of keys to texts.
#include <array>
#include <map>
#include <optional>
#include <random>

#include "support/topic_set_fixture.h"
#include "work_fixture.h"

namespace zum::test {
namespace {

constexpr std::array kWords = {"fox", "hen", "owl", "cow", "elk", "ant", "bee", "wolf"};
// The Birds topic written by the constructor holds the same two words. check() hands both to
// ExpectTopicAgrees, so they must be changed together.
constexpr char kBirds[] = "hen, owl";

class Model : public TopicSetTest, public ::testing::WithParamInterface<bool> {
 protected:
  ~Model() override {
    collection.reset();
    session.reset();
  }

  // The initialisers of style and kb have run before this body. The topic set is written and
  // closed before the session is created, because the session is given its path.
  Model() {
    dir.write("kb/README", "");
    filled(open("kb/00000001.std", kNewSystem), "$control: 1\nBirds <Or>\n* \"hen\"\n* \"owl\"\n");
    close_all();
    session.emplace(false, [&](ZumSessionNewArgs& args) { args.topic_set = kb.c_str(); });
    reopen();
  }

  // The first call finds no collection to close. Later calls leave texts alone, so the next check
  // compares the map with what the collection kept across the close.
  void reopen() {
    if (collection) collection->close();
    collection.emplace(*session, dir, "c", [&](ZumCollectionOpenArgs& args) {
      args.style_directory = style.c_str();
      args.service_mode = ZUM_SERVICE_ALL;
    });
    ASSERT_EQ(collection->open_status(), ZUM_OK) << session->complaints();
  }

  std::string random_text() {
    std::string text;
    for (std::size_t words = 1 + random() % 3; words > 0; --words)
      text.append(text.empty() ? "" : " ").append(kWords[random() % kWords.size()]);
    return text;
  }

  // Needs at least one entry in texts, or the remainder below divides by zero. The key is returned
  // as a copy, so it stays valid while remove() erases its entry.
  std::string any_key() {
    auto key = texts.begin();
    std::advance(key, random() % texts.size());
    return key->first;
  }

  void add(const Texts& new_texts) {
    const Texts keys = collection->add(new_texts);
    for (std::size_t i = 0; i < keys.size(); ++i)
      texts[keys[i]] = new_texts[i];
  }

  void update(const std::string& key, const std::string& text) {
    // Cuts the directory and one separator off the key: with dir at /tmp/x, /tmp/x/a.txt gives
    // a.txt. The file must hold the new text before the update is submitted.
    dir.write(key.substr(dir.path().size() + 1), text);
    ASSERT_EQ(collection->submit(ZUM_SUBMIT_UPDATE, {key}), ZUM_OK);
    texts[key] = text;
  }

  void remove(const std::string& key) {
    ASSERT_EQ(collection->submit(ZUM_SUBMIT_DELETE, {key}), ZUM_OK);
    texts.erase(key);
  }

  void optimize(std::uint16_t options) {
    clock.advance_seconds(collection->record()->mode->maintenance_interval + 1);
    ASSERT_EQ(Optimize(*session, *collection, options), ZUM_OK);
  }

  // Keys come in the map's sorted order, and once each even if a text repeats the word. check()
  // compares with EXPECT_EQ, so the order counts.
  Texts expected(const std::string& word) const {
    Texts keys;
    for (const auto& [key, text] : texts) {
      // The added spaces make this a match of whole words, also at either end of the text: "hen"
      // is found in "hen fox" but would not be in "hens".
      if ((' ' + text + ' ').find(' ' + word + ' ') != std::string::npos) keys.push_back(key);
    }
    return keys;
  }

  /// Every word, and the topic, find what the map says.
  void check(const std::string& step) {
    SCOPED_TRACE(step);
    for (const char* word : kWords)
      EXPECT_EQ(Found(*session, *collection, word), expected(word)) << word;
    ExpectTopicAgrees(*session, "Birds", kBirds, kWords);
    EXPECT_EQ(session->complaints(), "");
    session->clear_messages();
  }

  // The seed is fixed for each parameter, so a failing run can be repeated.
  std::mt19937 random{GetParam() ? 7U : 8U};
  MovedClock clock;
  const std::string style = QuickStyle(dir, "quick", GetParam());
  const std::string kb = dir / "kb";
  std::optional<TestSession> session;  // Once the topic set is there.
  std::optional<TestCollection> collection;
  std::map<std::string, std::string> texts;
};

INSTANTIATE_TEST_SUITE_P(, Model, ::testing::Bool(),
                         [](const auto& run) { return run.param ? "WordCounts" : "Positions"; });

TEST_P(Model, EveryChangeAgreesWithAMapOfKeysToTexts) {
  // The first partition loses its only "hen" and "fox" before it is merged; then one key is updated twice.
  add({"hen fox"});
  const std::string first = texts.begin()->first;
  add({"cow elk", "ant"});
  add({"bee owl"});
  // The texts are now "wolf", "cow elk", "ant" and "bee owl", so searches for "fox" and "hen" must
  // find nothing.
  update(first, "wolf");
  check("an update");
  optimize(ZUM_OPTIMIZE_MERGE);
  check("a merge");
  const std::string again = any_key();
  update(again, "owl");
  update(again, "cow cow");
  check("two updates of one key");
  optimize(ZUM_OPTIMIZE_SQUEEZE);
  check("a squeeze");

  for (int step = 0; step < 60; ++step) {
    // An empty map forces an add, since any_key() needs an entry. Otherwise adds have two chances
    // in eight and each other change has one.
    const unsigned what = texts.empty() ? 0 : random() % 8;
    switch (what) {
      case 0:
      case 1: {
        Texts new_texts(1 + random() % 3);
        for (std::string& text : new_texts)
          text = random_text();
        add(new_texts);
        break;
      }
      case 2:
        update(any_key(), random_text());
        break;
      case 3:
        remove(any_key());
        break;
      case 4:
        optimize(ZUM_OPTIMIZE_MERGE);
        break;
      case 5:
        optimize(ZUM_OPTIMIZE_SQUEEZE);
        break;
      case 6:
        optimize(ZUM_OPTIMIZE_DEFRAGMENT | ZUM_OPTIMIZE_CLEAN);
        break;
      default:
        reopen();
        break;
    }
    check("step " + std::to_string(step) + ", change " + std::to_string(what));
    // An ASSERT that fails in a helper returns from that helper alone, so the loop has to stop
    // here, before later steps report the consequences of the first failure.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace zum::test
