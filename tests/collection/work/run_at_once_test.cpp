// A submission run at once on a collection that another process has marked DOWN or in need of repair since it was
// opened: its work is done, after the repair, or the call fails with the reason, and the work stays queued.
#include "work_fixture.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

using ::testing::AnyOfArray;

constexpr std::uint16_t kNoRepair = kPlainService & ~ZUM_SERVICE_REPAIR;

struct Case {
  const char* name;
  const char* state_file;
  std::uint16_t service_mode;
  bool damaged_descriptors;  ///< Every generation of the partition list, so that repair fails.
  std::vector<ZumStatus> answers;
};

const Case kCases[] = {
    {"Repaired", "REPAIR\n", kPlainService, false, {ZUM_OK}},
    {"RepairNotAllowed", "REPAIR\n", kNoRepair, false, {ZUM_ERROR_COLLECTION_UNAVAILABLE}},
    // A service task may have tried the repair before the call, which then finds the collection DOWN.
    {"RepairFails", "REPAIR\n", kPlainService, true, {ZUM_ERROR_COLLECTION_DAMAGED, ZUM_ERROR_COLLECTION_UNAVAILABLE}},
    {"Down", "DOWN\n", kPlainService, false, {ZUM_ERROR_COLLECTION_UNAVAILABLE}},
};

class RunAtOnce : public SessionTest {};

TEST_P(RunAtOnce, DoesTheWorkOrFailsWithTheReason) {
  for (const Case& run : kCases) {
    SCOPED_TRACE(run.name);
    const std::string name = run.name;
    Texts committed;
    {
      TestCollection made(session, dir, name);
      committed = made.add({"red fox"});
      made.close();
    }
    const TestCollection collection(session, dir, name,
                                    [&](ZumCollectionOpenArgs& args) { args.service_mode = run.service_mode; });
    ASSERT_EQ(collection.open_status(), ZUM_OK);
    dir.write(name + "/collectn.stp", run.state_file);
    if (run.damaged_descriptors) {
      for (const std::string& generation : FilesIn(dir / (name + "/pdd"), ".pdd"))
        dir.write(name + "/pdd/" + generation + ".pdd", "rubbish");
    }
    const std::string key = dir.write(name + "-wolf.txt", "grey wolf");
    const ZumStatus answer = collection.submit(ZUM_SUBMIT_ADD, {key});
    EXPECT_THAT(answer, AnyOfArray(run.answers)) << session.complaints();
    if (answer == ZUM_OK) {
      EXPECT_EQ(InfoOf(collection)->state, ZUM_STATE_UP);
      EXPECT_EQ(Found(session, collection, "wolf"), Texts{key});
      EXPECT_EQ(Found(session, collection, "fox"), committed);
    } else {
      EXPECT_NE(InfoOf(collection)->state, ZUM_STATE_UP);
      const bool queued = dir.read(name + "/trans/data.trn").find(key) != std::string::npos ||
                          !FilesIn(dir / (name + "/work"), ".wrk").empty();
      EXPECT_TRUE(queued) << "the work is lost";
    }
    session.clear_messages();
  }
}

// Work that fails each time, for want of something other than room, is given up after its tries, and the call that
// ran it says so rather than that it was done.
TEST_P(RunAtOnce, FailsWhenItsWorkIsGivenUp) {
  const TestCollection collection(session, dir);
  const Texts committed = collection.add({"red fox"});
  const std::string wolf = dir.write("wolf.txt", "grey wolf");
  {
    const ScopedFault broken({Operation::kOpen}, 1, FaultAction::kFailFromThen, EIO, dir / "c/pdd/temp.pdd");
    EXPECT_NE(collection.submit(ZUM_SUBMIT_ADD, {wolf}), ZUM_OK);
  }
  EXPECT_TRUE(session.reported("E3-0208")) << session.complaints();
  EXPECT_EQ(Found(session, collection, "fox"), committed);
}

ZUM_WITH_AND_WITHOUT_THREADS(RunAtOnce);

}  // namespace
}  // namespace zum::test
