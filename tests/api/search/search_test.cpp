/*
 * Runs searches through the public calls and checks what they find, how results are ordered and
 * capped, what is refused and what callbacks are told. Most tests share a fixture that indexes
 * four small documents in two steps and keeps their keys, so expected results are named by
 * position in that list. TestSearch starts a search and reads its results, and Listener records
 * the notices a search sends. Background searches need session.settle() before their results are
 * compared. Failing allocations are tried one after another, and the test of duration messages
 * opens sessions of its own.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <gmock/gmock.h>

#include "support/collection_fixture.h"
#include "support/faults.h"
#include "support/search_fixture.h"
#include "support/session_fixture.h"
#include "topic/query/parse_tree.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;
using Args = ZumSearchNewArgs;

// Records what a search tells its callback and can answer it. The search is given the listener's
// address, so a listener must stay in place and is declared before the search that uses it.
struct Listener {
  // A static function, because the library takes a plain function pointer; the listener itself
  // comes back through the data pointer.
  static std::int16_t Hear(void* self, const ZumSearchStatusArgs* notice) {
    auto* listener = static_cast<Listener*>(self);
    // Copies the record but not the arrays it points to, so the hits are taken out below while the
    // call still runs.
    listener->notices.push_back(*notice);
    // A document that is reported twice keeps its last score and counts once.
    for (int i = 0; i < notice->hit_count; ++i)
      listener->hits[notice->documents[i]] = notice->scores[i];
    // Without an answer of its own the listener returns 0, which lets the search go on; other
    // values can stop it.
    return listener->answer ? listener->answer(*notice) : 0;
  }

  void attach(Args& args) {
    args.callback = Hear;
    args.callback_data = this;
  }

  std::vector<ZumSearchStatusArgs> notices;
  std::map<ZumDocId, int> hits;
  std::function<std::int16_t(const ZumSearchStatusArgs&)> answer;
};

// Two partitions of two documents each.
class SearchTest : public SessionTest {
 protected:
  SearchTest() {
    // The filler adds 400 words to a text with a single "kitten", so this document scores lower
    // for that word than the short one, which has it three times. The tests of ranking rely on
    // this.
    std::string long_text = "A kitten and a dog met in the long grass.";
    for (int i = 0; i < 100; ++i)
      long_text += " Then time went by.";
    keys = pets.add({long_text, "Kittens, kittens, kittens."});
    // A second call to add, which makes the second partition. The keys are appended, so 0 and 1
    // are in the first partition, 2 and 3 in the second.
    for (const std::string& key : pets.add({"The dog sleeps.", "A bird sings to the dog."}))
      keys.push_back(key);
  }

  // Fills in the size, so that callers name only the settings they change.
  ZumStatus set(ZumSearch search, ZumSearchSetInfoArgs args) {
    args.size = sizeof(args);
    return ZumSearchSetInfo(search, &args);
  }

  // Built after the session and the directory, which belong to the base class, and destroyed
  // before them.
  TestCollection pets{session, dir, "pets"};
  std::vector<std::string> keys;
};
ZUM_WITH_AND_WITHOUT_THREADS(SearchTest);

TEST_P(SearchTest, FindsWhatTheQuerySays) {
  // The numbers are positions in keys. Unquoted, "kitten" also finds "Kittens" in document 1;
  // quoted, it finds only document 0. The pattern "s*s" meets "sleeps" in 2 and "sings" in 3. A
  // blank or null query finds every document.
  const std::pair<const char*, std::vector<int>> cases[] = {
      {"kitten", {0, 1}},
      {"\"kitten\"", {0}},
      {"dog and not kitten", {2, 3}},
      {"bird, sleep", {2, 3}},
      {"long grass", {0}},
      {"(kitten <Or> bird) <Sentence> dog", {0, 3}},
      {"s*s", {2, 3}},
      {"zebra", {}},
      {" ", {0, 1, 2, 3}},
      {nullptr, {0, 1, 2, 3}},
      // One of the alternatives is enough, also where a phrase has to become a sentence to hold them.
      {"<Phrase>(<Or>(<Sentence>(kitten, zebra), long), grass)", {0}},
      // The words of a phrase keep their order when a quoted part joins them.
      {"the <Phrase> \"dog sleeps\"", {2}},
  };
  for (const auto& [query, found] : cases) {
    std::vector<std::string> expected;
    for (const int index : found)
      expected.push_back(keys[index]);
    const TestSearch search(session, query);
    EXPECT_THAT(search.keys(), UnorderedElementsAreArray(expected)) << (query != nullptr ? query : "null");
    EXPECT_EQ(search.scores().size(), found.size());
    // These searches run in the foreground, so they are finished, at 1000, as soon as they have
    // been created.
    EXPECT_EQ(search.info().progress, 1000);
  }
  EXPECT_EQ(session.complaints(), "");
}

TEST_P(SearchTest, AWordIsFoundAsTheTextHasIt) {
  // A second collection beside pets. Searches here cover both, but no document of pets holds the
  // words asked for.
  const TestCollection texts(session, dir, "texts");
  const std::vector<std::string> written =
      texts.add({"This is a well-known fact about e-mail.", "Don't forget O'Reilly's book on a/b tests.",
                 "Send your email today."});
  const std::vector<std::string> none;
  // The match is not symmetric: "e-mail" also finds the joined "email", but "wellknown" does not
  // find the hyphenated "well-known".
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"well-known", {written[0]}},
      {"e-mail", {written[0], written[2]}},
      {"wellknown", none},
      {"don't", {written[1]}},
      {"O'Reilly", {written[1]}},
      {"a/b", {written[1]}},
      {"reilly's book", {written[1]}},
      // Within a phrase or a proximity operator the word is found as the index holds it, in pieces or joined, and
      // a phrase goes on after the pieces.
      {"a well-known fact about", {written[0]}},
      {"about e-mail", {written[0]}},
      {"your e-mail today", {written[2]}},
      {"e-mail fact", none},
      {"well-known about", none},
      {"e-mail <Sentence> fact", {written[0]}},
      {"<Sentence>(e-mail, fact)", {written[0]}},
      {"e-mail <Near/10> fact", {written[0]}},
      {"don't <Sentence> book", {written[1]}},
      // In quotes the word is taken as it is typed: its pieces side by side, each the word itself.
      {"\"e-mail\"", {written[0]}},
      {"\"don't\"", {written[1]}},
      {"\"O'Reilly's\" book", {written[1]}},
      {"\"well-know\"", none}};
  for (const auto& [query, found] : cases)
    EXPECT_THAT(TestSearch(session, query).keys(), UnorderedElementsAreArray(found)) << query;

  // A parser of the application's own keeps the word whole, as it asks; so does one whose spellings would not parse.
  ZumQParserNewArgs whole = ZUM_RECORD_INIT(ZumQParserNewArgs);
  // With both options off, "don't" stays one word and meets nothing in the index, which has it in
  // pieces.
  whole.autohyphen = whole.split_words = ZUM_NO;
  ZumQParser parser = nullptr;
  ASSERT_EQ(ZumQParserNew(session, &parser, &whole), ZUM_OK);
  EXPECT_THAT(TestSearch(session, "don't", [&](Args& args) { args.parser = parser; }).keys(), IsEmpty());
  // Only autohyphen comes back on; split_words stays off. The semicolon within the backquotes must
  // lead to an empty result with status ZUM_OK and no complaint, not to a syntax error.
  whole.autohyphen = ZUM_YES;
  ASSERT_EQ(ZumQParserNew(session, &parser, &whole), ZUM_OK);
  const TestSearch odd(session, "`well-known;`", [&](Args& args) { args.parser = parser; });
  EXPECT_EQ(odd.status(), ZUM_OK);
  EXPECT_THAT(odd.keys(), IsEmpty());
  EXPECT_EQ(session.complaints(), "");
}

TEST_P(SearchTest, AQueryIsTakenWholeUpToItsLimit) {
  // Leaves room for exactly the six letters of "kitten", so the word ends on the last character
  // allowed and is lost if the text is cut even by one.
  const std::string blanks(kMaxQueryLength - std::string_view("kitten").size(), ' ');
  EXPECT_THAT(TestSearch(session, (blanks + "kitten").c_str()).keys(), UnorderedElementsAre(keys[0], keys[1]));
  // Here "bird" begins at offset 32759. If the end of the text were dropped, document 3 would be
  // missing from the result.
  const std::string split = "kitten or" + std::string(32750, ' ') + "bird";
  EXPECT_THAT(TestSearch(session, split.c_str()).keys(), UnorderedElementsAre(keys[0], keys[1], keys[3]));

  // One blank more than the limit allows.
  const std::string longer = " " + blanks + "kitten";
  // The text that is too long is tried once as the query and once as the restriction, each time
  // beside a good partner.
  for (const auto& [text, restriction] : {std::pair(longer.c_str(), "dog"), {"dog", longer.c_str()}}) {
    const TestSearch refused(session, text, [asked = restriction](Args& args) { args.restriction_query = asked; });
    EXPECT_EQ(refused.status(), ZUM_ERROR_TOO_LARGE);
    EXPECT_EQ(refused.get(), nullptr);
    EXPECT_THAT(session.complaints(), testing::HasSubstr("E1-0147"));
  }
}

TEST_P(SearchTest, OrdersCapsAndAddressesItsResults) {
  // All four documents match, but only two are kept: found_count counts the matches, result_count
  // what can be read.
  const TestSearch best(session, "dog <Or> kitten", [](Args& args) { args.maximum = 2; });
  EXPECT_EQ(best.info().result_count, 2);
  EXPECT_EQ(best.info().found_count, 4);
  EXPECT_GE(best.scores()[0], best.scores()[1]);
  // Starts at a value that is not expected, so a call that reports success without writing the
  // position is noticed.
  std::int32_t position = 7;
  EXPECT_EQ(ZumSearchDocIdToNth(best, best.documents()[1], &position), ZUM_OK);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(ZumSearchDocIdToNth(best, 9999, &position), ZUM_ERROR);
  // Positions start at 0, so with two results 2 is the first one past the end.
  EXPECT_EQ(ZumSearchNthToDocId(best, 2, nullptr, nullptr), ZUM_ERROR);
  EXPECT_EQ(ZumSearchNthToDocId(best, -1, nullptr, nullptr), ZUM_ERROR);

  // Without a sort the best score comes first; the next check reverses that and also shows that
  // the case of the sort words does not matter.
  EXPECT_THAT(TestSearch(session, "kitten").keys(), ElementsAre(keys[1], keys[0]));
  EXPECT_THAT(TestSearch(session, "kitten", [](Args& args) { args.sort = "sCoRe ASC"; }).keys(),
              ElementsAre(keys[0], keys[1]));
  // Brings the expected keys into the order that the sort by ZumPtlKey should give. The fixture is
  // built anew for each test, so no other test sees the change.
  std::sort(keys.begin(), keys.end());
  // Sorted results have a ceiling. Asking for 20000 or -2 reports that it was applied, while -1
  // takes the same ceiling without a special status.
  for (const auto& [maximum, status] :
       {std::pair<int, int>{20000, ZUM_RESULTS_CAPPED}, {-2, ZUM_RESULTS_CAPPED}, {-1, ZUM_OK}}) {
    const TestSearch sorted(session, "dog, kitten", [asked = maximum](Args& args) {
      args.sort = "ZumPtlKey asc score desc";
      args.maximum = asked;
    });
    EXPECT_EQ(sorted.status(), status);
    EXPECT_EQ(sorted.info().maximum, ZUM_MAX_SORTED_RESULTS);
    EXPECT_EQ(sorted.keys(), keys);
  }
}

TEST_P(SearchTest, RestrictionsMapsAndSecurityNarrowIt) {
  // Three documents have "dog", but only document 0 also has a kitten.
  EXPECT_THAT(TestSearch(session, "dog", [](Args& args) { args.restriction_query = "kitten"; }).keys(),
              ElementsAre(keys[0]));
  // A restriction selects without ranking, so with no query each result gets the same score of
  // 100.
  const TestSearch unranked(session, nullptr, [](Args& args) { args.restriction_query = "kitten"; });
  EXPECT_THAT(unranked.scores(), ElementsAre(100, 100));
  const TestSearch kittens(session, "kitten");
  // An earlier search narrows the new one to its own results, whether these were ranked or not.
  for (ZumSearch previous : {kittens.get(), unranked.get()})
    EXPECT_THAT(TestSearch(session, "dog", [&](Args& args) { args.previous = previous; }).keys(), ElementsAre(keys[0]));

  const ZumQueryMapEntry entries[] = {{"dog", nullptr, ZUM_WEIGHT_REQUIRED},
                                      {"kitten or zebra", nullptr, ZUM_WEIGHT_EXCLUDED},
                                      {"bird sings", nullptr, 80}};
  // The call takes an array of pointers, so the entries have to live on until the search has been
  // created.
  const ZumQueryMapEntry* map[] = {&entries[0], &entries[1], &entries[2]};
  const TestSearch mapped(session, nullptr, [&](Args& args) {
    args.map = map;
    args.map_count = 3;
  });
  // "dog" requires 0, 2 and 3, the excluded entry removes 0, and the weighted "bird sings" only
  // lifts 3 above 2.
  EXPECT_THAT(mapped.keys(), ElementsAre(keys[3], keys[2]));

  auto spawn = ZUM_RECORD_INIT(ZumSessionSpawnArgs);
  // The guest searches the same collection, but its security query hides whatever has no bird,
  // although the query itself never mentions one.
  spawn.security_query = "bird";
  ZumSession guest = nullptr;
  ASSERT_EQ(ZumSessionSpawn(session, &guest, &spawn), ZUM_OK);
  EXPECT_THAT(TestSearch(guest, "dog").keys(), ElementsAre(keys[3]));
  EXPECT_EQ(ZumSessionFree(guest), ZUM_OK);
  EXPECT_EQ(session.complaints(), "");
}

TEST_P(SearchTest, RefusedRequestsLeaveNothing) {
  // The temporary is destroyed at the end of this statement and takes its search along, which
  // leaves a dead handle. It must still be refused after another search has been created below.
  ZumSearch freed = TestSearch(session, "kitten").get();
  const TestSearch live(session, "kitten");
  ZumQParser freed_parser = nullptr;
  const ZumQParserNewArgs parser_args = ZUM_RECORD_INIT(ZumQParserNewArgs);
  ASSERT_EQ(ZumQParserNew(session, &freed_parser, &parser_args), ZUM_OK);
  ASSERT_EQ(ZumQParserFree(freed_parser), ZUM_OK);
  const ZumQueryMapEntry* no_entry = nullptr;
  ZumCollection no_collection = nullptr;
  const std::pair<Args, ZumStatus> cases[] = {
      {{.continuous = ZUM_YES}, ZUM_ERROR_BAD_ARGUMENT},
      {{.callback_mode = ZUM_YES}, ZUM_ERROR_MISSING_ARGUMENT},
      {{.sort = "score"}, ZUM_ERROR_BAD_ARGUMENT},
      {{.sort = "score upwards"}, ZUM_ERROR_BAD_ARGUMENT},
      {{.query_field = "$f", .query = "kitten"}, ZUM_ERROR_BAD_ARGUMENT},
      {{.query = "kitten", .map_count = 1, .map = &no_entry}, ZUM_ERROR_BAD_ARGUMENT},
      {{.map_count = 1}, ZUM_ERROR_BAD_ARGUMENT},
      {{.restriction_field = "$f", .restriction_query = "kitten"}, ZUM_ERROR_BAD_ARGUMENT},
      {{.previous = live, .restriction_field = ""}, ZUM_ERROR_BAD_ARGUMENT},
      {{.previous = freed}, ZUM_ERROR_BAD_HANDLE},
      {{.query = "kitten", .parser = freed_parser}, ZUM_ERROR_BAD_HANDLE},
      {{.restriction_query = "kitten", .restriction_parser = freed_parser}, ZUM_ERROR_BAD_HANDLE},
      {{.collection_count = 1, .collections = &no_collection}, ZUM_ERROR_BAD_HANDLE},
      {{.restriction_query = "dog", .query = "(kitten"}, ZUM_ERROR_QUERY_SYNTAX},
      {{.query_field = "$absent"}, ZUM_ERROR},
  };
  // Taken by value, because the size has to be filled in before the call.
  for (auto [args, status] : cases) {
    args.size = sizeof(args);
    // Starts as a live handle, so the check for null below proves that a refusal clears it.
    ZumSearch search = live;
    // The first refusal may set up things that the session keeps. Blocks are therefore counted
    // after it, and the same refusal repeated must not add any.
    EXPECT_EQ(ZumSearchNew(session, &search, &args), status);
    const std::size_t blocks = session.blocks_in_use();
    EXPECT_EQ(ZumSearchNew(session, &search, &args), status);
    EXPECT_EQ(search, nullptr);
    EXPECT_EQ(session.blocks_in_use(), blocks);
  }
}

TEST_P(SearchTest, ASearchThatRunsOutOfMemoryFailsOrIsWhole) {
  // Fixes the right answer, three results, before any allocation is made to fail.
  ASSERT_EQ(TestSearch(session, "dog").info().result_count, 3);
  auto args = ZUM_RECORD_INIT(Args);
  args.query = "dog";
  const int failures = FailEach(kAllocations, [&](const ScopedFault&) {
    ZumSearch search = nullptr;
    const ZumStatus status = ZumSearchNew(session, &search, &args);
    // A status and a handle must agree: a failure never comes with a search, nor success without
    // one.
    ASSERT_EQ(status == ZUM_OK, search != nullptr);
    if (search == nullptr) return;
    // Position 2 is the third and last result. A search that reports success but lost a hit to the
    // failed allocation would have nothing there.
    EXPECT_EQ(ZumSearchNthToDocId(search, 2, nullptr, nullptr), ZUM_OK) << session.complaints();
    ZumSearchFree(search);
  });
  // Guards against a loop in which hardly any allocation was made to fail, when the checks above
  // would prove little.
  EXPECT_GT(failures, 10);
}

// A query that could not be read for want of memory is no syntax error: whichever allocation failed, the search
// answers the memory error.
TEST_P(SearchTest, AQueryReadWithoutMemoryAnswersTheMemoryError) {
  auto args = ZUM_RECORD_INIT(Args);
  // Mixes a weight, a quoted phrase, a zone expression with a list, and a proximity operator, so
  // that the failures fall into many parts of the parser.
  args.query = "[.5] (kitten 'long grass' <In> (x, y) or dog, <Near/2>(bird, sings))";
  int unread = 0;
  FailEach(kAllocations, [&](const ScopedFault&) {
    // The text of the complaints decides below whether this round failed in parsing, so those of
    // earlier rounds must be gone.
    session.clear_messages();
    ZumSearch search = nullptr;
    const ZumStatus status = ZumSearchNew(session, &search, &args);
    EXPECT_NE(status, ZUM_ERROR_QUERY_SYNTAX) << session.complaints();
    if (session.complaints().find("Cannot parse the query") != std::string::npos) {
      ++unread;
      EXPECT_EQ(status, ZUM_ERROR_OUT_OF_MEMORY) << session.complaints();
    }
    if (search != nullptr) ZumSearchFree(search);
  });
  // At least one failure must have struck while the query was being read, or the check of the
  // status never ran.
  EXPECT_GT(unread, 0);
}

// The duration of a search is a status message: it reaches an application or a log that asks for such messages, and
// only those.
TEST(SearchDuration, ReachesWhoeverAsksForStatusMessages) {
  const TempDir dir;
  const std::string log = dir / "searches.log";
  // Both the level and the text have to match, so the same words at another level do not count.
  const auto count_durations = [](const TestSession& session) {
    const std::vector<AppMessage> messages = session.messages();
    return std::count_if(messages.begin(), messages.end(), [](const AppMessage& message) {
      return message.level == ZUM_LEVEL_STATUS && message.text.find("The search took") != std::string::npos;
    });
  };
  // Output and log levels are independent: a message can be shown, logged, both or neither. Output
  // levels of 0 stand for the default, which shows the duration, whereas naming only errors hides
  // it.
  const struct {
    const char* name;
    std::uint16_t output_levels;
    std::uint16_t log_levels;
    long shown;
    bool logged;
  } cases[] = {
      {"default", 0, 0, 1, false},
      {"quiet", ZUM_LEVEL_ERROR, 0, 0, false},
      {"output", ZUM_LEVEL_ERROR | ZUM_LEVEL_STATUS, 0, 1, false},
      {"log", ZUM_LEVEL_ERROR, ZUM_LEVEL_STATUS, 0, true},
  };
  for (const auto& row : cases) {
    // The rows share one log path, so what an earlier row wrote must not be read as the result of
    // this one.
    std::filesystem::remove(log);
    TestSession session(false, [&](ZumSessionNewArgs& args) {
      args.output_levels = row.output_levels;
      args.log_levels = row.log_levels;
      if (row.log_levels != 0) args.log_file = log.c_str();
    });
    ASSERT_NE(session.get(), nullptr) << row.name << session.complaints();
    // Named after the row, because the rows also share the directory.
    const TestCollection pets(session, dir, row.name);
    pets.add({"The dog sleeps."});
    session.clear_messages();
    { const TestSearch search(session, "dog"); }
    EXPECT_EQ(count_durations(session), row.shown) << row.name;
    // Closed before the file is read, so that nothing of the log is still held by the session.
    session.close();
    // A row without a log has no file; the stream then fails to open and yields an empty text,
    // which counts as not logged.
    std::ifstream file(log);
    const std::string logged{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(logged.find("The search took") != std::string::npos, row.logged) << row.name << ": " << logged;
  }
}

TEST_P(SearchTest, CoversOnlyItsCollectionsAndForgetsAClosedOne) {
  TestCollection farm(session, dir, "farm");
  const std::string sheepdog = farm.add({"A dog herds the sheep."})[0];
  // The argument takes a pointer to handles, so the handle needs a variable that lives through the
  // call.
  ZumCollection chosen = farm;
  const TestSearch one(session, "dog", [&](Args& args) {
    args.collection_count = 1;
    args.collections = &chosen;
  });
  EXPECT_THAT(one.keys(), ElementsAre(sheepdog));
  // Leaving the count at zero covers all open collections, so covering none takes this special
  // value.
  EXPECT_THAT(TestSearch(session, "dog", [](Args& args) { args.collection_count = ZUM_NO_HANDLES; }).keys(), IsEmpty());

  Listener listener;
  const TestSearch both(session, "dog", [&](Args& args) { listener.attach(args); });
  // Closing a collection takes its documents out of a finished search. Of the four dogs only the
  // one in farm is left, the listener is told, and the search no longer lists pets.
  pets.close();
  EXPECT_THAT(both.keys(), ElementsAre(sheepdog));
  EXPECT_EQ(listener.notices.back().notice, ZUM_SEARCH_DELETED);
  auto request = ZUM_RECORD_INIT(ZumSearchGetInfoArgs);
  request.list_collections = ZUM_YES;
  ZumSearchGetInfoResult* info = nullptr;
  ASSERT_EQ(ZumSearchGetInfo(both, &request, &info), ZUM_OK);
  EXPECT_THAT(std::vector(info->collections, info->collections + info->collection_count), ElementsAre(chosen));
  EXPECT_EQ(ZumSearchGetInfoFree(info), ZUM_OK);
}

TEST_P(SearchTest, CallbackModeHandsOverTheSameHitsAndKeepsNone) {
  // An ordinary search gives the documents and scores that the callback should receive.
  const TestSearch kept(session, "dog");
  std::map<ZumDocId, int> expected;
  for (std::size_t i = 0; i < kept.documents().size(); ++i)
    expected[kept.documents()[i]] = kept.scores()[i];

  Listener listener;
  const TestSearch search(session, "dog", [&](Args& args) {
    listener.attach(args);
    args.callback_mode = ZUM_YES;
  });
  EXPECT_EQ(listener.hits, expected);
  // One notice for each of the two partitions, then the one that ends the search.
  ASSERT_EQ(listener.notices.size(), 3);
  EXPECT_EQ(listener.notices[1].searched_count, 2);
  EXPECT_EQ(listener.notices[2].notice, ZUM_SEARCH_FINISHED);
  // The hits were only handed over, so there is nothing to address by position, to merge or to
  // flush.
  EXPECT_EQ(ZumSearchNthToDocId(search, 0, nullptr, nullptr), ZUM_ERROR_BAD_HANDLE);
  EXPECT_EQ(ZumSearchMerge(search), ZUM_ERROR);
  EXPECT_EQ(set(search, {.flush_on_add = ZUM_YES}), ZUM_ERROR_BAD_ARGUMENT);
}

TEST_P(SearchTest, ACallbackMayStopOrFreeItsSearch) {
  // A foreground search calls back before ZumSearchNew returns, a background one perhaps later;
  // stopping and freeing must work both ways.
  for (const ZumBoolean background : {ZUM_NO, ZUM_YES}) {
    Listener listener;
    const auto listen = [&](Args& args) {
      listener.attach(args);
      args.background = background;
    };
    listener.answer = [](const ZumSearchStatusArgs&) { return 1; };
    // The search is stopped at its first notice but keeps the hits of that partition. These are
    // documents 2 and 3, so the partition added last is searched first.
    const TestSearch stopped(session, "dog", listen);
    session.settle();
    EXPECT_THAT(stopped.keys(), UnorderedElementsAre(keys[2], keys[3]));

    listener.notices.clear();
    // The search is freed from within its own callback, so the library must not touch it after the
    // call returns, nor send another notice.
    listener.answer = [](const ZumSearchStatusArgs& notice) { return ZumSearchFree(notice.search); };
    const TestSearch freed(session, "dog", listen);
    session.settle();
    EXPECT_EQ(listener.notices.size(), 1);
    // The handle was freed in the callback and must be dead by now.
    EXPECT_EQ(ZumSearchMerge(freed), ZUM_ERROR_BAD_HANDLE);
  }
}

TEST_P(SearchTest, HitsWaitForAMergeAndTheMaximumOnlyFalls) {
  Listener listener;
  const TestSearch search(session, "dog", [&](Args& args) {
    listener.attach(args);
    args.flush_on_add = ZUM_NO;
  });
  // Without flushing, only the hits of the first partition searched, documents 2 and 3, are
  // visible. Document 0 waits until the merge, which brings the count to three.
  EXPECT_EQ(search.info().result_count, 2);
  EXPECT_EQ(search.info().unmerged, ZUM_YES);
  EXPECT_EQ(ZumSearchMerge(search), ZUM_OK);
  EXPECT_EQ(search.info().result_count, 3);
  EXPECT_EQ(set(search, {.maximum = ZUM_NO_LIMIT}), ZUM_ERROR_BAD_ARGUMENT);
  // Lowering the maximum is allowed, and turning on flushing in the same call merges once more.
  EXPECT_EQ(set(search, {.maximum = 1, .flush_on_add = ZUM_YES}), ZUM_OK);
  EXPECT_EQ(search.info().result_count, 1);
  const auto merges = [&] {
    return std::count_if(listener.notices.begin(), listener.notices.end(),
                         [](const ZumSearchStatusArgs& notice) { return notice.notice == ZUM_SEARCH_MERGED; });
  };
  // One merge was asked for by ZumSearchMerge, the other came with the change to flushing. The
  // refused call between them caused none.
  EXPECT_EQ(merges(), 2);
  EXPECT_EQ(set(search, {.flush_on_add = ZUM_YES}), ZUM_OK);
  EXPECT_EQ(merges(), 2) << "only a change to flushing merges";
}

TEST_P(SearchTest, AContinuousSearchFindsLaterDocumentsUntilItIsStopped) {
  // Both flags are set together, since a continuous search in the foreground is refused.
  const auto continuous = [](Args& args) { args.background = args.continuous = ZUM_YES; };
  const TestSearch search(session, "bird", continuous);
  // A continuous search waits for more documents, so its progress must stay short of the 1000 that
  // means finished.
  EXPECT_LE(search.info().progress, 990);
  session.settle();
  EXPECT_THAT(search.keys(), ElementsAre(keys[3]));

  const std::string later = pets.add({"Another bird."})[0];
  // The new document is found in the background, so the results may be read only after the session
  // has settled.
  session.settle();
  EXPECT_THAT(search.keys(), UnorderedElementsAre(keys[3], later));

  EXPECT_EQ(set(search, {.stop = ZUM_YES}), ZUM_OK);
  pets.add({"The last bird."});
  session.settle();
  // The stopped search keeps its two results but does not take up the third bird.
  EXPECT_EQ(search.info().result_count, 2);

  // These two are left to the session: one waits, and one has not begun.
  auto args = ZUM_RECORD_INIT(Args);
  continuous(args);
  // The second call overwrites the first handle, and neither search is freed here, so both are
  // still open when the session ends.
  ZumSearch left = nullptr;
  EXPECT_EQ(ZumSearchNew(session, &left, &args), ZUM_OK);
  session.settle();
  EXPECT_EQ(ZumSearchNew(session, &left, &args), ZUM_OK);
}

}  // namespace
}  // namespace zum::test
