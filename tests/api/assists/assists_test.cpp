/*
 * Tests assists through the public interface: which sources they list, how word lists and
 * knowledge bases are browsed, searched and expanded, and what is refused. The `Assists` fixture
 * sets up a collection with a word list and an assist over it, and `KnowledgeAssists` adds a
 * knowledge base and a fresh assist that includes it. Their helpers fill an argument record, make
 * the call, copy the result into standard containers and free it, so that tests compare plain
 * values. Helpers such as `browse` and `find` work on the member `assist`, and a test that needs
 * another collection replaces that member first.
 */
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "collection/handles/session.h"
#include "core/base/characters.h"
#include "core/language/language.h"
#include "core/stemming/soundex.h"
#include "core/values/operator_names.h"
#include "support/collection_fixture.h"
#include "support/faults.h"
#include "support/search_fixture.h"
#include "support/session_fixture.h"
#include "zum/zum.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using Words = std::vector<std::string>;

// Copies the strings, so the list stays good after the result that held them is freed.
Words Texts(const char* const* words, std::uint32_t count) { return {words, words + count}; }

// The cast starts from a signed integer of pointer width, so -1 becomes a pointer with all its
// bits set.
ZumKB Source(std::intptr_t value) { return reinterpret_cast<ZumKB>(value); }

// The sources are pointers of the application's width, not 32-bit numbers.
TEST(AssistSources, AreTheSixSmallestNegativePointers) {
  // The order matters, since the loop finds the constant for a value at index -1 - value: -1 at 0,
  // -6 at 5. Words are thus -1, stems -2, cases -3 and sounds -4, the numbers that `find` shows.
  const ZumKB named[] = {ZUM_ASSIST_WORDS,  ZUM_ASSIST_STEMS,    ZUM_ASSIST_CASES,
                         ZUM_ASSIST_SOUNDS, ZUM_ASSIST_SOURCE_5, ZUM_ASSIST_SOURCE_6};
  for (std::intptr_t value = -1; value >= -6; --value) {
    EXPECT_EQ(named[-1 - value], Source(value));
    EXPECT_TRUE(ZUM_IS_ASSIST_SOURCE(Source(value)));
  }
  int object = 0;
  // The neighbours on both sides of the range, an ordinary object, and -1 cut to 32 bits, which is
  // a different pointer where pointers have 64.
  for (const ZumKB other : {Source(-7), Source(0), reinterpret_cast<ZumKB>(&object),
                            reinterpret_cast<ZumKB>(static_cast<std::uintptr_t>(0xFFFFFFFFU))}) {
    EXPECT_FALSE(ZUM_IS_ASSIST_SOURCE(other));
  }
}

// Starts each test with one collection, its word list and an assist made with default arguments.
class Assists : public SessionTest {
 protected:
  Assists() {
    // The words are chosen to form groups: Walking and WALKING differ only in case, walked and
    // walks come from one stem, and Smith and smyth sound alike.
    collection.add({"Walking walked walks WALKING fox foxes", "Smith smyth smithy fishing fished fisher"});
    build_word_list(collection);
    assist = make({});
  }

  void build_word_list(ZumCollection target) {
    // `ASSERT_EQ` needs a function that returns void and leaves only that function, so a caller
    // goes on after a failure here.
    auto args = ZUM_RECORD_INIT(ZumAdminAssistArgs);
    args.collection = target;
    ASSERT_EQ(ZumAdminAssist(session, &args), ZUM_OK) << session.complaints();
  }

  // Null after a failure.
  ZumAssist make(ZumAssistNewArgs args, ZumStatus expected = ZUM_OK) {
    // The size is filled in here, so a test names only the fields it cares about. The rest stay
    // zero, and a count of zero gives the assist what the session has open, while `ZUM_NO_HANDLES`
    // gives it none.
    args.size = sizeof(args);
    ZumAssist made = nullptr;
    EXPECT_EQ(ZumAssistNew(session, &made, &args), expected) << session.complaints();
    return made;
  }

  std::vector<ZumKB> sources(ZumAssist of) {
    auto args = ZUM_RECORD_INIT(ZumAssistGetInfoArgs);
    args.list_sources = ZUM_YES;
    ZumAssistGetInfoResult* info = nullptr;
    EXPECT_EQ(ZumAssistGetInfo(of, &args, &info), ZUM_OK);
    // The handles are copied in the order reported, which the tests compare too.
    std::vector<ZumKB> list(info->sources, info->sources + info->source_count);
    EXPECT_EQ(ZumAssistGetInfoFree(info), ZUM_OK);
    return list;
  }

  // What a browse told, copied out of its result. Without a result only the status is set and the
  // rest stays empty or zero.
  struct Browsed {
    ZumStatus status;
    Words words;
    std::uint32_t total = 0;
    std::int32_t mode = 0;
    // Where the window begins, in thousandths of the list.
    std::uint16_t position = 0;
    // How much of the list the window covers, in thousandths.
    std::uint16_t share = 0;
    // The index of the start word within `words`, or -1 when the window does not hold it.
    std::int32_t start_index = 0;
  };

  // A `count` of 0 asks for the whole list. With a `start`, the window begins `before` words ahead
  // of it; without one, `position` places the window, in thousandths.
  Browsed browse(const char* start, std::uint16_t count, std::uint16_t position = 0, std::uint16_t before = 0,
                 ZumBoolean pattern = ZUM_DEFAULT) {
    auto args = ZUM_RECORD_INIT(ZumAssistBrowseArgs);
    args.source = ZUM_ASSIST_WORDS;
    args.start = start;
    args.count = count;
    args.position = position;
    args.before = before;
    args.pattern = pattern;
    ZumAssistBrowseResult* result = nullptr;
    // The call runs while the record is being initialized, so its status is kept even when no
    // result comes back.
    Browsed browsed{ZumAssistBrowse(assist, &args, &result), {}};
    if (result == nullptr) return browsed;
    browsed.words = Texts(result->words, result->word_count);
    browsed.total = result->total;
    browsed.mode = result->mode;
    browsed.position = result->position;
    browsed.share = result->share;
    browsed.start_index = result->start_index;
    if (start != nullptr) {
      EXPECT_STREQ(result->start, start);
    }
    EXPECT_EQ(ZumAssistBrowseFree(result), ZUM_OK);
    return browsed;
  }

  /// The whole word list, in its order.
  Words scan() { return browse(nullptr, 0).words; }

  /// The words and sources found, as "word@source".
  Words find(const char* word, std::vector<ZumKB> from = {}, std::uint32_t maximum = 100, ZumStatus expected = ZUM_OK) {
    auto args = ZUM_RECORD_INIT(ZumAssistFindArgs);
    args.word = word;
    args.maximum = maximum;
    args.source_count = static_cast<std::int16_t>(from.size());
    // With no sources named, the count is 0 and the array null, and the assist searches its own
    // sources in their order.
    args.sources = from.empty() ? nullptr : from.data();
    ZumAssistFindResult* result = nullptr;
    EXPECT_EQ(ZumAssistFind(assist, &args, &result), expected) << session.complaints();
    // A refused request ends here with an empty list, after its status has been compared with
    // `expected`.
    if (result == nullptr) return {};
    Words found;
    // The source is written as a signed number, so a hit in the word list reads "fox@-1" and one
    // among the sounds "fox@-4".
    for (std::uint32_t i = 0; i < result->count; ++i)
      found.push_back(std::string(result->words[i]) + "@" +
                      std::to_string(reinterpret_cast<std::intptr_t>(result->sources[i])));
    EXPECT_EQ(ZumAssistFindFree(result), ZUM_OK);
    return found;
  }

  /// The words of the root's children, and checks that each link is a full-weight pair.
  Words expanded(const char* word, ZumKB source) {
    auto args = ZUM_RECORD_INIT(ZumAssistExpandArgs);
    args.word = word;
    args.source = source;
    ZumAssistExpandResult* result = nullptr;
    EXPECT_EQ(ZumAssistExpand(assist, &args, &result), ZUM_OK) << session.complaints();
    if (result == nullptr) return {};
    // Nodes and edges refer to each other by index into the two arrays of the graph, so both are
    // needed to follow a link.
    const ZumKbGraph& graph = *result->graph;
    EXPECT_EQ(result->source, source);
    EXPECT_STREQ(graph.text, word);
    const ZumKbGraphNode& root = graph.nodes[graph.root];
    Words children;
    for (std::int32_t i = 0; i < root.out_count; ++i) {
      const ZumKbGraphEdge& edge = graph.edges[root.out_edges[i]];
      EXPECT_EQ(edge.weight, 100);
      EXPECT_EQ(edge.negated, ZUM_NO);
      const ZumKbGraphNode& child = graph.nodes[edge.node];
      EXPECT_EQ(child.in_count, 1);
      // A link is stored as two edges, and `node` is the far end as seen from the node that lists
      // it: the child in an out edge, the parent in an in edge.
      EXPECT_EQ(graph.edges[child.in_edges[0]].node, graph.root);
      EXPECT_EQ(child.depth, 1);
      children.emplace_back(child.word);
    }
    EXPECT_EQ(ZumAssistExpandFree(result), ZUM_OK);
    return children;
  }

  TestCollection collection{session, dir};
  ZumAssist assist = nullptr;
};
ZUM_WITH_AND_WITHOUT_THREADS(Assists);

TEST_P(Assists, ListTheWordListsGroupsAfterTheKnowledgeBases) {
  // The groups come as words, cases, stems, sounds, which is not the order of their numbers: -1,
  // -3, -2, -4.
  EXPECT_THAT(sources(assist), ElementsAre(ZUM_ASSIST_WORDS, ZUM_ASSIST_CASES, ZUM_ASSIST_STEMS, ZUM_ASSIST_SOUNDS));

  auto args = ZUM_RECORD_INIT(ZumAssistGetInfoArgs);
  // With both lists declined the counts are 0 although the assist has a collection; its own handle
  // is told all the same.
  args.list_sources = ZUM_NO;
  args.list_collection = ZUM_NO;
  ZumAssistGetInfoResult* info = nullptr;
  ASSERT_EQ(ZumAssistGetInfo(assist, &args, &info), ZUM_OK);
  EXPECT_EQ(info->assist, assist);
  EXPECT_EQ(info->collection_count, 0);
  EXPECT_EQ(info->source_count, 0);
  EXPECT_EQ(ZumAssistGetInfoFree(info), ZUM_OK);
  args.list_collection = ZUM_YES;
  ASSERT_EQ(ZumAssistGetInfo(assist, &args, &info), ZUM_OK);
  ASSERT_EQ(info->collection_count, 1);
  EXPECT_EQ(info->collection[0], collection.get());
  EXPECT_EQ(ZumAssistGetInfoFree(info), ZUM_OK);

  // An assist that is given no handles has no groups either, since these come from a collection's
  // word list.
  ZumAssist bare = make({.user_data = this, .collection_count = ZUM_NO_HANDLES, .kb_count = ZUM_NO_HANDLES});
  EXPECT_THAT(sources(bare), IsEmpty());
  EXPECT_EQ(ZumAssistFree(bare), ZUM_OK);
  // A freed handle is recognized as stale, not freed twice.
  EXPECT_EQ(ZumAssistFree(bare), ZUM_ERROR_BAD_HANDLE);
}

TEST_P(Assists, BrowseWindowsOfTheList) {
  const Words all = scan();
  // The indexes below reach up to 8, so a shorter list would make the iterators run past its end.
  ASSERT_GE(all.size(), 10U);
  // The comparison ignores case, so words that differ only in case may stand in either order among
  // themselves.
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [&](const std::string& a, const std::string& b) {
    return Stricmp(session.gsv(), a.c_str(), b.c_str()) < 0;
  }));

  const auto n = static_cast<std::uint32_t>(all.size());
  // Position 1000 is the very end, where no words would be left, so the window moves back until it
  // holds its four.
  const Browsed end = browse(nullptr, 4, 1000);
  EXPECT_EQ(end.total, n);
  EXPECT_EQ(end.mode, ZUM_BROWSE_BY_POSITION);
  EXPECT_THAT(end.words, ElementsAreArray(all.end() - 4, all.end()));
  // Both values are rounded down. A list of 14 words would give 10 * 1000 / 14 = 714 here and 4 *
  // 1000 / 14 = 285 for the share.
  EXPECT_EQ(end.position, (n - 4) * 1000 / n);
  EXPECT_EQ(end.share, 4 * 1000 / n);
  EXPECT_EQ(end.start_index, -1);

  const std::string& middle = all[6];
  // Three words before the one at index 6 make the window start at 3, and five words end it with
  // the one at 7. The start word is then at index 3 of the window.
  const Browsed around = browse(middle.c_str(), 5, 0, 3);
  EXPECT_THAT(around.words, ElementsAreArray(all.begin() + 3, all.begin() + 8));
  EXPECT_EQ(around.start_index, 3);
  // A word that is not there stands where it would be, and is not found.
  const std::string missing = middle + "zzz";
  const Browsed near = browse(missing.c_str(), 2, 0, 1);
  EXPECT_THAT(near.words, ElementsAre(all[6], all[7]));
  EXPECT_EQ(near.start_index, -1);
  // Near the start the window cannot reach back so far.
  EXPECT_EQ(browse(all[1].c_str(), 3, 0, 3).start_index, 1);

  Words fish;
  std::copy_if(all.begin(), all.end(), std::back_inserter(fish),
               [](const std::string& w) { return w.rfind("fish", 0) == 0 || w.rfind("Fish", 0) == 0; });
  // The star makes this a pattern by default. A count of 0 brings all matches, in the order of the
  // list.
  const Browsed pattern = browse("fish*", 0);
  EXPECT_EQ(pattern.mode, ZUM_BROWSE_BY_PATTERN);
  // For a pattern the share is 1000 although the matches are only part of the list.
  EXPECT_EQ(pattern.share, 1000);
  EXPECT_EQ(pattern.words, fish);
  // With patterns declined, the same text is taken as a word to start from.
  EXPECT_EQ(browse("fish*", 0, 0, 0, ZUM_NO).mode, ZUM_BROWSE_BY_POSITION);
  // A pattern without matches is a success with an empty window, not an error.
  const Browsed none = browse("qqq*", 0);
  EXPECT_EQ(none.status, ZUM_OK);
  EXPECT_THAT(none.words, IsEmpty());
  EXPECT_EQ(none.start_index, -1);
}

TEST_P(Assists, BrowseOfFiftyWordsGivesTheLastTenFromTheEnd) {
  TestCollection fifty(session, dir, "fifty");
  std::string text;
  // Five letters by ten give 50 distinct words, from "qaax" to "qejx", made in the order in which
  // the list sorts them.
  for (char a = 'a'; a < 'f'; ++a) {
    for (char b = 'a'; b < 'k'; ++b)
      text += std::string("q") + a + b + "x ";
  }
  fifty.add({text});
  build_word_list(fifty);
  ZumCollection only[] = {fifty.get()};
  // The fixture's assist was made before this collection existed, and `browse` reads the member,
  // so it is replaced by one over the new collection alone.
  ASSERT_EQ(ZumAssistFree(assist), ZUM_OK);
  assist = make({.collection_count = 1, .collections = only});

  const Browsed end = browse(nullptr, 10, 1000);
  EXPECT_EQ(end.total, 50U);
  EXPECT_THAT(end.words, ElementsAre("qeax", "qebx", "qecx", "qedx", "qeex", "qefx", "qegx", "qehx", "qeix", "qejx"));
  // The window starts at word 40 of 50, thus at 40 * 1000 / 50 = 800, and its ten words cover 10 *
  // 1000 / 50 = 200.
  EXPECT_EQ(end.position, 800);
  EXPECT_EQ(end.share, 200);
}

TEST_P(Assists, AVirtualCollectionLendsTheListOfItsFirstMemberThatHasOne) {
  const Words words = scan();
  // No word list is built for this collection. It comes first in the map below, so the assist has
  // to pass it over to reach the fixture's collection, the member "c".
  TestCollection bare(session, dir, "p");
  bare.add({"zebra"});
  dir.write("all.CLM",
            "$control: 1\nvirtual-collection: all\n{\n"
            "node: p\n{\ncollection-path: \"p\"\n}\n"
            "node: c\n{\ncollection-path: \"c\"\n}\n}\n");
  const TestCollection all(session, dir, "all.CLM", [](ZumCollectionOpenArgs& args) { args.service_mode = 0; });
  ASSERT_EQ(all.open_status(), ZUM_OK) << session.complaints();
  ZumCollection only[] = {all.get()};
  ASSERT_EQ(ZumAssistFree(assist), ZUM_OK);
  assist = make({.collection_count = 1, .collections = only});
  EXPECT_EQ(sources(assist).size(), 4U);
  // The scan now goes through the virtual collection and must give the same words as the member's
  // own list did.
  EXPECT_EQ(scan(), words);
  EXPECT_EQ(session.complaints(), "");
}

// The words go into a block of 16 bytes for each word wanted, which long words overflow.
TEST_P(Assists, LongWordsCutTheWindowShortAndThenItHasNoStartWord) {
  TestCollection long_words(session, dir, "long");
  std::string text;
  Words all;
  for (char a = 'a'; a < 'h'; ++a) {
    for (char b = 'a'; b < 'k'; ++b) {
      // Twenty letters and two more make 22 characters, well over the 16 bytes allowed for a word.
      // The 70 words are made in sorted order, so `all` doubles as the expected list.
      all.push_back(std::string(20, 'l') + a + b);
      text += all.back() + " ";
    }
  }
  long_words.add({text});
  build_word_list(long_words);
  ZumCollection only[] = {long_words.get()};
  ASSERT_EQ(ZumAssistFree(assist), ZUM_OK);
  assist = make({.collection_count = 1, .collections = only});

  // The window would run from 66 - 60 = 6 to the last word, at 69. The 64 words wanted give 64 *
  // 16 = 1024 bytes, in which fewer than 47 such words fit, so the list breaks off before the
  // start word, 60 places in.
  const Browsed cut = browse(all[66].c_str(), 64, 0, 60);
  EXPECT_EQ(cut.total, 70U);
  ASSERT_LT(cut.words.size(), 60U);
  EXPECT_THAT(cut.words, ElementsAreArray(all.begin() + 6, all.begin() + 6 + static_cast<long>(cut.words.size())));
  // The start word is in the list but not among the words returned, and only the latter counts for
  // the index.
  EXPECT_EQ(cut.start_index, -1);
  EXPECT_EQ(cut.share, cut.words.size() * 1000 / 70);
  // Here the start word is the sixth of the window and fits before the block is full, so its index
  // is told although the window is cut.
  EXPECT_EQ(browse(all[10].c_str(), 64, 0, 5).start_index, 5);
}

// The oracle of each group: the words of a scan that share the word's key.
TEST_P(Assists, EachGroupAgreesWithAScanOfTheWordList) {
  GlobalState* gsv = session.gsv();
  // A word that cannot be stemmed serves as its own key, so it still belongs to a group at least
  // with itself.
  const auto stem = [&](const std::string& word) {
    std::array<char, 256> out{};
    if (STR_stem(gsv, out.data(), word.c_str(), out.size()) < 0) return word;
    return std::string(out.data());
  };
  const auto same_case = [&](const std::string& a, const std::string& b) {
    return Stricmp(gsv, a.c_str(), b.c_str()) == 0;
  };
  // Stems are compared without regard to case, since words that differ in case belong to one stem
  // group.
  const auto same_stem = [&](const std::string& a, const std::string& b) {
    return Stricmp(gsv, stem(a).c_str(), stem(b).c_str()) == 0;
  };
  const auto same_sound = [&](const std::string& a, const std::string& b) {
    return SNDX_code(gsv, a.c_str()) == SNDX_code(gsv, b.c_str());
  };
  // Pairs a source with the test for two words belonging to the same group of it.
  struct Kind {
    ZumKB source;
    std::function<bool(const std::string&, const std::string&)> same;
  };
  const Kind kinds[] = {{ZUM_ASSIST_CASES, same_case}, {ZUM_ASSIST_STEMS, same_stem}, {ZUM_ASSIST_SOUNDS, same_sound}};
  const Words all = scan();
  for (const Kind& kind : kinds) {
    for (const std::string& word : all) {
      Words group;
      // `copy_if` keeps the order of the list, so the comparison below checks the order of a group
      // as well as its members.
      std::copy_if(all.begin(), all.end(), std::back_inserter(group),
                   [&](const std::string& other) { return kind.same(word, other); });
      EXPECT_EQ(expanded(word.c_str(), kind.source), group) << word << " through " << kind.source;
    }
  }
  // The list itself stands for the word alone, there or not.
  EXPECT_THAT(expanded("walked", ZUM_ASSIST_WORDS), ElementsAre("walked"));
  // A word that is not in the list expands to itself and not to nothing, unlike in `find` below,
  // which reports no hit for it.
  EXPECT_THAT(expanded("nowhere", ZUM_ASSIST_STEMS), ElementsAre("nowhere"));

  // A find reports the word itself once for each source that knows it, not the other members of
  // its group.
  for (const std::string& word : all)
    EXPECT_THAT(find(word.c_str(), {ZUM_ASSIST_WORDS, ZUM_ASSIST_CASES}), ElementsAre(word + "@-1", word + "@-3"));
  EXPECT_THAT(find("nowhere"), IsEmpty());
  // The prefix "n:" asks for a name and is not part of the hit. Without a choice of sources, the
  // hits follow the order in which the assist lists them.
  EXPECT_THAT(find("n:fox"), ElementsAre("fox@-1", "fox@-3", "fox@-2", "fox@-4"));
  // The maximum counts hits over all the sources together, so two of the four remain.
  EXPECT_THAT(find("fox", {}, 2), ElementsAre("fox@-1", "fox@-3"));
  // Only a name is looked for in the list, and other values are passed over.
  EXPECT_THAT(find("C:fox"), IsEmpty());
  EXPECT_THAT(find("fox", {Source(-5), Source(-6), ZUM_ASSIST_SOUNDS}), ElementsAre("fox@-4"));
  // Unlike "n:" and "C:", this prefix is not known, which is an error and not just an empty
  // answer.
  EXPECT_THAT(find("x:fox", {}, 100, ZUM_ERROR_BAD_ARGUMENT), IsEmpty());
  EXPECT_EQ(session.complaints(), "");
}

TEST_P(Assists, RequestsThatSayTooLittleOrTooMuchAreRefused) {
  auto expand = ZUM_RECORD_INIT(ZumAssistExpandArgs);
  ZumAssistExpandResult* expansion = nullptr;
  // Neither a word nor a query is given here, and both are given next: a request needs exactly one
  // of them.
  EXPECT_EQ(ZumAssistExpand(assist, &expand, &expansion), ZUM_ERROR_MISSING_ARGUMENT);
  expand.word = "fox";
  expand.query = "fox";
  EXPECT_EQ(ZumAssistExpand(assist, &expand, &expansion), ZUM_ERROR_BAD_ARGUMENT);
  expand.query = nullptr;
  // `find` passes such a source over, but an expansion has only this one to work with and fails.
  expand.source = Source(-5);
  EXPECT_EQ(ZumAssistExpand(assist, &expand, &expansion), ZUM_ERROR);
  EXPECT_EQ(expansion, nullptr);

  auto browse_args = ZUM_RECORD_INIT(ZumAssistBrowseArgs);
  ZumAssistBrowseResult* browsed = nullptr;
  EXPECT_EQ(ZumAssistBrowse(assist, &browse_args, &browsed), ZUM_ERROR_MISSING_ARGUMENT);
  browse_args.source = ZUM_ASSIST_STEMS;
  // A group is a valid source for browsing but has no list of its own to show, so the answer is an
  // empty success.
  ASSERT_EQ(ZumAssistBrowse(assist, &browse_args, &browsed), ZUM_OK);
  EXPECT_EQ(browsed->word_count, 0U);
  EXPECT_EQ(ZumAssistBrowseFree(browsed), ZUM_OK);

  auto find_args = ZUM_RECORD_INIT(ZumAssistFindArgs);
  ZumAssistFindResult* found = nullptr;
  EXPECT_EQ(ZumAssistFind(assist, &find_args, &found), ZUM_ERROR_MISSING_ARGUMENT);
  // The word is still missing, so the answer shows that the size of the record is checked before
  // its contents.
  find_args.size = 4;
  EXPECT_EQ(ZumAssistFind(assist, &find_args, &found), ZUM_ERROR_BAD_RECORD);
  // The record still has its wrong size here, so the handle is checked before the record.
  EXPECT_EQ(ZumAssistFind(nullptr, &find_args, &found), ZUM_ERROR_BAD_HANDLE);
}

// A refused change leaves the assist as it was, and a refused one is not made at all.
TEST_P(Assists, ARefusedSetUpChangesNothing) {
  const auto before = sources(assist);
  // An assist passed as a collection: the handle is a live one, but of the wrong kind.
  ZumCollection wrong[] = {reinterpret_cast<ZumCollection>(assist)};
  auto args = ZUM_RECORD_INIT(ZumAssistSetInfoArgs);
  args.collection_count = 1;
  args.collections = wrong;
  EXPECT_EQ(ZumAssistSetInfo(assist, &args), ZUM_ERROR_BAD_RECORD);
  EXPECT_EQ(sources(assist), before);
  EXPECT_EQ(browse(nullptr, 0).words, scan());
  // The count still says 1, and a count without an array is refused.
  args.collections = nullptr;
  EXPECT_EQ(ZumAssistSetInfo(assist, &args), ZUM_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(sources(assist), before);

  // The test looks into the session's own record, because a half-made assist left behind there
  // would not show through the interface.
  const auto* record = reinterpret_cast<const SessionHandle*>(session.get());
  const std::size_t assists = record->assists.size();
  EXPECT_EQ(make({.collection_count = 1, .collections = wrong}, ZUM_ERROR_BAD_RECORD), nullptr);
  EXPECT_EQ(record->assists.size(), assists);

  // The array is null here too, but no handles are asked for, so the call is accepted and empties
  // the assist.
  args.collection_count = ZUM_NO_HANDLES;
  EXPECT_EQ(ZumAssistSetInfo(assist, &args), ZUM_OK);
  EXPECT_THAT(sources(assist), IsEmpty());
}

TEST_P(Assists, AClosedCollectionLeavesEveryAssist) {
  ZumSession other = session.spawn();
  // The collection is opened in one session and handed to an assist of another, so closing it has
  // to reach beyond the session that owns it.
  ZumCollection shared[] = {collection.get()};
  auto args = ZUM_RECORD_INIT(ZumAssistNewArgs);
  args.collection_count = 1;
  args.collections = shared;
  ZumAssist foreign = nullptr;
  ASSERT_EQ(ZumAssistNew(other, &foreign, &args), ZUM_OK);
  EXPECT_EQ(sources(foreign).size(), 4U);

  collection.close();
  EXPECT_THAT(sources(assist), IsEmpty());
  EXPECT_THAT(sources(foreign), IsEmpty());
  // Without a word list, browsing and finding give empty answers, and an expansion gives the word
  // alone; none of these fails.
  const Browsed empty = browse(nullptr, 0);
  EXPECT_EQ(empty.status, ZUM_OK);
  EXPECT_THAT(empty.words, IsEmpty());
  EXPECT_THAT(find("fox", {ZUM_ASSIST_WORDS}), IsEmpty());
  EXPECT_THAT(expanded("fox", ZUM_ASSIST_STEMS), ElementsAre("fox"));
  // The session goes with its assist still open.
  EXPECT_EQ(ZumSessionFree(other), ZUM_OK);
  EXPECT_EQ(session.complaints(), "");
}

TEST_P(Assists, AnAssistFreedInItsOwnCallbackGoesAfterIt) {
  // Carries values into and out of the callback, which captures nothing because the interface
  // takes a plain function and a data pointer.
  struct Seen {
    ZumAssist assist;
    ZumStatus free_status = ZUM_ERROR;
    bool had_result = false;
  } seen{assist};
  auto args = ZUM_RECORD_INIT(ZumAssistFindArgs);
  args.word = "fox";
  args.maximum = 10;
  args.completion_data = &seen;
  args.completion = [](void* data, void* result, ZumStatus) -> std::int16_t {
    auto* told = static_cast<Seen*>(data);
    told->had_result = result != nullptr;
    // The find is still running at this point. The free reports success at once, while the record
    // must last until the find has returned.
    told->free_status = ZumAssistFree(told->assist);
    // It is refused from now on, though its result is still good.
    EXPECT_EQ(static_cast<ZumAssistFindResult*>(result)->count, 4U);
    return 0;
  };
  ZumAssistFindResult* result = nullptr;
  EXPECT_EQ(ZumAssistFind(assist, &args, &result), ZUM_OK);
  EXPECT_TRUE(seen.had_result);
  EXPECT_EQ(seen.free_status, ZUM_OK);
  // The handle is judged before the missing place for a result, as the status shows.
  EXPECT_EQ(ZumAssistFind(assist, &args, nullptr), ZUM_ERROR_BAD_HANDLE);
}

/// A node of a graph as "text" for a word, "name{...}" for a topic, and "op(...)" for an operator, with its children.
std::string Shape(const ZumKbGraph& graph, std::int32_t number) {
  // Writes a graph as one line by recursion from a node. It ends only if the out edges lead to no
  // cycle, which holds for these graphs because a topic within itself appears as a childless word.
  const ZumKbGraphNode& node = graph.nodes[number];
  // A topic that was not expanded keeps its empty braces, so that "zoo:small{}" can be told from a
  // word.
  if (node.topic != nullptr && node.out_count == 0) return std::string(node.qualified) + "{}";
  if (node.out_count == 0) return node.word != nullptr ? node.word : node.op != nullptr ? node.op : "?";
  // A word's group has no operator when there is no word list to look in.
  std::string text = node.topic != nullptr ? node.qualified : node.op != nullptr ? node.op : node.word;
  text += node.topic != nullptr ? "{" : "(";
  for (std::int32_t i = 0; i < node.out_count; ++i) {
    // The negation is read from the edge and written as a minus before the child, as in "-rat".
    const ZumKbGraphEdge& edge = graph.edges[node.out_edges[i]];
    text += (i > 0 ? ", " : "") + std::string(edge.negated == ZUM_YES ? "-" : "") + Shape(graph, edge.node);
  }
  return text + (node.topic != nullptr ? "}" : ")");
}

// Adds a knowledge base, opened under the alias "zoo", to the session of `Assists`.
class KnowledgeAssists : public Assists {
 protected:
  KnowledgeAssists() {
    auto args = ZUM_RECORD_INIT(ZumKBOpenArgs);
    // The topics cover the cases below: pets holds small, which negates rat; loop names itself;
    // ping and pong name each other; fox is also a word of the collection; and big-cats has a
    // hyphen.
    const std::string path = dir.write("pets.skb",
                                       "$ROOT:pets, loop, fox\n"
                                       "pets:cat, {small}\n"
                                       "small:mouse, <Not>rat\n"
                                       "loop:hen, {loop}\n"
                                       "fox:foxes\n"
                                       "ping:hen, {pong}\n"
                                       "pong:owl, {ping}\n"
                                       "big-cats:lion\n");
    args.path = path.c_str();
    args.alias = "zoo";
    EXPECT_EQ(ZumKBOpen(session, &kb, &args), ZUM_OK) << session.complaints();
    // The base class made its assist before the knowledge base was open. A new one with default
    // arguments takes in both.
    EXPECT_EQ(ZumAssistFree(assist), ZUM_OK);
    assist = make({});
  }

  /// The shape of the graph, or the status.
  std::string expand(ZumAssistExpandArgs args, ZumKB* used = nullptr) {
    args.size = sizeof(args);
    ZumAssistExpandResult* result = nullptr;
    const ZumStatus status = ZumAssistExpand(assist, &args, &result);
    if (result == nullptr) return std::to_string(status);
    // Tells which source answered, for a request that left the choice to the assist.
    if (used != nullptr) *used = result->source;
    std::string shape = Shape(*result->graph, result->graph->root);
    EXPECT_EQ(ZumAssistExpandFree(result), ZUM_OK);
    return shape;
  }

  // Takes the operator's text from the library itself, so that the expected strings do not fix its
  // spelling.
  std::string op(Operator code) const { return TpopToStr(session.gsv(), code); }

  ZumKB kb = nullptr;
};
ZUM_WITH_AND_WITHOUT_THREADS(KnowledgeAssists);

TEST_P(KnowledgeAssists, ComeBeforeTheWordListAndAreFoundLikeIt) {
  EXPECT_THAT(sources(assist),
              ElementsAre(kb, ZUM_ASSIST_WORDS, ZUM_ASSIST_CASES, ZUM_ASSIST_STEMS, ZUM_ASSIST_SOUNDS));
  const std::string zoo = std::to_string(reinterpret_cast<std::intptr_t>(kb));
  EXPECT_THAT(find("fox", {kb, ZUM_ASSIST_WORDS, ZUM_ASSIST_CASES}), ElementsAre("fox@" + zoo, "fox@-1", "fox@-3"));
  // There is a child called cat, but no topic and no word of the collection, and a plain find
  // looks only for names.
  EXPECT_THAT(find("cat"), ElementsAre());
  // The prefix "c:" looks for a child instead, and the hit is the topic that holds it.
  EXPECT_THAT(find("c:mouse"), ElementsAre("small@" + zoo));

  auto args = ZUM_RECORD_INIT(ZumAssistBrowseArgs);
  args.source = kb;
  ZumAssistBrowseResult* browsed = nullptr;
  ASSERT_EQ(ZumAssistBrowse(assist, &args, &browsed), ZUM_OK) << session.complaints();
  // A superset is enough, since the knowledge base has further topics such as ping and big-cats.
  EXPECT_THAT(Texts(browsed->words, browsed->word_count), testing::IsSupersetOf({"fox", "loop", "pets", "small"}));
  EXPECT_EQ(ZumAssistBrowseFree(browsed), ZUM_OK);

  // Closed, it is a source no more.
  EXPECT_EQ(ZumKBClose(kb), ZUM_OK);
  EXPECT_THAT(sources(assist), ElementsAre(ZUM_ASSIST_WORDS, ZUM_ASSIST_CASES, ZUM_ASSIST_STEMS, ZUM_ASSIST_SOUNDS));
  // The closed knowledge base is still among the sources asked for, and is passed over without an
  // error.
  EXPECT_THAT(find("fox", {kb, ZUM_ASSIST_WORDS}), ElementsAre("fox@-1"));
  EXPECT_EQ(session.complaints(), "");
}

TEST_P(KnowledgeAssists, ExpandTopicsAsDeepAsTheyAreAsked) {
  const std::string accrue = op(Operator::kAccrue);
  ZumKB used = nullptr;
  // No source is named, so the assist picks the knowledge base by itself. The inner topic is
  // opened too, and the negation of rat shows as a minus.
  EXPECT_EQ(expand({.word = "zoo:pets", .depth = ZUM_EXPAND_ALL}, &used), "zoo:pets{cat, zoo:small{mouse, -rat}}");
  EXPECT_EQ(used, kb);
  // This mode and the next leave the inner topic closed, as a depth of 1 does.
  EXPECT_EQ(expand({.word = "pets", .depth = ZUM_EXPAND_NOT_INNER}), "zoo:pets{cat, zoo:small{}}");
  EXPECT_EQ(expand({.word = "pets", .depth = ZUM_EXPAND_INNER_HIDDEN}), "zoo:pets{cat, zoo:small{}}");
  EXPECT_EQ(expand({.word = "pets", .depth = ZUM_EXPAND_OWN_KB}), "zoo:pets{cat, zoo:small{mouse, -rat}}");
  EXPECT_EQ(expand({.word = "pets", .depth = 1}), "zoo:pets{cat, zoo:small{}}");
  // At depth 0 the topic is found but not even its own children are shown.
  EXPECT_EQ(expand({.word = "pets", .depth = 0}), "zoo:pets{}");
  // Within itself a topic is a name.
  EXPECT_EQ(expand({.word = "loop", .depth = ZUM_EXPAND_ALL}), "zoo:loop{hen, loop}");
  // A word that no source knows is no error: it comes back as itself.
  EXPECT_EQ(expand({.word = "nothing"}), "nothing");
  // Looked up again in their own knowledge base, topics that name each other still end.
  EXPECT_EQ(expand({.word = "ping", .depth = ZUM_EXPAND_OWN_KB}), "zoo:ping{hen, zoo:pong{owl, ping}}");
  // A bare word that names a topic is that topic, as the parser looks such words up first.
  for (const char* query : {"fish, {pets}", "fish, pets"}) {
    // Both spellings give one graph, with the comma as an Accrue over its two parts.
    EXPECT_EQ(expand({.query = query, .depth = ZUM_EXPAND_ALL}),
              accrue + "(fish, zoo:pets{cat, zoo:small{mouse, -rat}})")
        << query;
  }
  // An unknown qualifier is refused, whereas an unknown word without one is not.
  EXPECT_EQ(expand({.word = "other:pets"}), std::to_string(ZUM_ERROR_BAD_ARGUMENT));
  EXPECT_EQ(expand({.query = "(fish"}), std::to_string(ZUM_ERROR_QUERY_SYNTAX));
}

// Each call that runs out of memory fails and leaves nothing behind, or gives its whole result.
TEST_P(KnowledgeAssists, RunningOutOfMemoryLeavesNothingOrAWholeResult) {
  const ZumAssistExpandArgs parse = {.query = "fish <Or> [40]walks, title <Contains> fox", .depth = ZUM_EXPAND_ALL};
  // The results with enough memory are taken first, as the measure for what a successful call must
  // give in the loop.
  const std::string whole = expand(parse);
  const std::vector<ZumKB> lists = {ZUM_ASSIST_WORDS, ZUM_ASSIST_SOUNDS};
  const Words found = find("fox", lists);
  const Words browsed = browse(nullptr, 0).words;
  const ZumQueryMapEntry entry = {"fish <Or> walks", nullptr, 50};
  const ZumQueryMapEntry* map[] = {&entry};
  auto map_args = ZUM_RECORD_INIT(ZumQueryMapArgs);
  map_args.mode = ZUM_QUERY_MAP_EXPAND;
  map_args.entry_count = 1;
  map_args.entries = map;

  // The body runs once for each allocation made to fail. The failure may strike any of the calls,
  // so each of them has to accept both outcomes.
  const int failures = FailEach(kAllocations, [&](const ScopedFault&) {
    const std::size_t blocks = session.blocks_in_use();
    const std::string shape = expand(parse);
    // A failed expansion may report either the general error or the lack of memory, but a shape
    // that differs from the whole one is not accepted.
    EXPECT_TRUE(shape == whole || shape == std::to_string(ZUM_ERROR) ||
                shape == std::to_string(ZUM_ERROR_OUT_OF_MEMORY))
        << shape;
    auto args = ZUM_RECORD_INIT(ZumAssistFindArgs);
    args.word = "fox";
    args.maximum = 100;
    args.source_count = static_cast<std::int16_t>(lists.size());
    args.sources = lists.data();
    ZumAssistFindResult* result = nullptr;
    if (ZumAssistFind(assist, &args, &result) == ZUM_OK) {
      EXPECT_EQ(Texts(result->words, result->count).size(), found.size());
      EXPECT_EQ(ZumAssistFindFree(result), ZUM_OK);
    } else {
      EXPECT_EQ(result, nullptr);
    }
    const Browsed window = browse(nullptr, 0);
    EXPECT_TRUE(window.status == ZUM_OK ? window.words == browsed : window.words.empty());
    ZumQueryMapResult* text = nullptr;
    if (ZumQueryMap(session, &map_args, &text) == ZUM_OK) {
      EXPECT_EQ(ZumQueryMapFree(text), ZUM_OK);
    } else {
      EXPECT_EQ(text, nullptr);
    }
    ZumAssist another = nullptr;
    auto new_args = ZUM_RECORD_INIT(ZumAssistNewArgs);
    if (ZumAssistNew(session, &another, &new_args) == ZUM_OK) {
      EXPECT_EQ(ZumAssistFree(another), ZUM_OK);
    } else {
      EXPECT_EQ(another, nullptr);
    }
    // Whatever the round obtained has been freed by now, so a higher count means that a failed
    // call kept a block.
    EXPECT_EQ(session.blocks_in_use(), blocks);
  });
  // Guards against a loop that passes because hardly any allocation was made to fail.
  EXPECT_GT(failures, 10);
  session.clear_messages();
}

TEST_P(KnowledgeAssists, QueryMapsExpandTheirTopicsOneLevel) {
  // Gives the text made from the entries, each of them a query, a null and a weight or a word such
  // as required.
  const auto map = [&](const std::vector<ZumQueryMapEntry>& entries) {
    return QueryMapText(session, entries, ZUM_QUERY_MAP_EXPAND);
  };
  const std::string accrue = op(Operator::kAccrue);
  // A word is written with its operator, so that the text means the same whatever parser reads it.
  const auto stem = [&](const char* word) {
    return op(Operator::kMany) + " " + op(Operator::kStem) + "`" + word + "`";
  };
  // Only the topic asked for is opened; the one inside it stays a reference in braces.
  EXPECT_EQ(map({{"{pets}", nullptr, ZUM_WEIGHT_REQUIRED}}), accrue + "(" + stem("cat") + ", {small})");
  // A bare word that names a topic stays a reference to it, a word that names none a word.
  EXPECT_EQ(map({{"fish, pets", nullptr, ZUM_WEIGHT_REQUIRED}}), accrue + "(" + stem("fish") + ", {pets})");
  // The two words with a blank between them are matched to the hyphenated name of the topic.
  EXPECT_EQ(map({{"fish, big cats", nullptr, ZUM_WEIGHT_REQUIRED}}), accrue + "(" + stem("fish") + ", {big-cats})");
  // A numeric weight goes in front as a fraction, 50 becoming "[.50]", while a required entry has
  // no mark.
  EXPECT_EQ(map({{"{loop}", nullptr, 50}}), "[.50]" + accrue + "(" + stem("hen") + ", {loop})");
  // The excluded entry becomes a negated operand beside the required one. The topic fox has a
  // single child, which is written alone, without an operator around it.
  EXPECT_EQ(map({{"fish", nullptr, ZUM_WEIGHT_REQUIRED}, {"{fox}", nullptr, ZUM_WEIGHT_EXCLUDED}}),
            op(Operator::kAnd) + "(" + stem("fish") + ", " + op(Operator::kNot) + stem("foxes") + ")");
  // Searched as a query map's text is, the words are no names of topics.
  const ZumQueryMapEntry cat = {"cat", nullptr, ZUM_WEIGHT_REQUIRED, 0};
  const ZumQueryMapEntry* entries[] = {&cat};
  ZumQueryMapArgs args = ZUM_RECORD_INIT(ZumQueryMapArgs);
  args.mode = ZUM_QUERY_MAP_EXPAND;
  args.entry_count = 1;
  args.entries = entries;
  ZumQueryMapResult* text = nullptr;
  ASSERT_EQ(ZumQueryMap(session, &args, &text), ZUM_OK);
  ZumSearchNewArgs search = ZUM_RECORD_INIT(ZumSearchNewArgs);
  // The search is given a pointer into the result, which is therefore freed only after the search.
  search.query = text->query;
  // This parser could take a bare word for the name of a topic. As the text carries its operators,
  // cat is read as a word and leaves no complaint.
  search.parser = ZUM_PARSER_TOPICS;
  search.collection_count = ZUM_NO_HANDLES;
  ZumSearch found = nullptr;
  EXPECT_EQ(ZumSearchNew(session, &found, &search), ZUM_OK) << session.complaints();
  if (found != nullptr) {
    EXPECT_EQ(ZumSearchFree(found), ZUM_OK);
  }
  EXPECT_EQ(ZumQueryMapFree(text), ZUM_OK);
  EXPECT_EQ(session.complaints(), "");
}

}  // namespace
}  // namespace zum::test
