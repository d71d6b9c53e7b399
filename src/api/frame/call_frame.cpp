#include "api/frame/call_frame.h"

#include <new>
#include <utility>

#include "collection/handles/root.h"

namespace zum {
namespace {

// No `ZumStatus` lies below this, and every error's `MessageCode` does.
constexpr StatusCode kLowestStatus = -127;

StatusCode Guarded(GlobalState* gsv, FunctionRef<StatusCode(GlobalState*)> worker) {
  try {
    return worker(gsv);
  } catch (const std::bad_alloc&) {
    return ZUM_ERROR_OUT_OF_MEMORY;
  }
}

}  // namespace

ZumStatus SysCallResult(GlobalState* gsv, StatusCode status) {
  TaskLocals* locals = gsv->locals;
  const ZumStatus pending = std::exchange(locals->pending_status, ZUM_OK);
  locals->notified_status = ZUM_OK;
  if (status != kFailed && status >= kLowestStatus) return status;
  return pending != ZUM_OK ? pending : kFailed;
}

ZumStatus ApiFrame(Handle* handle, HandleType type, FunctionRef<StatusCode(GlobalState*)> worker) {
  if (!IsUsable(handle, type)) return ZUM_ERROR_BAD_HANDLE;
  RootObject* root = handle->root;
  GlobalState* gsv = root->gsv;
  ApiEntry entry(gsv);
  // Another thread may have freed it while this one waited.
  if (!IsUsable(handle, type)) return ZUM_ERROR_BAD_HANDLE;

  // What is pending belongs to the call whose callback this is, and the gate gives it back.
  gsv->locals->pending_status = gsv->locals->notified_status = ZUM_OK;
  const ZumStatus status = SysCallResult(gsv, Guarded(gsv, worker));
  if (InCallback(gsv)) return status;

  SysCallResult(gsv, Guarded(gsv, [root](GlobalState*) { return SysDeferredFreeAll(root); }));
  if (root->sessions.empty() && !InCallback(gsv)) {
    entry.dismiss();
    Guarded(gsv, [root](GlobalState* state) { return root->release(state, root); });
  }
  return status;
}

}  // namespace zum
