// Calling the methods of a gateway.
#pragma once

#include <array>
#include <cstddef>

#include "collection/gateways/gateway.h"
#include "core/drivers/driver.h"
#include "core/tasks/gate.h"

namespace zum {

inline constexpr char kGatewayKind[] = "Ptl";

inline constexpr std::array<const char*, 18> kMethodNames = {
    "SessionNew",    "SessionFree",   "TableNew",        "TableFree",   "TableGetInfo", "TableGetInfoFree",
    "TableRead",     "TableReadFree", "TableExist",      "TableUpdate", "TableDelete",  "TableFind",
    "TableFindFree", "TableBrowse",   "TableBrowseFree", "StreamNew",   "StreamRead",   "StreamFree"};

/// A slot of `kMethodNames`, with the type of its routine.
template <typename Routine>
struct PtlMethod {
  const char* name() const { return kMethodNames[slot]; }
  /// The row of a driver table that gives a gateway this method.
  DriverEntry is(Routine routine) const { return {name(), routine}; }
  /// Null when the gateway has none.
  Routine of(const PtlSession* session) const { return session->driver->entries[slot].template as<Routine>(); }

  std::size_t slot;
};

namespace method {
inline constexpr PtlMethod<PtlSessionNewMethod> kSessionNew{0};
inline constexpr PtlMethod<PtlFreeMethod> kSessionFree{1};
inline constexpr PtlMethod<PtlTableNewMethod> kTableNew{2};
inline constexpr PtlMethod<PtlFreeMethod> kTableFree{3};
inline constexpr PtlMethod<PtlTableGetInfoMethod> kTableGetInfo{4};
inline constexpr PtlMethod<PtlTableGetInfoFreeMethod> kTableGetInfoFree{5};
inline constexpr PtlMethod<PtlTableReadMethod> kTableRead{6};
inline constexpr PtlMethod<PtlTableReadFreeMethod> kTableReadFree{7};
inline constexpr PtlMethod<PtlTableExistMethod> kTableExist{8};
inline constexpr PtlMethod<PtlTableUpdateMethod> kTableUpdate{9};
inline constexpr PtlMethod<PtlTableDeleteMethod> kTableDelete{10};
inline constexpr PtlMethod<PtlTableFindMethod> kTableFind{11};
inline constexpr PtlMethod<PtlTableFindFreeMethod> kTableFindFree{12};
inline constexpr PtlMethod<PtlTableBrowseMethod> kTableBrowse{13};
inline constexpr PtlMethod<PtlTableBrowseFreeMethod> kTableBrowseFree{14};
inline constexpr PtlMethod<PtlStreamNewMethod> kStreamNew{15};
inline constexpr PtlMethod<PtlStreamReadMethod> kStreamRead{16};
inline constexpr PtlMethod<PtlFreeMethod> kStreamFree{17};
}  // namespace method

/// The `AppData` of a built-in gateway.
inline GlobalState* StateOfGateway(void* app_data) { return static_cast<GlobalState*>(app_data); }

// These return `kFailed`.
StatusCode ReportMissingMethod(GlobalState* gsv, const PtlSession* session, const char* name);
StatusCode ReportMalformedAnswer(GlobalState* gsv, const PtlSession* session, const char* name);
/// Silent for a built-in gateway, which says for itself what there is to say.
StatusCode ReportFailedMethod(GlobalState* gsv, const PtlSession* session, const char* name, int answer);

/// The method's own answer; 0 when the gateway has none. A built-in gateway is library code, so it is not called
/// through the gate and keeps the `ApiLock`.
template <typename Routine, typename... Args>
std::int16_t AskGateway(GlobalState* gsv, const PtlSession* session, PtlMethod<Routine> which, Args... args) {
  const Routine routine = which.of(session);
  if (routine == nullptr) return 0;
  void* app_data = session->driver->AppData;
  return session->built_in ? routine(app_data, args...) : XcbCall(gsv, routine, app_data, args...);
}

/// For a method that the gateway need not have. Any answer but 0 is a failure.
template <typename Routine, typename... Args>
StatusCode CallOptional(GlobalState* gsv, const PtlSession* session, PtlMethod<Routine> which, Args... args) {
  const std::int16_t answer = AskGateway(gsv, session, which, args...);
  return answer == 0 ? kOk : ReportFailedMethod(gsv, session, which.name(), answer);
}

template <typename Routine, typename... Args>
[[nodiscard]] StatusCode CallRequired(GlobalState* gsv, const PtlSession* session, PtlMethod<Routine> which,
                                      Args... args) {
  if (which.of(session) == nullptr) return ReportMissingMethod(gsv, session, which.name());
  return CallOptional(gsv, session, which, args...);
}

}  // namespace zum
