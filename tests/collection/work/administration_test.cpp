#include "collection/work/backup.h"
#include "work_fixture.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

class Administration : public WorkTest {
 protected:
  ZumStatus back_up(const std::string& name, ZumBoolean replace, ZumBoolean queue = ZUM_RUN_AT_ONCE) {
    const std::string target = dir / name;
    auto args = ZUM_RECORD_INIT(ZumAdminBackupArgs);
    args.collection = collection;
    args.target = target.c_str();
    args.create = ZUM_YES;
    args.replace = replace;
    args.queue = queue;
    return ZumAdminBackup(session, &args);
  }

  ZumStatus purge(ZumBoolean queue) {
    auto args = ZUM_RECORD_INIT(ZumAdminPurgeArgs);
    args.collection = collection;
    args.delay_ms = 20;
    args.queue = queue;
    return ZumAdminPurge(session, &args);
  }

  void serve(std::uint16_t service_mode) {
    auto args = ZUM_RECORD_INIT(ZumCollectionSetInfoArgs);
    args.service_mode = service_mode;
    EXPECT_EQ(ZumCollectionSetInfo(collection, &args), ZUM_OK);
  }
  void finish_work() const { EXPECT_EQ(collection.submit(ZUM_SUBMIT_DELETE, {"unknown"}), ZUM_OK); }
};
ZUM_WITH_AND_WITHOUT_THREADS(Administration);

TEST_P(Administration, BackupAnswersLikeItsSourceAndHasItsWaitingWork) {
  const Texts keys = collection.add({"red fox", "red hen"});
  EXPECT_EQ(collection.submit(ZUM_SUBMIT_DELETE, {keys[0]}), ZUM_OK);
  serve(ZUM_SERVICE_DELETE | ZUM_SERVICE_BACKUP);
  const Texts waiting = collection.write({"red cow"});
  EXPECT_EQ(collection.submit(ZUM_SUBMIT_ADD, waiting, ZUM_YES), ZUM_OK);
  EXPECT_EQ(back_up("now", ZUM_NO), ZUM_OK);
  EXPECT_EQ(back_up("a \"later\" one", ZUM_NO, ZUM_YES), ZUM_OK);
  finish_work();
  EXPECT_EQ(dir.read("a \"later\" one/trans/data.trn").find("BACKUP"), std::string::npos);

  for (const char* name : {"now", "a \"later\" one"}) {
    const TestCollection copy(session, dir, name);
    EXPECT_EQ(copy.submit(ZUM_SUBMIT_DELETE, {"unknown"}), ZUM_OK);
    EXPECT_THAT(Found(session, copy, "red"), UnorderedElementsAre(keys[1], waiting[0])) << name;
  }
  EXPECT_EQ(session.complaints(), "");
}

TEST_P(Administration, BackupRemovesNothingButTheTargetItWasToldToReplace) {
  const Texts keys = collection.add({"red fox"});
  fs::create_directory_symlink(dir / "c", dir / "alias");
  for (const ZumBoolean queue : {ZumBoolean{ZUM_RUN_AT_ONCE}, ZumBoolean{ZUM_YES}}) {
    for (const char* name : {"c", ".", "c/parts", "alias", "docs/../c/", "c/parts/copy", "c/sub", "alias/sub/deeper"}) {
      session.clear_messages();
      EXPECT_LT(back_up(name, ZUM_YES, queue), ZUM_OK) << name;
      EXPECT_TRUE(session.reported("E3-0323")) << name;
    }
  }
  dir.write("b*/old", "x");
  dir.write("bystander/precious", "x");
  fs::create_directory_symlink(dir / "bystander", dir / "b*/link");
  EXPECT_LT(back_up("b*", ZUM_NO), ZUM_OK);
  EXPECT_TRUE(session.reported("E3-0045") && session.reported("E3-0044") && dir.has("b*/old"));
  EXPECT_EQ(back_up("b*", ZUM_YES), ZUM_OK);
  EXPECT_FALSE(dir.has("b*/old"));
  EXPECT_TRUE(dir.has("bystander/precious"));
  EXPECT_EQ(found("red"), keys);
}

TEST_P(Administration, PurgeLeavesAnEmptyCollectionThatWorks) {
  serve(ZUM_SERVICE_ALL);
  dir.write("outside/precious", "x");
  for (const ZumBoolean queue : {ZUM_NO, ZUM_YES}) {
    collection.add({"red fox", "red hen"});
    fs::create_directory_symlink(dir / "outside", dir / "c/link");
    EXPECT_EQ(purge(queue), ZUM_OK);
    finish_work();
    EXPECT_EQ(InfoOf(collection)->state, ZUM_STATE_UP);
    EXPECT_EQ(collection.document_count(), 0);
    EXPECT_TRUE(fs::is_empty(dir / "c/parts") && dir.has("outside/precious"));
    EXPECT_THAT(FilesIn(dir / "c/assists", ".abt"), ElementsAre("00000000"));
    const Texts keys = collection.add({"red cow"});
    EXPECT_EQ(found("red"), keys);
  }
  EXPECT_EQ(session.complaints(), "");
}

TEST_P(Administration, ReadOnlyCopyIsMadeOnlyWhenNoWorkWouldBeLost) {
  const std::string policy = dir.read("c/style/style.plc");
  serve(ZUM_SERVICE_DELETE);
  const Texts keys = collection.write({"red fox"});
  EXPECT_EQ(collection.submit(ZUM_SUBMIT_ADD, keys, ZUM_YES), ZUM_OK);
  EXPECT_LT(Optimize(session, collection, ZUM_OPTIMIZE_READ_ONLY), ZUM_OK);
  EXPECT_TRUE(session.reported("E3-0362"));
  session.clear_messages();

  serve(kPlainService);
  finish_work();
  EXPECT_EQ(Optimize(session, collection, ZUM_OPTIMIZE_READ_ONLY), ZUM_OK);
  EXPECT_EQ(dir.read("c/style/original.plc"), policy);
  EXPECT_THAT(dir.read("c/style/style.plc"), HasSubstr("\npolicy:\n  /read_only = yes\n{"));
  EXPECT_FALSE(dir.has("c/trans") || dir.has("c/work") || dir.has("c/collectn.lck"));
  EXPECT_EQ(back_up("copy", ZUM_NO), ZUM_OK);
  EXPECT_EQ(session.complaints(), "");
  EXPECT_EQ(purge(ZUM_NO), ZUM_ERROR_READ_ONLY_MODE);

  const TestCollection copy(session, dir, "copy");
  EXPECT_EQ(Found(session, copy, "red"), keys);
  EXPECT_EQ(copy.submit(ZUM_SUBMIT_ADD, keys), ZUM_ERROR_READ_ONLY_MODE);
  EXPECT_EQ(Optimize(session, copy, 0), ZUM_ERROR_READ_ONLY_MODE);
}

TEST_P(Administration, ReadOnlyCopyWritesAPolicyWhereThereIsNone) {
  fs::remove(dir / "c/style/style.plc");
  EXPECT_EQ(Optimize(session, collection, ZUM_OPTIMIZE_READ_ONLY), ZUM_OK);
  collection.close();
  EXPECT_TRUE(TestCollection(session, dir).record()->mode->read_only);
  EXPECT_EQ(session.complaints(), "");
}

TEST_P(Administration, WhatMayNotBeChangedRefusesItsAdministrationAndKeepsItsDocuments) {
  const Texts keys = collection.add({"red fox"});
  TestCollection member(session, dir, "m");
  const Texts member_keys = member.add({"red owl"});
  member.close();
  dir.write("all.clm", "$control: 1\nvirtual-collection: all\n{\nnode: m\n{\ncollection-path: \"m\"\n}\n}\n");
  const TestCollection all(session, dir, "all.clm", [](ZumCollectionOpenArgs& args) { args.service_mode = 0; });
  const std::string target = dir / "copy";
  auto backup = ZUM_RECORD_INIT(ZumAdminBackupArgs);
  backup.target = target.c_str();
  backup.create = ZUM_YES;
  auto assist = ZUM_RECORD_INIT(ZumAdminAssistArgs);
  auto purging = ZUM_RECORD_INIT(ZumAdminPurgeArgs);
  purging.delay_ms = 20;

  // A virtual collection has no files of its own to build a word list into or to copy.
  backup.collection = assist.collection = purging.collection = all;
  for (const ZumBoolean queue : {ZumBoolean{ZUM_RUN_AT_ONCE}, ZumBoolean{ZUM_YES}}) {
    backup.queue = assist.queue = queue;
    session.clear_messages();
    EXPECT_EQ(ZumAdminAssist(session, &assist), ZUM_ERROR_READ_ONLY_KIND);
    EXPECT_EQ(ZumAdminBackup(session, &backup), ZUM_ERROR_READ_ONLY_KIND);
    EXPECT_TRUE(session.reported("E3-0328"));
  }
  EXPECT_FALSE(dir.has("copy"));
  // The copy itself, asked for all the same, fails and leaves nothing in the target.
  EXPECT_EQ(BkpRun(session.gsv(), all.record(), {.target = target, .create = true}), kFailed);
  EXPECT_TRUE(session.reported("E3-0044"));
  EXPECT_TRUE(!dir.has("copy") || fs::is_empty(dir / "copy"));
  // Nor may it be changed: an optimisation would do nothing, and a purge would empty what may not be changed.
  session.clear_messages();
  EXPECT_EQ(Optimize(session, all, ZUM_OPTIMIZE_MERGE), ZUM_ERROR_READ_ONLY_MODE);
  EXPECT_EQ(ZumAdminPurge(session, &purging), ZUM_ERROR_READ_ONLY_MODE);
  EXPECT_TRUE(session.reported("E3-0321"));
  EXPECT_EQ(Found(session, all, "red"), member_keys);

  // Likewise in a read-only mode, which turns background work off.
  auto mode = ZUM_RECORD_INIT(ZumCollectionSetInfoArgs);
  mode.mode = "READONLY";
  ASSERT_EQ(ZumCollectionSetInfo(collection, &mode), ZUM_OK);
  purging.collection = collection;
  EXPECT_EQ(Optimize(session, collection, ZUM_OPTIMIZE_MERGE), ZUM_ERROR_READ_ONLY_MODE);
  EXPECT_EQ(ZumAdminPurge(session, &purging), ZUM_ERROR_READ_ONLY_MODE);
  EXPECT_EQ(found("red"), keys);
}

TEST_P(Administration, CallsCheckTheirCollection) {
  auto assist = ZUM_RECORD_INIT(ZumAdminAssistArgs);
  EXPECT_EQ(ZumAdminAssist(session, &assist), ZUM_ERROR_MISSING_ARGUMENT);
  EXPECT_EQ(ZumAdminAssist(session, nullptr), ZUM_ERROR_BAD_RECORD);
  EXPECT_EQ(Optimize(session, nullptr, 0), ZUM_ERROR_BAD_HANDLE);
  EXPECT_EQ(Optimize(session, reinterpret_cast<ZumCollection>(session.get()), 0), ZUM_ERROR_BAD_HANDLE);

  auto down = ZUM_RECORD_INIT(ZumCollectionSetInfoArgs);
  down.state = ZUM_STATE_DOWN;
  EXPECT_EQ(ZumCollectionSetInfo(collection, &down), ZUM_OK);
  assist.collection = collection;
  EXPECT_EQ(ZumAdminAssist(session, &assist), ZUM_ERROR_COLLECTION_UNAVAILABLE);
  EXPECT_EQ(back_up("copy", ZUM_NO), ZUM_ERROR_COLLECTION_UNAVAILABLE);
}

}  // namespace
}  // namespace zum::test
