/*
 * Tests how an API call turns the messages reported inside it into one status, when handles freed
 * from a message callback really go, and which argument is checked first. Probes stand in a
 * session's stream list and write their number into the vector behind that session's user_data
 * when they are released, so a test can read off the moment and the order of release. Complain
 * fails a call with a message, which is the way into on_message, where the nested calls and frees
 * are made. The last test leaves the probes aside and runs four threads against one instance.
 */
#include <cerrno>
#include <new>
#include <thread>
#include <vector>

#include "api/frame/call_frame.h"
#include "collection/handles/session.h"
#include "core/runtime/message.h"
#include "messages/channels.h"
#include "messages/queries.h"
#include "support/collection_fixture.h"
#include "support/search_fixture.h"
#include "support/session_fixture.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;
using Frame = SessionTest;
ZUM_WITH_AND_WITHOUT_THREADS(Frame);

// Stands for any handle that a session owns. Its release is noted in the session's user word.
struct Probe : ZumDocStreamObject {
  // Written to the released list when the probe goes, so the order of the numbers is the order of
  // release.
  int number = 0;
};

// Inside a callback the probe is only handed to SysDeferFree and nothing is noted, so `released`
// stays empty until the deferred release runs outside. Outside a callback the number is noted
// through the session, so the session record and the vector behind user_data must still be alive
// then.
StatusCode FreeProbe(GlobalState* gsv, Probe* probe) {
  if (InCallback(gsv)) return SysDeferFree(probe);
  static_cast<std::vector<int>*>(probe->session->user_data)->push_back(probe->number);
  // The probe leaves the session's list before its memory is given back, or the list would still
  // link to a freed object.
  probe->session->streams.remove(probe);
  ObjFree(gsv, probe);
  return kOk;
}

// `released` becomes the session's user_data and must outlive the probes. A later call for the
// same session replaces it, so probes of one session should be given the same vector.
ZumDocStream NewProbe(ZumSession session, int number, std::vector<int>* released) {
  Probe* probe = nullptr;
  ApiCall(session, [&](GlobalState* gsv, SessionHandle* record) {
    record->user_data = released;
    probe = ObjNew<Probe, FreeProbe>(gsv, record);
    probe->number = number;
    // The newest probe stands first: after 0, 1, 2 and 3 are made, the list reads 3, 2, 1, 0.
    record->streams.push_front(probe);
    return kOk;
  });
  return probe;
}

// The lambda reads probe->release, so the frame has to turn down a stale handle before it runs. A
// second free therefore ends in ZUM_ERROR_BAD_HANDLE and does not touch the probe.
ZumStatus Free(ZumDocStream probe) {
  return ApiFrame(probe, HandleType::kDocStream, [&](GlobalState* gsv) { return probe->release(gsv, probe); });
}

// Reports a syntax error and fails with it, so on_message runs while this call is still under way.
// The call itself is expected to end in ZUM_ERROR_QUERY_SYNTAX, whatever the callback does.
ZumStatus Complain(ZumSession session) {
  return ApiCall(session,
                 [](GlobalState* gsv, SessionHandle*) { return ReportFailure(gsv, msg::kQuerySyntaxError, 1); });
}

// Each case reports its messages in order and then returns a code. With kFailed the gravest
// message decides, wherever it stands: out of memory beats a full disk, which beats a syntax
// error. A returned kOk stays ZUM_OK despite the message, and a returned ZUM_ERROR_BAD_ARGUMENT is
// kept as it is. Failure without a message is plain ZUM_ERROR.
TEST_P(Frame, MessagesEarnTheStatusThatMattersMost) {
  const auto syntax = [](GlobalState* gsv) { ReportError(gsv, msg::kQuerySyntaxError, 1); };
  const auto memory = [](GlobalState* gsv) { ReportError(gsv, msg::kOutOfMemory); };
  // The same message earns different statuses by errno: ENOSPC gives disk full, EROFS gives access
  // denied, and ENOENT only ZUM_ERROR. errno is set right before the report so that nothing in
  // between can change it.
  const auto open_failed = [](int error) {
    return [error](GlobalState* gsv) {
      errno = error;
      ReportError(gsv, msg::kChannelOpenFailed, "open", "file", 'r');
    };
  };
  const struct {
    std::vector<std::function<void(GlobalState*)>> reports;
    StatusCode returned;
    ZumStatus expected;
  } cases[] = {
      {{syntax}, kFailed, ZUM_ERROR_QUERY_SYNTAX},
      {{}, kFailed, ZUM_ERROR},
      {{syntax}, msg::kQuerySyntaxError, ZUM_ERROR_QUERY_SYNTAX},
      {{syntax}, kOk, ZUM_OK},
      {{syntax}, ZUM_ERROR_BAD_ARGUMENT, ZUM_ERROR_BAD_ARGUMENT},
      {{open_failed(ENOSPC), syntax}, kFailed, ZUM_ERROR_DISK_FULL},
      {{syntax, open_failed(ENOSPC)}, kFailed, ZUM_ERROR_DISK_FULL},
      {{open_failed(ENOSPC), memory}, kFailed, ZUM_ERROR_OUT_OF_MEMORY},
      {{open_failed(EROFS)}, kFailed, ZUM_ERROR_ACCESS_DENIED},
      {{open_failed(ENOENT)}, msg::kChannelOpenFailed, ZUM_ERROR},
      {{[](GlobalState*) { throw std::bad_alloc(); }}, kOk, ZUM_ERROR_OUT_OF_MEMORY},
  };
  // In the last case the report throws std::bad_alloc, so the return below is not reached. The
  // frame has to catch it and answer ZUM_ERROR_OUT_OF_MEMORY, although the case names kOk.
  for (const auto& each : cases) {
    const ZumStatus status = ApiCall(session.get(), [&](GlobalState* gsv, SessionHandle*) {
      for (const auto& report : each.reports)
        report(gsv);
      return each.returned;
    });
    EXPECT_EQ(status, each.expected) << "case " << &each - cases;
  }
}

// The inner call fails without a message of its own and gets plain ZUM_ERROR, not the syntax error
// that the outer call has already reported. Nor does the inner failure change the outer status.
// ZumService refuses to run from within a callback.
TEST_P(Frame, CallsInsideACallbackHaveStatusesOfTheirOwn) {
  std::vector<ZumStatus> inner;
  session.on_message = [&](const ZumMessageArgs&) {
    inner.push_back(ApiCall(session.get(), [](GlobalState*, SessionHandle*) { return kFailed; }));
    inner.push_back(ZumService(session));
  };
  EXPECT_EQ(Complain(session), ZUM_ERROR_QUERY_SYNTAX);
  EXPECT_THAT(inner, ElementsAre(ZUM_ERROR, ZUM_ERROR_SERVICE_REENTERED));
}

TEST_P(Frame, HandlesFreedInACallbackGoInOrderWhenTheOutermostCallEnds) {
  std::vector<int> released;
  // The probes belong to a second session, so the callback can free their owner while the call on
  // the first session goes on.
  ZumSession owner = session.spawn();
  ZumDocStream probes[] = {NewProbe(owner, 0, &released), NewProbe(owner, 1, &released), NewProbe(owner, 2, &released),
                           NewProbe(owner, 3, &released)};
  session.on_message = [&](const ZumMessageArgs&) {
    EXPECT_EQ(Free(probes[0]), ZUM_OK);
    EXPECT_EQ(Free(probes[1]), ZUM_OK);
    EXPECT_EQ(ZumSessionFree(owner), ZUM_OK);
    EXPECT_EQ(Free(probes[2]), ZUM_OK);
    // The handle is invalid from its first free on, even though its release has not run yet, as
    // the empty list on the next line shows.
    EXPECT_EQ(Free(probes[0]), ZUM_ERROR_BAD_HANDLE);
    EXPECT_TRUE(released.empty());
  };
  Complain(session);
  // Probes 0 and 1 go in the order of their frees. Probe 3 was not freed by hand but goes with its
  // session, whose turn comes before that of probe 2, freed last.
  EXPECT_THAT(released, ElementsAre(0, 1, 3, 2));
  EXPECT_EQ(Free(probes[3]), ZUM_ERROR_BAD_HANDLE);
}

// The handle is taken from the fixture because the callback frees the session itself. The call
// that is running on that session must still finish and return its own status.
TEST_P(Frame, FreeingTheLastSessionInACallbackEndsTheInstanceAfterTheCall) {
  ZumSession last = session.release();
  session.on_message = [&](const ZumMessageArgs&) { EXPECT_EQ(ZumSessionFree(last), ZUM_OK); };
  EXPECT_EQ(Complain(last), ZUM_ERROR_QUERY_SYNTAX);
}

TEST_P(Frame, FreedHandlesTakeBoundedMemory) {
  std::vector<int> released;
  const std::size_t before = session.blocks_in_use();
  // 3000 is well above the 1025 entries allowed below, so a retired list that grew with each freed
  // handle would be caught.
  for (int i = 0; i < 3000; ++i)
    ASSERT_EQ(Free(NewProbe(session, i, &released)), ZUM_OK);
  EXPECT_EQ(session.blocks_in_use(), before);
  EXPECT_LE(session.gsv()->root->retired[ToNumber(HandleType::kDocStream)].size(), 1025U);
}

TEST_P(Frame, AResultIsFreedOnlyAsWhatItIs) {
  // Twin has the same layout as the real result and differs only as a type. Freeing through it
  // must be refused and must leave the result intact, since the proper call frees it right
  // afterwards.
  struct Twin : ZumSessionGetInfoResult {};
  const auto args = ZUM_RECORD_INIT(ZumSessionGetInfoArgs);
  const std::size_t before = session.blocks_in_use();
  ZumSessionGetInfoResult* info = nullptr;
  ASSERT_EQ(ZumSessionGetInfo(session, &args, &info), ZUM_OK);
  EXPECT_EQ(ApiFreeResult(static_cast<Twin*>(info)), ZUM_ERROR_BAD_RECORD);
  EXPECT_EQ(ZumSessionGetInfoFree(info), ZUM_OK);
  // A null output is allowed here. The caller then has nothing to free, and the block count below
  // shows that nothing is left behind.
  EXPECT_EQ(ZumSessionGetInfo(session, &args, nullptr), ZUM_OK);
  EXPECT_EQ(session.blocks_in_use(), before);
}

// A request of the right type whose size is one too large.
template <typename Record>
const Record* Oversized() {
  // Built once for each record type and kept in a static, so the returned pointer stays valid
  // after the function ends.
  static Record oversized = [] {
    auto made = ZUM_RECORD_INIT(Record);
    ++made.size;
    return made;
  }();
  return &oversized;
}

// A valid request, for the cases where the fault must lie in the output or the handle alone.
template <typename Record>
const Record* Good() {
  // An application may well call its own variable so.
  static const Record record = ZUM_RECORD_INIT(Record);
  return &record;
}

// Many of these calls carry two faults, and the status tells which one was found first. A null
// output gives ZUM_ERROR_BAD_ARGUMENT even beside a bad handle. ZumSessionSpawn then looks at the
// record before the handle, while ZumCollectionOpen, ZumQParserNew and ZumSearchNew report the bad
// handle before the oversized record.
TEST_P(Frame, EveryCallChecksItsOutputItsRecordAndItsHandleInThatOrder) {
  TestCollection collection(session, dir);
  TestCollection closed(session, dir, "closed");
  closed.close();
  const TestSearch search(session, "fish");
  // The temporary search ends with this statement, so `freed` holds the handle of a search that is
  // gone.
  ZumSearch freed = TestSearch(session, "fish").get();
  // These three point at live handles of another type, so a check for null or for freed memory
  // would not be enough to refuse them.
  auto* const not_a_session = reinterpret_cast<ZumSession>(search.get());
  auto* const not_a_collection = reinterpret_cast<ZumCollection>(session.get());
  auto* const not_a_search = reinterpret_cast<ZumSearch>(collection.get());
  // The first four outputs start with something other than null, so the checks at the end prove
  // that refused calls clear them.
  ZumCollection collection_out = not_a_collection;
  ZumSearch search_out = not_a_search;
  ZumQParser parser_out = ZUM_PARSER_TOPICS;
  ZumSession session_out = not_a_session;
  ZumCollectionGetInfoResult* collection_info = nullptr;
  ZumSearchGetInfoResult* search_info = nullptr;
  std::int32_t position = 0;

  const std::pair<std::function<ZumStatus()>, ZumStatus> calls[] = {
      {[&] { return ZumSessionSpawn(not_a_session, nullptr, nullptr); }, ZUM_ERROR_BAD_ARGUMENT},
      {[&] { return ZumSessionSpawn(not_a_session, &session_out, Oversized<ZumSessionSpawnArgs>()); },
       ZUM_ERROR_BAD_RECORD},
      {[&] { return ZumSessionSpawn(not_a_session, &session_out, Good<ZumSessionSpawnArgs>()); }, ZUM_ERROR_BAD_HANDLE},
      {[&] { return ZumSessionSetInfo(not_a_session, Oversized<ZumSessionSetInfoArgs>()); }, ZUM_ERROR_BAD_HANDLE},
      {[&] { return ZumSessionSetInfo(session, Oversized<ZumSessionSetInfoArgs>()); }, ZUM_ERROR_BAD_RECORD},
      {[&] { return ZumCollectionOpen(not_a_session, &collection_out, Oversized<ZumCollectionOpenArgs>()); },
       ZUM_ERROR_BAD_HANDLE},
      {[&] { return ZumCollectionOpen(session, &collection_out, Oversized<ZumCollectionOpenArgs>()); },
       ZUM_ERROR_BAD_RECORD},
      {[&] { return ZumCollectionClose(not_a_collection); }, ZUM_ERROR_BAD_HANDLE},
      {[&] { return ZumCollectionClose(closed); }, ZUM_ERROR_BAD_HANDLE},
      {[&] { return ZumCollectionSubmit(closed, Oversized<ZumCollectionSubmitArgs>()); }, ZUM_ERROR_BAD_HANDLE},
      {[&] { return ZumCollectionSubmit(collection, Oversized<ZumCollectionSubmitArgs>()); }, ZUM_ERROR_BAD_RECORD},
      {[&] { return ZumCollectionSetInfo(collection, Oversized<ZumCollectionSetInfoArgs>()); }, ZUM_ERROR_BAD_RECORD},
      {[&] { return ZumCollectionGetInfo(not_a_collection, Good<ZumCollectionGetInfoArgs>(), &collection_info); },
       ZUM_ERROR_BAD_HANDLE},
      {[&] { return ZumCollectionGetInfo(collection, Oversized<ZumCollectionGetInfoArgs>(), &collection_info); },
       ZUM_ERROR_BAD_RECORD},
      {[&] { return ZumCollectionFromPath(not_a_session, nullptr, nullptr); }, ZUM_ERROR_BAD_ARGUMENT},
      {[&] { return ZumCollectionFromPath(not_a_session, "c", &collection_out); }, ZUM_ERROR_BAD_HANDLE},
      {[&] { return ZumQParserNew(not_a_session, nullptr, Good<ZumQParserNewArgs>()); }, ZUM_ERROR_BAD_ARGUMENT},
      {[&] { return ZumQParserNew(not_a_session, &parser_out, Oversized<ZumQParserNewArgs>()); }, ZUM_ERROR_BAD_HANDLE},
      {[&] { return ZumQParserNew(session, &parser_out, Oversized<ZumQParserNewArgs>()); }, ZUM_ERROR_BAD_RECORD},
      {[&] { return ZumSearchNew(not_a_session, nullptr, Good<ZumSearchNewArgs>()); }, ZUM_ERROR_BAD_ARGUMENT},
      {[&] { return ZumSearchNew(not_a_session, &search_out, Oversized<ZumSearchNewArgs>()); }, ZUM_ERROR_BAD_HANDLE},
      {[&] { return ZumSearchNew(session, &search_out, Oversized<ZumSearchNewArgs>()); }, ZUM_ERROR_BAD_RECORD},
      {[&] { return ZumSearchFree(freed); }, ZUM_ERROR_BAD_HANDLE},
      {[&] { return ZumSearchGetInfo(freed, Oversized<ZumSearchGetInfoArgs>(), &search_info); }, ZUM_ERROR_BAD_HANDLE},
      {[&] { return ZumSearchGetInfo(search, Oversized<ZumSearchGetInfoArgs>(), &search_info); }, ZUM_ERROR_BAD_RECORD},
      {[&] { return ZumSearchSetInfo(not_a_search, Good<ZumSearchSetInfoArgs>()); }, ZUM_ERROR_BAD_HANDLE},
      {[&] { return ZumSearchSetInfo(search, Oversized<ZumSearchSetInfoArgs>()); }, ZUM_ERROR_BAD_RECORD},
      {[&] { return ZumSearchMerge(not_a_search); }, ZUM_ERROR_BAD_HANDLE},
      {[&] { return ZumSearchNthToDocId(freed, 0, nullptr, nullptr); }, ZUM_ERROR_BAD_HANDLE},
      {[&] { return ZumSearchDocIdToNth(not_a_search, 1, nullptr); }, ZUM_ERROR_BAD_ARGUMENT},
      {[&] { return ZumSearchDocIdToNth(not_a_search, 1, &position); }, ZUM_ERROR_BAD_HANDLE},
  };
  for (std::size_t i = 0; i < std::size(calls); ++i)
    EXPECT_EQ(calls[i].first(), calls[i].second) << "call " << i;
  EXPECT_EQ(collection_out, nullptr);
  EXPECT_EQ(search_out, nullptr);
  EXPECT_EQ(parser_out, nullptr);
  EXPECT_EQ(session_out, nullptr);
  EXPECT_EQ(collection_info, nullptr);
  EXPECT_EQ(search_info, nullptr);
}

TEST(FrameWithThreads, FourThreadsShareOneInstance) {
  TestSession session(true);
  // The callback calls the library again from whichever thread is reporting. It keeps no state of
  // its own, so it needs no lock.
  session.on_message = [](const ZumMessageArgs& message) {
    const auto args = ZUM_RECORD_INIT(ZumSessionGetInfoArgs);
    ZumSessionGetInfo(message.session, &args, nullptr);
  };
  const auto work = [&] {
    for (int round = 0; round < 50; ++round) {
      ZumSession own = session.spawn();
      EXPECT_EQ(Complain(own), ZUM_ERROR_QUERY_SYNTAX);
      // Another thread may be inside ZumService at the same moment, so ZUM_ERROR_SERVICE_REENTERED
      // is as good an answer as the other two.
      EXPECT_THAT(ZumService(own), ::testing::AnyOf(ZUM_OK, ZUM_IDLE, ZUM_ERROR_SERVICE_REENTERED));
      EXPECT_EQ(ZumSessionFree(own), ZUM_OK);
    }
  };
  std::thread threads[] = {std::thread(work), std::thread(work), std::thread(work), std::thread(work)};
  for (std::thread& thread : threads)
    thread.join();
  // All 200 spawned sessions, 50 from each of four threads, are gone, and the fixture's own
  // remains.
  EXPECT_EQ(session.gsv()->root->sessions.size(), 1U);
}

}  // namespace
}  // namespace zum::test
