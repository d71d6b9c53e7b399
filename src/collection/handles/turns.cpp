/*
 * Decides when background work has to stop so that the application gets its turn, and passes
 * status reports on to the application. Within a service call, `SvcYieldCheck` weighs the time
 * slice, the answer of the yield callback and, with threads, whether a thread waits for the API
 * lock. Both callbacks get a record that names the default session.
 */
#include "collection/handles/turns.h"

#include "collection/handles/records.h"
#include "collection/handles/root.h"
#include "core/runtime/sync.h"
#include "core/tasks/gate.h"
#include "core/tasks/task.h"
#include "platform/clock.h"

namespace zum {
namespace {

constexpr std::uint32_t kSliceMilliseconds = 100;

bool ApplicationAllowsMore(RootObject* root) {
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it gives
  // 32.
  const std::uint32_t elapsed = platform::Ticks() - root->yield_clock;
  if (elapsed < kSliceMilliseconds) return true;
  if (root->startup.yield_callback == nullptr) return false;

  auto args = SizedRecord<ZumYieldArgs>();
  args.session = ToApp(root->default_session);
  args.milliseconds = static_cast<std::int32_t>(elapsed);
  if (XcbCall(root->gsv, root->startup.yield_callback, root->startup.yield_data, &args) != 0) return false;
  // A new slice starts only after consent, and the clock is read again so that time spent in the
  // callback does not count against it.
  root->yield_clock = platform::Ticks();
  return true;
}

// The caller of `ZumService` is never stopped on its way to the workers, or they would starve while threads queue up.
bool IsRunningWorker(GlobalState* gsv) {
  return TASK_current(gsv) != TaskRoot(gsv) &&
         TASK_get(gsv, nullptr, TaskNumber::kPriority) != ToNumber(TaskPriority::kParked);
}

}  // namespace

std::int16_t SvcStatusNotify(RootObject* root, std::int32_t milliseconds) {
  if (root->startup.status_callback == nullptr) return 0;
  auto args = SizedRecord<ZumStatusArgs>();
  args.session = ToApp(root->default_session);
  args.milliseconds = milliseconds;
  return XcbCall(root->gsv, root->startup.status_callback, root->startup.status_data, &args);
}

StatusCode SvcYieldCheck(GlobalState* gsv) {
  RootObject* root = gsv->root;
  if (root == nullptr || !root->in_service) return kOk;
  if (!gsv->multithread) return ApplicationAllowsMore(root) ? kOk : kFailed;

  if (!IsRunningWorker(gsv)) return kOk;
  // A waiting thread is reason enough to stop, so the callback is not asked then.
  if (SEM_waiters(gsv, &gsv->ApiLock) == 0 && ApplicationAllowsMore(root)) return kOk;
  TASK_schedule(gsv, TaskRoot(gsv), TaskPriority::kHighest);
  return kFailed;
}

}  // namespace zum
