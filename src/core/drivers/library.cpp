#include "core/drivers/library.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/drivers/registry.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "messages/drivers.h"
#include "platform/library.h"

namespace zum {
namespace {

// A name without an extension gets the usual one, so that one specification serves on every platform.
void* Load(GlobalState* gsv, std::string file) {
  if (file.find('.', file.rfind('/') + 1) == std::string::npos) file += DRVR_dll_suffix();
  std::string reason;
  errno = 0;
  void* library = platform::LoadSharedLibrary(file.c_str(), &reason);
  if (library == nullptr) ReportError(gsv, msg::kLibraryLoaderFailed, "LoadLibrary", reason, std::to_string(errno));
  return library;
}

StatusCode Resolve(GlobalState* gsv, void* library, const LibraryEntry* entries, void* structure) {
  for (; entries != nullptr && entries->name != nullptr; ++entries) {
    void* address = nullptr;
    ZUM_TRY(DRVR_dll_entry(gsv, library, entries->name, &address, /*report=*/true));
    std::memcpy(static_cast<char*>(structure) + entries->offset, &address, sizeof address);
  }
  return kOk;
}

StatusCode ParseLibrary(GlobalState* gsv, const char* specification, LibraryKind* kind, const char** name) {
  const char* colon = std::strchr(specification, ':');
  if (colon == nullptr) return ReportError(gsv, msg::kLibraryWithoutKind, specification);
  const std::string_view kind_name(specification, colon);
  *name = colon + 1;
  *kind = LibraryKind::kShared;
  if (EqualIgnoringCase(gsv, kind_name, "DLL")) return kOk;
  if (!EqualIgnoringCase(gsv, kind_name, "LINK")) return ReportError(gsv, msg::kLibraryKindUnknown, specification);
  *kind = LibraryKind::kLinkedIn;
  const std::int32_t number = STR_atoi(*name);
  return number == 0 ? kOk : ReportError(gsv, msg::kLinkedLibraryUnknown, number);
}

void FreeLibraryRecord(GlobalState* gsv, DriverLibrary* library) {
  HEAP_free(gsv, gsv->root_heap, library->name);
  HeapDelete(gsv, gsv->root_heap, library);
}

}  // namespace

StatusCode DRVR_dll_load(GlobalState* gsv, const char* file, const LibraryEntry* entries, void** out, void* structure) {
  *out = Load(gsv, file);
  if (*out != nullptr && Resolve(gsv, *out, entries, structure) == kOk) return kOk;
  DRVR_dll_free(gsv, std::exchange(*out, nullptr));
  return ReportFailure(gsv, msg::kLibraryNotLoaded, file);
}

StatusCode DRVR_dll_entry(GlobalState* gsv, void* library, const char* name, void** out, bool report) {
  *out = library != nullptr ? platform::FindSymbol(library, name) : nullptr;
  if (*out != nullptr) return kOk;
  if (report) {
    ReportError(gsv, msg::kLibraryLookupFailed, "GetProcAddress", "NULL");
    ReportError(gsv, msg::kLibraryEntryMissing, name);
  }
  return kFailed;
}

StatusCode DRVR_dll_free(GlobalState* /*gsv*/, void* library) {
  return library == nullptr || platform::UnloadSharedLibrary(library) ? kOk : kFailed;
}

StatusCode DRVR_lib_open(GlobalState* gsv, const char* specification, DriverLibrary** out) {
  *out = nullptr;
  LibraryKind kind{};
  const char* name = nullptr;
  ZUM_TRY(ParseLibrary(gsv, specification, &kind, &name));
  ZUM_TRY(RequireDriverRegistry(gsv));
  for (DriverLibrary* open = gsv->drivers->libraries; open != nullptr; open = open->next) {
    if (open->kind != kind || std::strcmp(open->name, name) != 0) continue;
    ++open->references;
    *out = open;
    return kOk;
  }

  auto* library = HeapNew<DriverLibrary>(gsv, gsv->root_heap);
  if (library == nullptr) return ReportError(gsv, msg::kDriverNoMemory);
  ScopeGuard undo([&] { FreeLibraryRecord(gsv, library); });
  *library = {.kind = kind, .name = HEAP_strdup(gsv, gsv->root_heap, name), .references = 1};
  if (library->name == nullptr) return ReportError(gsv, msg::kDriverNoMemory);
  if (kind == LibraryKind::kShared) ZUM_TRY(DRVR_dll_load(gsv, name, nullptr, &library->handle, nullptr));
  undo.dismiss();

  library->next = std::exchange(gsv->drivers->libraries, library);
  *out = library;
  return kOk;
}

StatusCode DRVR_lib_release(GlobalState* gsv, DriverLibrary* library) {
  if (library == nullptr || --library->references > 0) return kOk;
  UnlinkRecord(&gsv->drivers->libraries, library);
  const StatusCode status = DRVR_dll_free(gsv, library->handle);
  FreeLibraryRecord(gsv, library);
  return status;
}

}  // namespace zum
