/*
 * Tests what one call of ZumService does: it lets background workers and searches run until the
 * yield callback returns nonzero, or reports through the status callback how long the library can
 * be left alone. The callbacks record what they are told in an object that the test reads
 * afterwards. MovedClock pushes time forward, so no test has to wait for it.
 */
#include <vector>

#include "api/frame/call_frame.h"
#include "collection/handles/session.h"
#include "core/tasks/task.h"
#include "support/collection_fixture.h"
#include "support/faults.h"
#include "support/session_fixture.h"

namespace zum::test {
namespace {

// Both data pointers lead back to this object, so it must outlive the session and is declared
// before it.
struct Application {
  TestSession::Adjust callbacks() {
    return [this](ZumSessionNewArgs& args) {
      args.status_data = args.yield_data = this;
      args.status_callback = [](void* self, const ZumStatusArgs* status) -> std::int16_t {
        static_cast<Application*>(self)->waits.push_back(status->milliseconds);
        return 0;
      };
      args.yield_callback = [](void* self, const ZumYieldArgs*) -> std::int16_t {
        // Every third yield asks for a stop. The count runs on across calls, so one service call
        // ends at 3 and the next at 6.
        return ++static_cast<Application*>(self)->yields % 3 == 0 ? 1 : 0;
      };
    };
  }

  std::vector<std::int32_t> waits;
  int yields = 0;
};

// The worker becomes a child of the session's own task, at low priority. `argument` is passed on
// as a bare pointer and must live as long as the worker.
void StartWorker(ZumSession session, TaskFunction body, void* argument) {
  ApiCall(session, [&](GlobalState* gsv, SessionHandle* record) {
    return TASK_create(gsv, body, argument, {.parent = record->task, .priority = TaskPriority::kLow}, nullptr);
  });
}

TEST(Service, AnIdleLibrarySaysWhenToComeBack) {
  Application application;
  const TestSession session(false, application.callbacks());
  EXPECT_EQ(ZumService(session), ZUM_IDLE);
  EXPECT_THAT(application.waits, ::testing::ElementsAre(30000));
}

TEST(Service, AnEndlessWorkerRunsUntilTheApplicationSaysStop) {
  Application application;
  MovedClock clock;
  const TestSession session(true, application.callbacks());
  StartWorker(
      session,
      [](GlobalState* gsv, void* moved) {
        // The worker has no other way out than a TaskYield that does not return kOk.
        while (TaskYield(gsv) == kOk)
          static_cast<MovedClock*>(moved)->advance_milliseconds(40);
      },
      &clock);
  EXPECT_EQ(ZumService(session), ZUM_OK);
  EXPECT_EQ(application.yields, 3);
  EXPECT_EQ(ZumService(session), ZUM_OK);
  EXPECT_EQ(application.yields, 6);
}

TEST(Service, ASleepingWorkerIsIdleUnlessItIsDueSoon) {
  Application application;
  MovedClock clock;
  const TestSession session(true, application.callbacks());
  StartWorker(
      session, [](GlobalState* gsv, void*) { static_cast<void>(TASK_wait(gsv, TaskWaitKind::kSleep, nullptr, 20000)); },
      nullptr);
  session.settle();
  ASSERT_EQ(application.waits.size(), 1U);
  // The upper bound is the whole sleep. The exact value is left open because some time passes
  // before the wait is reported.
  EXPECT_THAT(application.waits[0], ::testing::AllOf(::testing::Gt(500), ::testing::Le(20000)));
  // At most 400 of the 20000 milliseconds are left now, and the service answers ZUM_OK instead of
  // ZUM_IDLE.
  clock.advance_milliseconds(19600);
  EXPECT_EQ(ZumService(session), ZUM_OK);
}

TEST(Service, SearchesInTheBackgroundTakeTurns) {
  struct Turns {
    MovedClock clock;
    std::vector<ZumSearch> finished;
    int yields = 0;
  } turns;
  const TestSession session(false, [&](ZumSessionNewArgs& args) {
    args.yield_data = &turns;
    args.yield_callback = [](void* self, const ZumYieldArgs*) -> std::int16_t {
      ++static_cast<Turns*>(self)->yields;
      // Asks for a stop at once, so each service call gets a single yield.
      return 1;
    };
  });
  const TempDir dir;
  const TestCollection pets(session, dir);
  pets.add({"A dog."});

  auto args = ZUM_RECORD_INIT(ZumSearchNewArgs);
  args.query = "dog";
  args.background = ZUM_YES;
  args.callback_data = &turns;
  args.callback = [](void* self, const ZumSearchStatusArgs* notice) -> std::int16_t {
    auto* seen = static_cast<Turns*>(self);
    if (notice->notice != ZUM_SEARCH_FINISHED) return 0;
    seen->finished.push_back(notice->search);
    // Each search takes a whole slice.
    seen->clock.advance_milliseconds(150);
    return 0;
  };
  ZumSearch first = nullptr;
  ZumSearch second = nullptr;
  ASSERT_EQ(ZumSearchNew(session, &first, &args), ZUM_OK) << session.complaints();
  ASSERT_EQ(ZumSearchNew(session, &second, &args), ZUM_OK);
  // Starting a background search does not finish it; that takes the service calls below.
  EXPECT_TRUE(turns.finished.empty());

  EXPECT_EQ(ZumService(session), ZUM_OK);
  EXPECT_EQ(turns.finished.size(), 1U);
  EXPECT_EQ(ZumService(session), ZUM_OK);
  // Which search goes first is left open; what counts is that each call finishes one.
  EXPECT_THAT(turns.finished, ::testing::UnorderedElementsAre(first, second));
  EXPECT_EQ(turns.yields, 2);
  EXPECT_EQ(ZumSearchNthToDocId(first, 0, nullptr, nullptr), ZUM_OK);
  EXPECT_EQ(ZumSearchFree(first), ZUM_OK);
  EXPECT_EQ(ZumSearchFree(second), ZUM_OK);
}

}  // namespace
}  // namespace zum::test
