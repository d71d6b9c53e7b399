#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "collection/knowledge/knowledge_base.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "support/session_fixture.h"
#include "support/topic_set_fixture.h"

namespace zum::test {
namespace {

using testing::ElementsAre;

class KbGateways : public TopicSetTest {
 protected:
  KBHandle* open_kb(const std::string& path) {
    auto args = ZUM_RECORD_INIT(ZumKBOpenArgs);
    args.path = path.c_str();
    ZumKB kb = nullptr;
    EXPECT_EQ(ZumKBOpen(session, &kb, &args), ZUM_OK) << session.complaints();
    return reinterpret_cast<KBHandle*>(kb);
  }

  std::string field(KBHandle* kb, const char* key, const char* name = kKbExpansionField) {
    std::string value;
    return KbReadField(session.gsv(), kb, key, name, &value) == kOk ? value : "<none>";
  }

  KbBrowseAnswer browse(KBHandle* kb, PtlTableBrowseArgs request, StatusCode expected = kOk) {
    request.size = sizeof(request);
    KbBrowseAnswer answer;
    EXPECT_EQ(KbBrowse(session.gsv(), kb, request, &answer), expected);
    return answer;
  }

  std::vector<std::string> find(KBHandle* kb, const char* pattern, KbFindKind kind, std::uint16_t maximum,
                                std::int32_t* found) {
    std::vector<std::string> names;
    EXPECT_EQ(KbFindTopics(session.gsv(), kb, pattern, kind, maximum, found, &names), kOk);
    return names;
  }

  TestSession session;
};

TEST_F(KbGateways, ATextFileReadsAsItsLinesSay) {
  KBHandle* kb = open_kb(dir.write("lines.skb",
                                   "# a comment: not a topic\n$ROOT: a, b \na : x <Or> Y\nno colon here\n"
                                   "dup:first\ndup:second\n"));
  EXPECT_EQ(field(kb, "a"), "x <Or> Y");
  EXPECT_EQ(field(kb, "dup"), "second");
  EXPECT_EQ(field(kb, "$ROOT"), "a, b");
  EXPECT_EQ(field(kb, "# a comment"), "<none>");
  EXPECT_EQ(KbTopicExists(session.gsv(), kb, "$ROOT"), kOk);

  std::int32_t found = 0;
  EXPECT_THAT(find(kb, "y", KbFindKind::kContaining, 5, &found), ElementsAre("a"));
  EXPECT_THAT(browse(kb, {.top_level = 1}).names, ElementsAre("a", "b"));
  const KbBrowseAnswer all = browse(kb, {.anchor = "dup", .before = 1});
  EXPECT_THAT(all.names, ElementsAre("a", "dup", "dup"));
  EXPECT_EQ(all.anchor_index, 2);

  KBHandle* bare = open_kb(dir.write("bare.skb", "t:fox\n"));
  EXPECT_EQ(field(bare, "$ROOT", kKbNameField), "$ROOT");
  EXPECT_EQ(field(bare, "$ROOT"), "<none>");
  EXPECT_NE(KbTopicExists(session.gsv(), bare, "$ROOT"), kOk);
  EXPECT_EQ(session.complaints(), "");
}

TEST_F(KbGateways, AThesaurusBrowsesByWindowAndByPattern) {
  const std::string layout =
      dir.write("t-layout", "$control: 1\ndescriptor:\n{\ndata-table: tab\n{\nvarwidth: WORD dat\n}\n}\n$$\n");
  ScopedQdb db(gsv);
  ASSERT_EQ(db.create((dir / "five.thd").c_str(), layout.c_str()), kOk) << state.text();
  const std::vector<std::string> words = {"ant", "bee", "cat", "cow", "dog"};
  for (RecNo record = 0; record < 5; ++record) {
    const std::string& word = words[record];
    ASSERT_EQ(QDBN_write(gsv, db.get(), "WORD", record, word.data(), static_cast<std::int32_t>(word.size())), kOk);
  }
  ASSERT_EQ(db.close(), kOk);
  KBHandle* kb = open_kb(dir / "five.thd");

  EXPECT_EQ(browse(kb, {}).names, words);
  const KbBrowseAnswer middle = browse(kb, {.position = 500, .before = 2});
  EXPECT_EQ(middle.names, words);
  EXPECT_EQ(middle.position, 0);
  EXPECT_EQ(middle.share, 1000);
  const KbBrowseAnswer pattern = browse(kb, {.anchor = "c*"});
  EXPECT_THAT(pattern.names, ElementsAre("cat", "cow"));
  EXPECT_EQ(pattern.by_pattern, ZUM_YES);
  EXPECT_EQ(browse(kb, {.by_pattern = ZUM_NO, .anchor = "c*"}).by_pattern, ZUM_NO);
  EXPECT_EQ(field(kb, "cat", kKbNameField), "cat");
  EXPECT_EQ(field(kb, "elk", kKbNameField), "<none>");
  EXPECT_EQ(session.complaints(), "");
}

TEST_F(KbGateways, ATopicSetTellsTheNamedTopicsAboveOne) {
  dir.write("set/README", "");
  filled(open("set/00000001.std", kNewSystem),
         "$control: 1\nBirds <Or>\n* Hen <Or>\n** \"hen\"\nFarm <Or>\n* Hen\nWild <And>\n* <Or>\n** Hen\n");
  close_all();
  KBHandle* kb = open_kb(dir / "set");
  std::int32_t found = 0;
  EXPECT_THAT(find(kb, "Hen", KbFindKind::kParents, 1, &found), testing::SizeIs(1));
  EXPECT_EQ(found, 3);
  EXPECT_THAT(find(kb, "Hen", KbFindKind::kParents, 5, &found), testing::UnorderedElementsAre("Birds", "Farm", "Wild"));
  EXPECT_THAT(browse(kb, {.top_level = 1}).names, ElementsAre("Birds", "Farm", "Wild"));
  EXPECT_EQ(session.complaints(), "");
}

}  // namespace
}  // namespace zum::test
