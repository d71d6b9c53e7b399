/*
 * Tests knowledge bases, which give names to saved queries, called topics, that a search can then
 * use like words. The helpers at the top wrap the calls that open, save, delete and search, and
 * the tests compare both what a search finds and the exact text of the file that a save leaves
 * behind. Topics come from text files, from prepared topic sets and thesauri, and from a store
 * that the test itself supplies through callbacks. Further tests cover aliases, failed writes, and
 * handles closed in different orders. Expected results are given as document keys, in the order in
 * which the documents were added.
 */
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "collection/handles/knowledge_base_handle.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "support/collection_fixture.h"
#include "support/faults.h"
#include "support/search_fixture.h"
#include "support/session_fixture.h"
#include "support/topic_set_fixture.h"

namespace zum::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::UnorderedElementsAre;
using testing::UnorderedElementsAreArray;

// Expected failures go through here as well: the caller names the status, and the path is printed
// when another one comes back. The handle starts as null, and a wrong status does not stop the
// test, so a caller that cannot go on without a handle has to assert on it.
ZumKB Open(ZumSession session, const std::string& path, const char* alias = nullptr, ZumStatus expected = ZUM_OK) {
  auto args = ZUM_RECORD_INIT(ZumKBOpenArgs);
  args.path = path.c_str();
  args.alias = alias;
  ZumKB kb = nullptr;
  EXPECT_EQ(ZumKBOpen(session, &kb, &args), expected) << path;
  return kb;
}

// Returns the status unchecked, as many tests expect a refusal. The list of knowledge bases is
// taken by value and lives until the call is over, so the pointer to its data stays good for the
// request.
ZumStatus Save(ZumKB kb, const char* name, const char* query, const char* parent = nullptr,
               std::vector<ZumKB> kbs = {}) {
  auto args = ZUM_RECORD_INIT(ZumKBSaveQueryArgs);
  args.name = name;
  args.query = query;
  args.parent = parent;
  args.kb_count = static_cast<std::uint16_t>(kbs.size());
  args.kbs = kbs.data();
  return ZumKBSaveQuery(kb, &args);
}

// With a parent, the topic is taken out of that parent's list, as the test of the lists shows;
// without one the request carries a null parent.
ZumStatus Delete(ZumKB kb, const char* name, const char* parent = nullptr) {
  auto args = ZUM_RECORD_INIT(ZumKBDeleteArgs);
  args.name = name;
  args.parent = parent;
  return ZumKBDelete(kb, &args);
}

// Copies of what the library reports, so that its record can be freed before the values are
// compared.
struct Info {
  std::string path;
  std::string alias;
  bool read_only = false;
};

/// A word of a saved query as the topic keeps it: with its operator, so that it means the same to every parser.
std::string Stem(const std::string& word) { return "<Many> <Stem>`" + word + "`"; }

Info InfoOf(ZumKB kb) {
  auto args = ZUM_RECORD_INIT(ZumKBGetInfoArgs);
  ZumKBGetInfoResult* result = nullptr;
  EXPECT_EQ(ZumKBGetInfo(kb, &args, &result), ZUM_OK);
  // The failure is already recorded at this point; an empty result lets the test run on without
  // reading through null.
  if (result == nullptr) return {};
  // The strings are copied before the record is freed below. A null alias becomes an empty string,
  // because a std::string cannot be built from null.
  Info info = {result->path, result->alias != nullptr ? result->alias : "", result->read_only == ZUM_YES};
  EXPECT_EQ(ZumKBGetInfoFree(result), ZUM_OK);
  return info;
}

/// The keys that a search finds through the knowledge bases given, which are the session's by default.
std::vector<std::string> Found(ZumSession session, const char* query, std::vector<ZumKB> kbs = {}) {
  // The search is a temporary that lasts until keys() has returned. The lambda refers to kbs, a
  // parameter that outlives it, so the data pointer stays good throughout.
  return TestSearch(session, query,
                    [&](ZumSearchNewArgs& args) {
                      args.kb_count = static_cast<std::int16_t>(kbs.size());
                      args.kbs = kbs.data();
                    })
      .keys();
}

class KnowledgeTest : public TopicSetTest {
 protected:
  /// A thesaurus file in which "car" stands for "auto" and "van".
  std::string write_thesaurus(const std::string& name) {
    // The layout describes one table with two columns of variable width, WORD and SYNONYMS. The
    // names must match those used in the writes below.
    const std::string layout = dir.write(name + "-layout",
                                         "$control: 1\ndescriptor:\n{\ndata-table: tab\n{\nvarwidth: WORD dat\n"
                                         "varwidth: SYNONYMS dat\n}\n}\n$$\n");
    ScopedQdb db(gsv);
    EXPECT_EQ(db.create((dir / name).c_str(), layout.c_str()), kOk) << state.text();
    // Each row is a word and the list it stands for, and the row number is the record number.
    // Column 0 goes to WORD and column 1 to SYNONYMS, so record 0 holds "car" and "auto, van".
    const char* rows[][2] = {{"car", "auto, van"}, {"cat", "cow"}};
    for (RecNo record = 0; record < 2; ++record) {
      for (int column = 0; column < 2; ++column) {
        const std::string value = rows[record][column];
        EXPECT_EQ(QDBN_write(gsv, db.get(), column == 0 ? "WORD" : "SYNONYMS", record, value.data(),
                             static_cast<std::int32_t>(value.size())),
                  kOk);
      }
    }
    // Closed before the path is handed out, so that a session opens a finished file.
    EXPECT_EQ(db.close(), kOk);
    return dir / name;
  }

  /// A directory with a topic set in which Birds is hen or owl.
  std::string write_topic_set(const std::string& name) {
    dir.write(name + "/README", "");
    // The set is filled through the fixture and then closed, again before any session opens the
    // directory.
    filled(open((name + "/00000001.std").c_str(), kNewSystem), "$control: 1\nBirds <Or>\n* \"hen\"\n* \"owl\"\n");
    close_all();
    return dir / name;
  }
};

TEST_F(KnowledgeTest, ASavedTopicSurvivesAReopenAndFindsWhatItsTextFinds) {
  const std::string path = dir.write("saved.skb", "");
  std::vector<std::string> keys;
  {
    // The inner block ends the first session, so what the second one finds can only come from the
    // file.
    TestSession session;
    const TestCollection collection(session, dir);
    keys = collection.add({"fox hen", "owl cow", "cat"});
    ZumKB kb = Open(session, path);
    EXPECT_EQ(InfoOf(kb).alias, "saved");
    EXPECT_FALSE(InfoOf(kb).read_only);
    EXPECT_EQ(Save(kb, "birds", "hen, owl"), ZUM_OK);
    // The prefix is the alias, taken from the file name. It chooses the knowledge base and is not
    // part of the stored name: the file below lists "farm", not "saved:farm".
    EXPECT_EQ(Save(kb, "saved:farm", "cow or birds"), ZUM_OK);
    EXPECT_THAT(Found(session, "birds"), UnorderedElementsAreArray(Found(session, "hen, owl")));
    // "cow" finds the second document itself, and the first comes in through birds, by way of
    // "hen".
    EXPECT_THAT(Found(session, "farm"), UnorderedElementsAre(keys[0], keys[1]));
    EXPECT_EQ(session.complaints(), "");
  }
  EXPECT_THAT(dir.read("saved.skb"), HasSubstr("$ROOT:birds, farm\nbirds:"));

  TestSession session;
  const TestCollection collection(session, dir);
  // Under another alias the same topics answer to "mine:", as the file does not tie them to the
  // alias they were saved under.
  Open(session, path, "mine");
  EXPECT_THAT(Found(session, "birds"), UnorderedElementsAre(keys[0], keys[1]));
  EXPECT_THAT(Found(session, "mine:farm"), UnorderedElementsAre(keys[0], keys[1]));
  EXPECT_EQ(session.complaints(), "");
}

TEST_F(KnowledgeTest, PreparedTopicsFindWhatTheirTextsFindAndCannotBeChanged) {
  const std::string topics = write_topic_set("topics");
  const std::string thesaurus = write_thesaurus("words.thd");
  TestSession session;
  const TestCollection collection(session, dir);
  const std::vector<std::string> keys = collection.add({"fox hen", "owl", "auto", "van cow"});
  // Both kinds are opened and stay open after the loop, so the searches below can use them without
  // naming them. Each must refuse a save and a delete alike.
  for (const std::string& path : {topics, thesaurus}) {
    ZumKB kb = Open(session, path);
    EXPECT_TRUE(InfoOf(kb).read_only) << path;
    EXPECT_EQ(Save(kb, "new", "fox"), ZUM_ERROR_ACCESS_DENIED) << path;
    EXPECT_EQ(Delete(kb, "Birds"), ZUM_ERROR_ACCESS_DENIED) << path;
  }
  EXPECT_THAT(Found(session, "Birds"), UnorderedElementsAreArray(Found(session, "hen, owl")));
  EXPECT_THAT(Found(session, "Birds"), UnorderedElementsAre(keys[0], keys[1]));
  // The thesaurus turns "car" into "auto" or "van", which gives the third and fourth documents.
  // None of the documents holds "car" itself.
  EXPECT_THAT(Found(session, "words:car"), UnorderedElementsAre(keys[2], keys[3]));
  EXPECT_EQ(session.complaints(), "");
}

TEST_F(KnowledgeTest, ASavedTopicFindsWhatTheTopicsThatItNamesFindWhenItIsUsed) {
  TestSession session;
  const TestCollection collection(session, dir);
  const std::vector<std::string> keys = collection.add({"fox hen", "owl cow", "cat", "duck"});
  const std::string path = dir.write("live.skb", "");
  ZumKB kb = Open(session, path);
  EXPECT_EQ(Save(kb, "birds", "hen, owl"), ZUM_OK);
  // A bare word that names a topic is kept as a reference to it, which no parser reads as a word.
  EXPECT_EQ(Save(kb, "animals", "birds, cat"), ZUM_OK);
  EXPECT_THAT(dir.read("live.skb"), HasSubstr("\nanimals:<Accrue>({birds}, " + Stem("cat") + ")\n"));
  EXPECT_THAT(Found(session, "animals"), UnorderedElementsAre(keys[0], keys[1], keys[2]));
  EXPECT_EQ(Save(kb, "birds", "duck"), ZUM_OK);
  // The text of animals has not changed, but its reference is looked up when the search runs. With
  // birds now "duck", the first two documents drop out and the fourth comes in.
  EXPECT_THAT(Found(session, "animals"), UnorderedElementsAre(keys[2], keys[3]));
  // Checked before the delete, because the search after it does leave a message.
  EXPECT_EQ(session.complaints(), "");
  // A topic that is gone is left out, and said to be.
  EXPECT_EQ(Delete(kb, "birds"), ZUM_OK);
  EXPECT_THAT(Found(session, "animals"), UnorderedElementsAre(keys[2]));
  EXPECT_TRUE(session.reported("E1-0120"));
}

TEST_F(KnowledgeTest, AnExpandedQueryMapFindsTheSameWhateverParserReadsIt) {
  TestSession session;
  const TestCollection collection(session, dir);
  // The fourth document holds the word "birds" itself. It would turn up if a parser took the
  // expanded name for a word.
  const std::vector<std::string> keys = collection.add({"fox hen", "owl cow", "cat", "birds"});
  ZumKB kb = Open(session, dir.write("map.skb", ""));
  EXPECT_EQ(Save(kb, "birds", "hen, owl"), ZUM_OK);
  // Expansion writes the topic's meaning into the text, so the text can then be read by parsers
  // that treat bare words differently.
  const std::string text = QueryMapText(session, {{"birds, cat", nullptr, ZUM_WEIGHT_REQUIRED}}, ZUM_QUERY_MAP_EXPAND);

  auto args = ZUM_RECORD_INIT(ZumQParserNewArgs);
  // Automatch is off for this parser, which makes it the third way of reading the same text, next
  // to the two built-in parsers.
  args.automatch = ZUM_NO;
  ZumQParser literal = nullptr;
  ASSERT_EQ(ZumQParserNew(session, &literal, &args), ZUM_OK);
  // The topic for the name and the word for the word, never the document that holds the name.
  for (ZumQParser parser : {ZUM_PARSER_SIMPLE, ZUM_PARSER_TOPICS, literal}) {
    EXPECT_THAT(TestSearch(session, text.c_str(), [&](ZumSearchNewArgs& search) { search.parser = parser; }).keys(),
                UnorderedElementsAre(keys[0], keys[1], keys[2]))
        << text;
  }
  EXPECT_EQ(ZumQParserFree(literal), ZUM_OK);
  EXPECT_EQ(session.complaints(), "");
}

// A store of the application's own, which holds any text as a topic's name or query.
struct TopicStore {
  // The pointer is the AppData set in definition(), so the callbacks reach the store without any
  // global state.
  static TopicStore& Self(void* data) { return *static_cast<TopicStore*>(data); }

  // Answers with one row for each key and one value for each field, row after row. A key that is
  // not stored gives a row of nulls rather than an error. Asked for NAME and EXPANSION of a stored
  // "b:c" and an unknown "x", it gives "b:c", its query, null, null.
  static std::int16_t Read(void* data, void*, const PtlTableReadArgs* args, PtlTableReadResult** out) {
    TopicStore& self = Self(data);
    // There is one result for the whole store, so a read overwrites the values of the read before
    // it.
    self.values.clear();
    for (std::uint32_t row = 0; row < args->key_count; ++row) {
      const auto found = self.topics.find(args->keys[row]);
      for (std::uint16_t field = 0; field < args->field_count; ++field) {
        const bool name = std::string_view(args->fields[field]) == "NAME";
        // The strings are not copied: they point into the map, whose entries stay in place while
        // others are added, but end when their own topic is replaced or erased.
        self.values.push_back(found == self.topics.end() ? nullptr
                              : name                     ? found->first.c_str()
                                                         : found->second.c_str());
      }
    }
    // Set after the loop, because adding values may move the vector and leave an earlier data
    // pointer behind.
    self.result = {.row_count = static_cast<std::uint16_t>(args->key_count),
                   .field_count = args->field_count,
                   .values = self.values.data()};
    *out = &self.result;
    return 0;
  }

  // Builds the table of callbacks for this one store. The store must stay where it is while
  // callbacks that use AppData can run, since the definition holds its address. All callbacks
  // return 0, and those that make a session or a table set no handle of their own, because the
  // store keeps all the state.
  ZumSessionDefineGatewayArgs definition() {
    auto args = ZUM_RECORD_INIT(ZumSessionDefineGatewayArgs);
    args.AppData = this;
    args.name = "Topics";
    args.SessionNew = [](void*, void**, const PtlSessionNewArgs*) -> std::int16_t { return 0; };
    args.SessionFree = [](void*, void*) -> std::int16_t { return 0; };
    args.TableNew = [](void*, void*, void**, const PtlTableNewArgs*) -> std::int16_t { return 0; };
    args.TableFree = [](void*, void*) -> std::int16_t { return 0; };
    // The field descriptions are static, so the pointers given out stay good after the callback
    // returns. Only the small record around them lives in the store.
    args.TableGetInfo = [](void* data, void*, const PtlTableInfoArgs*, PtlTableInfo** out) -> std::int16_t {
      static const PtlFieldDesc kName = {.name = "NAME", .width = 256, .type = ZUM_GATEWAY_TEXT};
      static const PtlFieldDesc kExpansion = {.name = "EXPANSION", .width = 2048, .type = ZUM_GATEWAY_TEXT};
      static const PtlFieldDesc* const kFields[] = {&kName, &kExpansion};
      *out = &(Self(data).info = {.field_count = 2, .fields = kFields});
      return 0;
    };
    args.TableRead = Read;
    // Nothing to free: the result and its values belong to the store and are used again by the
    // next read.
    args.TableReadFree = [](void*, void*, PtlTableReadResult*) -> std::int16_t { return 0; };
    args.TableExist = [](void* data, void*, const PtlTableExistArgs* request) -> std::int16_t {
      for (std::uint32_t i = 0; i < request->key_count; ++i)
        request->exists[i] = Self(data).topics.contains(request->keys[i]) ? 1 : 0;
      return 0;
    };
    // Takes one topic for each call, the first key with the first value, and either adds it or
    // replaces its text. The value must not be null, as it is assigned to a std::string.
    args.TableUpdate = [](void* data, void*, const PtlTableReadArgs* request) -> std::int16_t {
      Self(data).topics[request->keys[0]] = request->values[0];
      return 0;
    };
    // Erasing a key that is not there does nothing and still succeeds.
    args.TableDelete = [](void* data, void*, const PtlTableDeleteArgs* request) -> std::int16_t {
      Self(data).topics.erase(request->keys[0]);
      return 0;
    };
    return args;
  }

  std::map<std::string, std::string> topics;
  std::vector<const char*> values;
  PtlTableReadResult result{};
  PtlTableInfo info{};
};

TEST_F(KnowledgeTest, AStoreOfItsOwnTakesTheNamesThatATextFileCannotHold) {
  TestSession session;
  TopicStore store;
  const auto definition = store.definition();
  ASSERT_EQ(ZumSessionDefineGateway(session, &definition), ZUM_OK);
  // The file in the directory names the gateway "Topics", the name given in definition(). The
  // gateway is therefore defined before the directory is opened.
  dir.write("own/topics.ptl", "$control: 1\ngateway:\n{\ndda: Topics\n}\n");
  ZumKB kb = Open(session, dir / "own");
  ASSERT_NE(kb, nullptr) << session.complaints();
  // Only the first part, the alias, is taken off; the rest, "b:c", is the name, colon included.
  // The tests of text files expect the same shape of name to be refused.
  EXPECT_EQ(Save(kb, "own:b:c", "hen"), ZUM_OK);
  EXPECT_EQ(Save(kb, "#d", "owl", "p:q"), ZUM_OK);
  EXPECT_EQ(store.topics["b:c"], Stem("hen"));
  EXPECT_EQ(store.topics["#d"], Stem("owl"));
  // The parent did not exist. It is made with its child as its text, and the parent, not the
  // child, goes into the list at the root.
  EXPECT_EQ(store.topics["p:q"], "#d");
  EXPECT_EQ(store.topics["$ROOT"], "b:c, p:q");
  // A name of another knowledge base is still refused.
  EXPECT_EQ(Save(kb, "other:bb", "hen"), ZUM_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(session.complaints(), "");
}

TEST_F(KnowledgeTest, TheRightKnowledgeBaseWinsAndATopicThatNamesItselfEnds) {
  TestSession session;
  const TestCollection collection(session, dir);
  const std::vector<std::string> keys = collection.add({"hen", "owl", "fox"});
  ZumKB first = Open(session, dir.write("k1.skb", "bird:hen\nfarm:bird\nself:self, fox\n"));
  ZumKB second = Open(session, dir.write("k2.skb", "bird:owl\n"));
  // Where two knowledge bases have the same topic, the one listed last wins: k2 comes last here,
  // so bird means "owl". Turned round, it means "hen".
  EXPECT_THAT(Found(session, "bird", {first, second}), ElementsAre(keys[1]));
  EXPECT_THAT(Found(session, "bird", {second, first}), ElementsAre(keys[0]));
  // A prefix settles the choice whatever the order of the list.
  EXPECT_THAT(Found(session, "k1:bird", {first, second}), ElementsAre(keys[0]));
  EXPECT_THAT(Found(session, "k2:bird", {second, first}), ElementsAre(keys[1]));
  // Within a topic of k1, its own bird comes first.
  EXPECT_THAT(Found(session, "farm", {first, second}), ElementsAre(keys[0]));
  // The inner "self" adds nothing and the expansion ends, so that only "fox" is left to find a
  // document.
  EXPECT_THAT(Found(session, "self", {first, second}), ElementsAre(keys[2]));
}

TEST_F(KnowledgeTest, ALongListOfTopicsStaysWhole) {
  std::string root = "$ROOT:";
  std::string lines;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "topic" + std::to_string(i);
    root += (i > 0 ? ", " : "") + name;
    lines += name + ":fox\n";
  }
  // The list comes to 9894 characters: 6 for "$ROOT:", 7890 for the names and 1998 for the
  // separators. The assertion keeps the test meaningful if the names or their number are changed.
  ASSERT_GT(root.size(), 8192U);
  const std::string path = dir.write("long.skb", root + "\n" + lines);
  TestSession session;
  ZumKB kb = Open(session, path);
  EXPECT_EQ(Save(kb, "last", "hen"), ZUM_OK);
  const std::string file = dir.read("long.skb");
  // The 7 is the length of ", last" with its line end. The new name must follow the old list
  // directly, and the thousand lines after it must be unchanged.
  EXPECT_EQ(file.substr(0, root.size() + 7), root + ", last\n");
  EXPECT_EQ(file.substr(root.size() + 7, lines.size()), lines);
  EXPECT_EQ(session.complaints(), "");
}

// The written topic is longer than its query, as each word gets its operator: whole while it can be read back as a
// query, refused beyond that.
TEST_F(KnowledgeTest, ALongQueryIsSavedWholeUpToTheLengthOfAQuery) {
  const std::string path = dir.write("long.skb", "");
  TestSession session;
  const TestCollection collection(session, dir);
  const std::vector<std::string> keys = collection.add({"fox hen", "owl cow"});
  ZumKB kb = Open(session, path);
  // Joins numbered words of more than 40 characters with "or" and ends in "hen", the only one that
  // is in a document. A text cut short would lose that last word, and the search below would find
  // nothing.
  const auto words = [](int count) {
    std::string query;
    for (int i = 0; i < count; ++i)
      query += std::string(40, 'w') + std::to_string(i) + " or ";
    return query + "hen";
  };
  // About 28,000 characters as a query. The operator around each word adds 15 more, so the stored
  // text is clearly longer.
  const std::string query = words(600);
  EXPECT_EQ(Save(kb, "long", query.c_str()), ZUM_OK);
  EXPECT_GT(dir.read("long.skb").size(), query.size());
  EXPECT_THAT(Found(session, "long"), ElementsAre(keys[0]));
  EXPECT_EQ(session.complaints(), "");

  const std::string file = dir.read("long.skb");
  // About 56,000 characters before any operator is added. The refusal must come before the file is
  // touched, which the comparison below shows.
  EXPECT_EQ(Save(kb, "longer", words(1200).c_str()), ZUM_ERROR_TOO_LARGE);
  EXPECT_THAT(session.complaints(), HasSubstr("E1-0147"));
  EXPECT_EQ(dir.read("long.skb"), file);
}

TEST_F(KnowledgeTest, ASaveThatWouldAddLinesIsRefusedAndAFailedOneLosesNothing) {
  const std::string before = "$ROOT:a\na:fox\n";
  const std::string path = dir.write("safe.skb", before);
  TestSession session;
  ZumKB kb = Open(session, path);
  // Each name would break the line format: a line end starts a new topic, a colon ends the name
  // early, and "#" at the start is refused too. "safe:b:c" still has a colon once the alias is
  // taken off.
  for (const char* name : {"x\nb:owl", "safe:b:c", ":b", "#b", "b\r"})
    EXPECT_EQ(Save(kb, name, "hen"), ZUM_ERROR_BAD_ARGUMENT) << name;
  for (const char* parent : {"p\nq", "safe:p:q", "#p"})
    EXPECT_EQ(Save(kb, "b", "hen", parent), ZUM_ERROR_BAD_ARGUMENT) << parent;
  EXPECT_EQ(Save(kb, "other:b", "hen"), ZUM_ERROR_BAD_ARGUMENT);
  EXPECT_TRUE(session.reported("E3-0105"));
  EXPECT_EQ(dir.read("safe.skb"), before);

  // Closed so that the opens below, on the same path, start afresh from the file that each round
  // writes.
  EXPECT_EQ(ZumKBClose(kb), ZUM_OK);

  // The topic is written before the list that names it, each time as a whole file.
  const std::string saved = before + "b:" + Stem("hen") + "\n";
  const std::string after = "$ROOT:a, b\na:fox\nb:" + Stem("hen") + "\n";
  // Runs the save again and again with a write, a rename or a close failing. A failure between the
  // two steps leaves a topic that no list names, never a list that names a missing topic. So after
  // an error the file is either the old one or the one with the topic added, and after success it
  // must have both changes.
  const int failures = FailEach({Operation::kWrite, Operation::kRename, Operation::kClose}, [&](const ScopedFault&) {
    dir.write("safe.skb", before);
    ZumKB fresh = Open(session, path);
    const ZumStatus status = Save(fresh, "b", "hen");
    const std::string file = dir.read("safe.skb");
    if (status == ZUM_OK) {
      EXPECT_EQ(file, after);
    } else {
      EXPECT_THAT(file, testing::AnyOf(before, saved));
    }
    EXPECT_EQ(ZumKBClose(fresh), ZUM_OK);
  });
  // Without this, the test would also pass if no fault had ever struck.
  EXPECT_GT(failures, 0);
}

TEST_F(KnowledgeTest, SavingAndDeletingKeepTheListsOfTopics) {
  TestSession session;
  ZumKB kb = Open(session, dir.write("tree.skb", ""));
  const auto file = [&] { return dir.read("tree.skb"); };
  EXPECT_EQ(Save(kb, "t", "fox"), ZUM_OK);
  EXPECT_EQ(Save(kb, "u", "fox"), ZUM_OK);
  EXPECT_THAT(file(), HasSubstr("$ROOT:t, u\n"));
  // The unknown parent p is made and put in the root list. The child c appears under p only.
  EXPECT_EQ(Save(kb, "c", "hen", "p"), ZUM_OK);
  EXPECT_THAT(file(), HasSubstr("$ROOT:t, u, p\n"));
  EXPECT_THAT(file(), HasSubstr("\np:c\n"));
  EXPECT_EQ(Save(kb, "d", "owl", "p"), ZUM_OK);
  EXPECT_EQ(Save(kb, "c", "cow", "p"), ZUM_OK);
  // Saving c a second time replaces its text but does not list it twice under p.
  EXPECT_THAT(file(), HasSubstr("\np:c <Or> d\n"));
  EXPECT_THAT(file(), HasSubstr("\nc:" + Stem("cow") + "\n"));

  // c has a query of its own, so it cannot become the parent of another topic.
  EXPECT_EQ(Save(kb, "e", "owl", "c"), ZUM_ERROR_BAD_ARGUMENT);
  EXPECT_TRUE(session.reported("E3-0109"));
  EXPECT_EQ(Delete(kb, "nothing"), ZUM_ERROR_BAD_ARGUMENT);
  EXPECT_TRUE(session.reported("E3-0108"));

  EXPECT_EQ(Delete(kb, "d", "p"), ZUM_OK);
  EXPECT_THAT(file(), HasSubstr("\np:c\n"));
  EXPECT_EQ(Delete(kb, "c", "p"), ZUM_OK);
  // Taking the last child away removes p too, both its line and its name in the root list.
  EXPECT_EQ(file(), "$ROOT:t, u\nt:" + Stem("fox") + "\nu:" + Stem("fox") + "\n");
}

TEST_F(KnowledgeTest, APathChoosesItsGatewayAndHandlesOnOnePathShareItsSource) {
  TestSession session;
  const std::string path = dir.write("My KB.SKB", "a:fox\n");
  ZumKB kb = Open(session, path);
  // A backslash, a "." and a doubled slash lead to the same file, so the two handles must share
  // one source and report one path.
  ZumKB again = Open(session, dir.path() + "\\.//My KB.SKB", "again");
  // The extension goes, whatever its case, and the blank becomes a dash, since an alias may not
  // hold a blank.
  EXPECT_EQ(InfoOf(kb).alias, "My-KB");
  EXPECT_EQ(reinterpret_cast<KBHandle*>(kb)->source, reinterpret_cast<KBHandle*>(again)->source);
  EXPECT_EQ(InfoOf(again).path, InfoOf(kb).path);
  EXPECT_EQ(ZumKBClose(kb), ZUM_OK);
  // The source is shared, yet closing one handle must leave the other able to write through it.
  EXPECT_EQ(Save(again, "b", "owl"), ZUM_OK);
  ZumKB other = Open(session, dir.write("My KB.skb", ""));
  // A name that differs only in the case of its extension is another file and gets a source of its
  // own.
  EXPECT_NE(reinterpret_cast<KBHandle*>(other)->source, reinterpret_cast<KBHandle*>(again)->source);

  Open(session, dir.write("kb.txt", ""), nullptr, ZUM_ERROR);
  EXPECT_TRUE(session.reported("E3-0103"));
  Open(session, dir / "missing.skb", nullptr, ZUM_ERROR);
  EXPECT_TRUE(session.reported("E3-0003"));
  Open(session, path, "", ZUM_ERROR_BAD_ARGUMENT);
  Open(session, path, ZUM_KB_NO_ALIAS, ZUM_ERROR_BAD_ARGUMENT);
  Open(session, "", nullptr, ZUM_ERROR_MISSING_ARGUMENT);
  // A value that no open ever returned must be refused with a status instead of being followed as
  // a pointer.
  EXPECT_EQ(ZumKBClose(reinterpret_cast<ZumKB>(-3)), ZUM_ERROR_BAD_HANDLE);
}

TEST_F(KnowledgeTest, AnAliasMayBeSetAgainButOnlyToAName) {
  // The two marks are part of the interface: an application passes them as pointers, so their
  // values are pinned here.
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(ZUM_KB_DEFAULT_ALIAS), -2);
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(ZUM_KB_NO_ALIAS), -1);
  TestSession session;
  ZumKB kb = Open(session, dir.write("names.skb", ""), "first");
  auto args = ZUM_RECORD_INIT(ZumKBSetInfoArgs);
  args.alias = "has blank";
  EXPECT_EQ(ZumKBSetInfo(kb, &args), ZUM_ERROR_BAD_ARGUMENT);
  EXPECT_TRUE(session.reported("E3-0100"));
  // A refused change leaves the alias that was there.
  EXPECT_EQ(InfoOf(kb).alias, "first");
  args.alias = ZUM_KB_DEFAULT_ALIAS;
  EXPECT_EQ(ZumKBSetInfo(kb, &args), ZUM_OK);
  EXPECT_EQ(InfoOf(kb).alias, "names");
}

TEST_F(KnowledgeTest, AListFileOpensItsKnowledgeBasesUntilOneFails) {
  dir.write("lists/one.skb", "a:fox\n");
  // The path of the first entry is relative to the directory of the list. The second entry has no
  // path, which makes the open fail there.
  const std::string list =
      dir.write("lists/all.KBM", "$control: 1\nkbases:\n{\nkb: first\n{\nkb-path: one.skb\n}\nkb: second\n{\n}\n}\n");
  TestSession session;
  ZumKB none = nullptr;
  auto args = ZUM_RECORD_INIT(ZumKBOpenArgs);
  args.path = list.c_str();
  EXPECT_EQ(ZumKBOpen(session, &none, &args), ZUM_ERROR);
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(session.reported("E3-0102"));

  auto info_args = ZUM_RECORD_INIT(ZumSessionGetInfoArgs);
  info_args.kbs = ZUM_YES;
  ZumSessionGetInfoResult* info = nullptr;
  ASSERT_EQ(ZumSessionGetInfo(session, &info_args, &info), ZUM_OK);
  // The entry before the failing one stays open in the session, although the caller got no handle
  // for it.
  ASSERT_EQ(info->kb_count, 1);
  EXPECT_EQ(InfoOf(info->kbs[0]).alias, "first");
  EXPECT_EQ(ZumSessionGetInfoFree(info), ZUM_OK);
}

// Adds a bool to the fixture, which is handed to the session to choose whether it runs with
// threads.
class KnowledgeThreads : public KnowledgeTest, public testing::WithParamInterface<bool> {};

TEST_P(KnowledgeThreads, ClosingInAnyOrderLeavesNoHandleBehind) {
  const std::string path = dir.write("shared.skb", "bird:hen\n");
  for (const bool session_first : {false, true}) {
    TestSession session(GetParam());
    const TestCollection collection(session, dir);
    collection.add({"hen"});
    ZumKB mine = Open(session, path);
    ZumSession other = session.spawn();
    ZumKB theirs = Open(other, path, "theirs");
    const ZumKB both[] = {mine, theirs};
    // One search uses handles of two sessions, so that closing either has to reach a search that
    // is still alive.
    TestSearch search(session, "bird", [&](ZumSearchNewArgs& args) {
      args.kb_count = 2;
      args.kbs = both;
    });
    EXPECT_FALSE(search.keys().empty());

    EXPECT_EQ(ZumKBClose(theirs), ZUM_OK);
    auto search_args = ZUM_RECORD_INIT(ZumSearchGetInfoArgs);
    search_args.list_kbs = ZUM_YES;
    ZumSearchGetInfoResult* info = nullptr;
    ASSERT_EQ(ZumSearchGetInfo(search, &search_args, &info), ZUM_OK);
    // The closed handle is gone from the search's list, and the other one stays.
    EXPECT_THAT(std::vector<ZumKB>(info->kbs, info->kbs + info->kb_count), ElementsAre(mine));
    EXPECT_EQ(ZumSearchGetInfoFree(info), ZUM_OK);

    auto set = ZUM_RECORD_INIT(ZumSessionSetInfoArgs);
    set.kb_count = 1;
    set.kbs = &mine;
    // The session gets a default that another session opened. Closing it there must take it out of
    // this list too, rather than leave a dead handle.
    EXPECT_EQ(ZumSessionSetInfo(other, &set), ZUM_OK);
    EXPECT_EQ(ZumKBClose(mine), ZUM_OK);
    auto session_args = ZUM_RECORD_INIT(ZumSessionGetInfoArgs);
    session_args.default_kbs = ZUM_YES;
    ZumSessionGetInfoResult* defaults = nullptr;
    ASSERT_EQ(ZumSessionGetInfo(other, &session_args, &defaults), ZUM_OK);
    EXPECT_EQ(defaults->default_kb_count, 0);
    EXPECT_EQ(ZumSessionGetInfoFree(defaults), ZUM_OK);

    ZumKB last = Open(other, path);
    if (session_first) {
      EXPECT_EQ(ZumSessionFree(other), ZUM_OK);
      // Freeing the session has already closed its knowledge base, so a second close finds no
      // handle.
      EXPECT_EQ(ZumKBClose(last), ZUM_ERROR_BAD_HANDLE);
    } else {
      EXPECT_EQ(ZumKBClose(last), ZUM_OK);
      EXPECT_EQ(ZumSessionFree(other), ZUM_OK);
    }
    EXPECT_EQ(session.complaints(), "");
  }
}

ZUM_WITH_AND_WITHOUT_THREADS(KnowledgeThreads);

TEST_F(KnowledgeTest, AStoredTopicNumberThatNamesNoTopicIsLeftToTheSetWithoutAnInternalError) {
  TestSession session;
  const TestCollection collection(session, dir);
  // The string below is in two pieces because a hexadecimal escape takes in every hexadecimal
  // digit after it: in one piece, the "0" that follows would become part of the character.
  collection.add({"fox hen"});
  // The mark of a stored topic, then a number that no open set gives.
  Open(session, dir.write("forged.skb",
                          "t:\x03"
                          "0x7FFFFFF\n"));
  EXPECT_THAT(Found(session, "t"), testing::IsEmpty());
  EXPECT_EQ(session.complaints(), "");
}

}  // namespace
}  // namespace zum::test
