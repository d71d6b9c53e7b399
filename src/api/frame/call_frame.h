// The frame that every exported function puts around its worker:
//
//     ZumStatus ZumThingGetInfo(ZumThing thing, const ZumThingGetInfoArgs* args, ZumThingGetInfoResult** out) {
//       ClearOutput(out);
//       return ApiCall(thing, args, [&](GlobalState* gsv, ThingHandle* record) { return ...; });
//     }
//     ZumStatus ZumThingGetInfoFree(ZumThingGetInfoResult* result) { return ApiFreeResult(result); }
//
// A worker returns a `ZumStatus`, or `kFailed` or the code of a message for whatever status its messages have earned.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "collection/handles/handle.h"
#include "collection/handles/records.h"
#include "core/base/function_ref.h"
#include "core/tasks/gate.h"

namespace zum {

/// Makes `*out` null, if there is one.
template <typename Value>
void ClearOutput(Value* out) {
  if (out != nullptr) *out = {};
}

/// The same for an output pointer that is required.
template <typename Value>
[[nodiscard]] StatusCode RequireOutput(Value* out) {
  ClearOutput(out);
  return out != nullptr ? kOk : StatusCode{ZUM_ERROR_BAD_ARGUMENT};
}

/// Accepts a record whose size lies between `smallest` and its type's.
template <typename Record>
[[nodiscard]] StatusCode CheckRecord(const Record* record, std::size_t smallest = sizeof(Record)) {
  const bool fits = record != nullptr && record->size >= smallest && record->size <= sizeof(Record);
  return fits ? kOk : StatusCode{ZUM_ERROR_BAD_RECORD};
}

/// A full-length copy of a record that `CheckRecord` has accepted; what the application left out is 0.
template <typename Record>
Record Widened(const Record* record) {
  Record whole{};
  std::memcpy(&whole, record, record->size / alignof(Record) * alignof(Record));
  return whole;
}

template <typename Object>
[[nodiscard]] StatusCode CheckHandle(Object* handle) {
  return IsUsable(reinterpret_cast<const Handle*>(handle), Object::kType) ? kOk : StatusCode{ZUM_ERROR_BAD_HANDLE};
}

/// The status with which a call ends whose worker gave `status`. Clears the pending status.
ZumStatus SysCallResult(GlobalState* gsv, StatusCode status);

/// Admits the caller to the instance of `handle`, if that is usable, and runs `worker`. When the outermost call ends,
/// the deferred frees are done, and an instance that has no session left is shut down.
ZumStatus ApiFrame(Handle* handle, HandleType type, FunctionRef<StatusCode(GlobalState*)> worker);

/// `ApiFrame` for a `worker` that takes the state and the handle's record.
template <typename Object, typename Worker>
ZumStatus ApiCall(Object* handle, Worker worker) {
  return ApiFrame(reinterpret_cast<Handle*>(handle), Object::kType, [&](GlobalState* gsv) {
    return static_cast<StatusCode>(worker(gsv, reinterpret_cast<typename Object::Record*>(handle)));
  });
}

/// The same after checking first the handle and then the request.
template <typename Object, typename Request, typename Worker>
ZumStatus ApiCall(Object* handle, const Request* request, Worker worker) {
  ZUM_TRY(CheckHandle(handle));
  ZUM_TRY(CheckRecord(request));
  return ApiCall(handle, worker);
}

/// The whole of a Free function for a `NewResult`. `before`, if given, releases what is not one of its parts.
template <typename Record>
ZumStatus ApiFreeResult(Record* result, std::type_identity_t<void (*)(GlobalState*, Record*)> before = nullptr) {
  ZUM_TRY(CheckRecord(result));
  const ResultHead* head = HeadOf(result);
  if (head->kind != &kResultKind<Record>) return ZUM_ERROR_BAD_RECORD;
  return ApiFrame(head->owner, head->owner_type, [&](GlobalState* gsv) {
    if (before != nullptr) before(gsv, result);
    ObjRecordFree(gsv, result);
    return kOk;
  });
}

/// Calls the request's completion callback, if it has one, and returns `status`.
template <typename Request>
StatusCode Complete(GlobalState* gsv, const Request& request, StatusCode status, void* result = nullptr) {
  if (request.completion != nullptr) XcbCall(gsv, request.completion, request.completion_data, result, status);
  return status;
}

/// Ends a call that makes a result, which goes to `out` and the completion callback unless `status` is a failure. When
/// there is neither, it is freed.
template <typename Request, typename Record>
StatusCode Deliver(GlobalState* gsv, const Request& request, StatusCode status, NewResult<Record>* result,
                   Record** out) {
  const bool taken = status >= kOk && (out != nullptr || request.completion != nullptr);
  Record* record = taken ? result->release() : nullptr;
  if (out != nullptr) *out = record;
  return Complete(gsv, request, status, record);
}

}  // namespace zum
