/*
 * Keeps the named gateways of an instance and a reference to its default one. PtlRegistryInit has
 * to run first: it makes the registry, registers the built-in driver tables and picks the file
 * system gateway as default. PtlRegister then adds an application's gateway as a table of named
 * routines, and PtlResolve opens a gateway by name for the caller to release.
 */
#include "collection/gateways/registry.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "collection/gateways/builtin_gateways.h"
#include "collection/gateways/methods.h"
#include "collection/handles/root.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/gateways.h"
#include "topic/sets/session.h"

namespace zum {
namespace {

auto BuiltinGateways() {
  return std::array{StubGateway(), FileSystemGateway(), TopicSetGateway(), ThesaurusGateway(), TopicFileGateway()};
}

StatusCode PtlRegistryFree(GlobalState* gsv) {
  // The root's pointer is cleared first, so a second call finds null and does nothing. The
  // registry is deleted even when the release fails, and that status is still returned.
  PtlRegistry* registry = std::exchange(gsv->root->gateways, nullptr);
  if (registry == nullptr) return kOk;
  const StatusCode status = DRVR_release(gsv, registry->default_gateway);
  HeapDelete(gsv, gsv->root_heap, registry);
  return status;
}

// The new gateway is opened before the old one is released, so a name that cannot be resolved
// leaves the default as it was.
StatusCode MakeDefault(GlobalState* gsv, const char* name) {
  PtlDriver* driver = nullptr;
  ZUM_TRY(PtlResolve(gsv, name, &driver));
  return DRVR_release(gsv, std::exchange(gsv->root->gateways->default_gateway, driver));
}

}  // namespace

StatusCode PtlRegistryInit(GlobalState* gsv) {
  if (gsv->root->gateways != nullptr) return kOk;
  gsv->root->gateways = HeapNew<PtlRegistry>(gsv, gsv->root_heap);
  if (gsv->root->gateways == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  // The registry has to be in the root before MakeDefault, which writes to it, so any failure from
  // here on must take it out again.
  ScopeGuard undo([gsv] { PtlRegistryFree(gsv); });

  // A name may be taken from an earlier attempt that ran out of memory.
  for (const DriverTable& table : BuiltinGateways()) {
    // Compared with less-than, so a positive answer does not end the loop.
    if (DRVR_register_table(gsv, table) < kOk) return kFailed;
  }
  if (MakeDefault(gsv, ZUM_FILE_SYSTEM_GATEWAY) != kOk || KsvOnClose(gsv, PtlRegistryFree) != kOk) return kFailed;
  undo.dismiss();
  return kOk;
}

StatusCode PtlRegister(GlobalState* gsv, const ZumSessionDefineGatewayArgs& definition) {
  std::vector<DriverEntry> entries = {
      {"AppData", definition.AppData},
      method::kSessionNew.is(definition.SessionNew),
      method::kSessionFree.is(definition.SessionFree),
      method::kTableNew.is(definition.TableNew),
      method::kTableFree.is(definition.TableFree),
      method::kTableGetInfo.is(definition.TableGetInfo),
      method::kTableGetInfoFree.is(definition.TableGetInfoFree),
      method::kTableRead.is(definition.TableRead),
      method::kTableReadFree.is(definition.TableReadFree),
      method::kTableExist.is(definition.TableExist),
      method::kTableUpdate.is(definition.TableUpdate),
      method::kTableDelete.is(definition.TableDelete),
      method::kStreamNew.is(definition.StreamNew),
      method::kStreamFree.is(definition.StreamFree),
      method::kStreamRead.is(definition.StreamRead),
  };
  // Methods left null get no row, so PtlMethod::of yields null for them and CallRequired reports
  // them as missing. The same goes for the find and browse methods, which a definition cannot
  // supply here.
  std::erase_if(entries, [](const DriverEntry& entry) { return !entry.value; });

  const StatusCode status = DRVR_register_table(gsv, {definition.name, kGatewayKind, entries});
  if (status == kDriverTableExists) return ReportFailure(gsv, msg::kGatewayNameTaken, definition.name);
  ZUM_TRY(status);
  return definition.make_default == ZUM_YES ? MakeDefault(gsv, definition.name) : kOk;
}

StatusCode PtlResolve(GlobalState* gsv, const char* name, PtlDriver** out) {
  // Null needs a registry with its default set. Going through DRVR_open gives the caller a
  // reference of its own.
  if (name == nullptr) name = gsv->root->gateways->default_gateway->specification;
  return DRVR_open(gsv, name, kGatewayKind, kMethodNames, out);
}

// By a routine rather than the name, which an application's table may have taken first.
bool IsBuiltinGateway(const PtlDriver* driver) {
  const auto tables = BuiltinGateways();
  return std::any_of(tables.begin(), tables.end(), [driver](const DriverTable& table) {
    // The first row of each built-in table must hold a routine that other drivers lack; a null
    // there would match any driver with an empty slot.
    const void* routine = table.entries.front().value.as<const void*>();
    return std::any_of(driver->entries.begin(), driver->entries.end(),
                       [routine](DriverValue entry) { return entry.as<const void*>() == routine; });
  });
}

}  // namespace zum
