/*
 * Keeps one session for each `GlobalState`, in `kb_session` on the root heap. `KsvOpen` makes the
 * session or takes the one that is there, opens the topic sets named in the preferences, and
 * registers `TopCloseSets` to close them. `KsvClose` runs the registered callbacks, schedules the
 * task that opened the session and frees it. The other functions read or change the session's
 * fields, and fail or do nothing when there is none.
 */
#include "topic/sets/session.h"

#include <array>

#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/runtime/sync.h"
#include "core/tasks/task.h"
#include "messages/topics.h"
#include "storage/options/preferences.h"
#include "topic/query/parser_config.h"
#include "topic/sets/knowledge_base.h"

namespace zum {

struct KbSession {
  std::size_t callback_count = 0;
  std::array<CleanupRoutine, kMaxCloseCallbacks> callbacks{};
  // Indexed by the number of a `KsvValue`, which gives five slots for 0 to 4. A value above
  // `kSpare4` needs a larger array.
  std::array<std::uint32_t, ToNumber(KsvValue::kSpare4) + 1> values{};
  Task* opener = nullptr;
  Mutex* mutex = nullptr;
  KsvServices services;
  bool closed = false;
};

namespace {

StatusCode OpenNamedSets(GlobalState* gsv, const char* preferences_file) {
  if (preferences_file != nullptr) {
    ZUM_TRY(PREF_load(gsv, preferences_file));
    ZUM_TRY(KPrefRegister(gsv));
  }
  ZUM_TRY(TopOpenSets(gsv, PREF_get(gsv, "sys_topics").text, PREF_get(gsv, "usr_topics").text));
  const StatusCode status = KsvOnClose(gsv, TopCloseSets);
  // Without a callback nothing would close the sets at the end of the session, so they are closed
  // at once.
  if (status != kOk) TopCloseSets(gsv);
  return status;
}

// The pointer is cleared before the memory goes, so the other functions find no session from then
// on.
void FreeSession(GlobalState* gsv) { HeapDelete(gsv, gsv->root_heap, std::exchange(gsv->kb_session, nullptr)); }

}  // namespace

StatusCode KsvOpen(GlobalState* gsv, const char* preferences_file) {
  const bool is_new = gsv->kb_session == nullptr;
  if (is_new) gsv->kb_session = HeapNew<KbSession>(gsv, gsv->root_heap);
  if (gsv->kb_session == nullptr) return ReportFailure(gsv, msg::kTopicOutOfMemory, "sets");
  gsv->kb_session->opener = TASK_current(gsv);

  // A session that is opened again keeps its callbacks and values; only its sets are closed and
  // replaced.
  if (!is_new) TopCloseSets(gsv);
  if (OpenNamedSets(gsv, preferences_file) == kOk) return kOk;
  // A session that was there before stays after a failure, since others may have callbacks in it.
  if (is_new) FreeSession(gsv);
  return kFailed;
}

StatusCode KsvClose(GlobalState* gsv) {
  KbSession* session = gsv->kb_session;
  // The flag is set before the callbacks run, so one that calls `KsvClose` itself returns at once
  // and does not free the session under this loop.
  if (session == nullptr || std::exchange(session->closed, true)) return kOk;

  StatusCode status = kOk;
  while (session->callback_count > 0) {
    // The count drops before the call, so a callback registered by the running one takes the freed
    // place and runs next. A negative result is remembered but does not stop the rest.
    if (session->callbacks[--session->callback_count](gsv) < 0) status = kFailed;
  }
  // The opener is read from the session, so this has to come before the session is freed.
  if (session->opener != nullptr) TASK_schedule(gsv, session->opener);
  FreeSession(gsv);
  return status;
}

StatusCode KsvOnClose(GlobalState* gsv, CleanupRoutine routine) {
  KbSession* session = gsv->kb_session;
  if (session == nullptr) return kFailed;
  if (session->callback_count == kMaxCloseCallbacks) return ReportFailure(gsv, msg::kTooManyCloseCallbacks);
  session->callbacks[session->callback_count++] = routine;
  return kOk;
}

void KsvLock(GlobalState* gsv, bool take) {
  Mutex* mutex = nullptr;
  // Without a session this leaves `mutex` null, and the call then does nothing.
  KsvGetValue(gsv, &mutex);
  if (mutex != nullptr) (take ? MUTEX_lock : MUTEX_unlock)(gsv, mutex);
}

KsvServices* KsvServicesOf(GlobalState* gsv) {
  return gsv->kb_session != nullptr ? &gsv->kb_session->services : nullptr;
}

StatusCode KsvSetValue(GlobalState* gsv, KsvValue which, std::uint32_t value) {
  if (gsv->kb_session == nullptr) return kFailed;
  gsv->kb_session->values[ToNumber(which)] = value;
  return kOk;
}

StatusCode KsvSetValue(GlobalState* gsv, Mutex* mutex) {
  if (gsv->kb_session == nullptr) return kFailed;
  gsv->kb_session->mutex = mutex;
  return kOk;
}

StatusCode KsvGetValue(GlobalState* gsv, KsvValue which, std::uint32_t* value) {
  *value = gsv->kb_session != nullptr ? gsv->kb_session->values[ToNumber(which)] : 0;
  return gsv->kb_session != nullptr ? kOk : kFailed;
}

StatusCode KsvGetValue(GlobalState* gsv, Mutex** mutex) {
  *mutex = gsv->kb_session != nullptr ? gsv->kb_session->mutex : nullptr;
  return gsv->kb_session != nullptr ? kOk : kFailed;
}

StatusCode KsvGetValue(GlobalState* gsv, Task** opener) {
  *opener = gsv->kb_session != nullptr ? gsv->kb_session->opener : nullptr;
  return gsv->kb_session != nullptr ? kOk : kFailed;
}

}  // namespace zum
