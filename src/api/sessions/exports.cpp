// The functions of zum/sessions.h.
#include <cstddef>
#include <new>

#include "api/frame/call_frame.h"
#include "api/sessions/service.h"
#include "api/sessions/sessions.h"

using namespace zum;

ZumStatus ZumSessionNew(ZumSession* out, ZumSessionNewArgs* args) {
  ZUM_TRY(RequireOutput(out));
  ZUM_TRY(CheckRecord(args));
  // There is no session yet to go through `ApiCall` with, so running out of memory is caught here
  // and does not leave the library as an exception.
  try {
    SessionHandle* session = nullptr;
    ZUM_TRY(SesNew(args, &session));
    *out = session;
    return ZUM_OK;
  } catch (const std::bad_alloc&) {
    return ZUM_ERROR_OUT_OF_MEMORY;
  }
}

ZumStatus ZumSessionSpawn(ZumSession parent, ZumSession* out, const ZumSessionSpawnArgs* args) {
  ZUM_TRY(RequireOutput(out));
  ZUM_TRY(CheckRecord(args));
  return ApiCall(parent, [&](GlobalState* gsv, SessionHandle* record) {
    SessionHandle* session = nullptr;
    // Made in a local first, so `*out` gets a session only on success.
    ZUM_TRY(SesSpawn(gsv->root, record, *args, &session));
    *out = session;
    return kOk;
  });
}

ZumStatus ZumSessionGetInfo(ZumSession session, const ZumSessionGetInfoArgs* args, ZumSessionGetInfoResult** out) {
  ClearOutput(out);
  ZUM_TRY(CheckRecord(args));
  // A null session asks about the library itself. The answer is one shared record that no session
  // owns, so `ZumSessionGetInfoFree` has to recognise it.
  if (session == nullptr) {
    auto* info = const_cast<ZumSessionGetInfoResult*>(LibraryInfo());
    if (out != nullptr) *out = info;
    return Complete(nullptr, *args, kOk, info);
  }
  return ApiCall(session, [&](GlobalState* gsv, SessionHandle* record) {
    NewResult<ZumSessionGetInfoResult> info(gsv, record);
    return Deliver(gsv, *args, info ? SesGetInfo(record, *args, info.get()) : kFailed, &info, out);
  });
}

ZumStatus ZumSessionGetInfoFree(ZumSessionGetInfoResult* result) {
  // The shared record is left alone, so callers may free every result in the same way.
  return result == LibraryInfo() ? kOk : ApiFreeResult(result);
}

ZumStatus ZumSessionSetInfo(ZumSession session, const ZumSessionSetInfoArgs* args) {
  // Checked before the record, so a bad handle is reported first when both are wrong.
  ZUM_TRY(CheckHandle(session));
  ZUM_TRY(CheckRecord(args, offsetof(ZumSessionSetInfoArgs, collections)));
  return ApiCall(session, [&](GlobalState*, SessionHandle* record) { return SesSetInfo(record, Widened(args)); });
}

ZumStatus ZumSessionFree(ZumSession session) { return ApiCall(session, SesFree); }

ZumStatus ZumService(ZumSession session) {
  // Any session will do, since the work is run for the root that it belongs to.
  return ApiCall(session, [](GlobalState* gsv, SessionHandle*) { return SvcRun(gsv->root); });
}
