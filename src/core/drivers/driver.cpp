#include "core/drivers/driver.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/drivers/library.h"
#include "core/drivers/registry.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "core/tasks/gate.h"
#include "core/tasks/reentry.h"
#include "core/tasks/task.h"
#include "messages/drivers.h"

namespace zum {
namespace {

constexpr std::size_t kMaxWords = 32;
constexpr HeapColor kDriverColor = HeapColor::kSession;

// A driver may keep the vector of its arguments for as long as it is open.
struct OpenDriver : DriverHandle {
  int argc;
  std::array<char*, kMaxWords + 1> argv;
};

StatusCode DRVR_destroy(GlobalState* gsv, DriverHandle* driver) {
  const bool destroyed = driver->destroy == nullptr || XcbCall(gsv, driver->destroy, driver->AppData) == 0;
  const bool released = DRVR_lib_release(gsv, driver->library) == kOk;

  Heap* heap = gsv->root_heap;
  HEAP_free(gsv, heap, driver->kind);
  HEAP_free(gsv, heap, driver->words);
  HEAP_free(gsv, heap, driver->specification);
  if (driver->entries.data() != nullptr) HEAP_free_huge(gsv, heap, driver->entries.data());
  HeapDelete(gsv, heap, static_cast<OpenDriver*>(driver));
  return destroyed && released ? kOk : kFailed;
}

// Null when memory runs out.
OpenDriver* NewDriver(GlobalState* gsv, const char* specification, const char* kind, std::size_t entry_count) {
  Heap* heap = gsv->root_heap;
  auto* driver = HeapNew<OpenDriver>(gsv, heap, kDriverColor);
  if (driver == nullptr) return nullptr;
  driver->references = 1;
  driver->AppData = driver->gsv = gsv;
  driver->kind = HEAP_strdup(gsv, heap, kind, kDriverColor);
  driver->specification = HEAP_strdup(gsv, heap, specification, kDriverColor);
  driver->words = HEAP_strdup(gsv, heap, specification, kDriverColor);
  auto* entries = HeapNewArray<DriverValue>(gsv, heap, entry_count, kDriverColor);
  if (entries != nullptr) driver->entries = {entries, entry_count};

  if (driver->kind == nullptr || driver->specification == nullptr || driver->words == nullptr || entries == nullptr) {
    DRVR_destroy(gsv, driver);
    return nullptr;
  }
  driver->argc = UTL_argv(gsv, driver->words, driver->argv);
  return driver;
}

StatusCode OpenLibrary(GlobalState* gsv, OpenDriver* driver) {
  const char* word = driver->argv[0];
  const char* colon = std::strrchr(word, ':');
  driver->entry_name = colon != nullptr ? colon + 1 : word;
  const std::string library = colon != nullptr ? std::string(word, colon) : DRVR_default_lib();
  return DRVR_lib_open(gsv, library.c_str(), &driver->library);
}

StatusCode FindTable(GlobalState* gsv, const DriverHandle& driver, DriverTable* out) {
  if (driver.library->kind == LibraryKind::kLinkedIn) return DRVR_find_table(gsv, driver.entry_name, out);

  void* address = nullptr;
  ZUM_TRY(DRVR_dll_entry(gsv, driver.library->handle, driver.entry_name, &address, /*report=*/true));
  const char* const* kind = nullptr;
  if (DriverValue(address).as<DriverTableRoutine>()(&kind) != 0 || kind == nullptr) return kFailed;

  const auto* entries = reinterpret_cast<const DriverEntry*>(kind + 1);
  std::size_t count = 0;
  while (entries[count].name != nullptr) {
    ++count;
  }
  *out = {.name = driver.entry_name, .kind = *kind, .entries = {entries, count}};
  return kOk;
}

StatusCode CheckKind(GlobalState* gsv, const char* expected, const char* found) {
  if (found == nullptr || std::strcmp(found, expected) == 0) return kOk;
  return ReportFailure(gsv, msg::kDriverWrongKind, expected, found);
}

void TakeEntries(const DriverTable& table, std::span<const char* const> extra_entries, DriverHandle* driver) {
  for (const DriverEntry& entry : table.entries) {
    if (entry.name == nullptr) break;
    const std::string_view name = entry.name;
    if (name == "DriverNew" || name == "CREATE") {
      driver->create = entry.value.as<DriverCreateRoutine>();
    } else if (name == "DriverFree" || name == "DESTROY") {
      driver->destroy = entry.value.as<DriverDestroyRoutine>();
    } else if (name == "AppData") {
      driver->AppData = entry.value.as<void*>();
    } else if (const auto extra = std::find(extra_entries.begin(), extra_entries.end(), name);
               extra != extra_entries.end()) {
      driver->entries[extra - extra_entries.begin()] = entry.value;
    }
  }
}

StatusCode Create(GlobalState* gsv, OpenDriver* driver) {
  if (driver->create == nullptr) return kOk;
  const DriverHandle* handle = driver;
  const DriverEntry services[] = {
      {"GSV", gsv},
      {"ERRFUNC", DRVR_errfunc},
      {"ERRARG", handle},
      {"YieldFunc", DRVR_yieldfunc},
      {"YieldArg", handle},
      {"DriverInfo", &driver->DriverInfo},
      {},
  };
  return XcbCall(gsv, driver->create, &driver->AppData, driver->argc, driver->argv.data(), &services[0]) == 0 ? kOk
                                                                                                              : kFailed;
}

MessageLevel LevelOfGrade(int grade) {
  constexpr std::pair<int, MessageLevel> kGrades[] = {
      {0x0001, MessageLevel::kFatal},        {0x0004, MessageLevel::kWarning},
      {0x0008, MessageLevel::kStatus},       {0x0010, MessageLevel::kInfo},
      {0x0020, MessageLevel::kVerbose},      {0x0040, MessageLevel::kDebug},
      {0x1000, MessageLevel::kApplication1}, {0x2000, MessageLevel::kApplication1},
      {0x4000, MessageLevel::kApplication2}, {0x8000, MessageLevel::kApplication1},
  };
  for (const auto& [listed, level] : kGrades) {
    if (listed == grade) return level;
  }
  return MessageLevel::kError;
}

}  // namespace

StatusCode DRVR_open(GlobalState* gsv, const char* specification, const char* kind,
                     std::span<const char* const> extra_entries, DriverHandle** out) {
  *out = nullptr;
  ZUM_TRY(RequireDriverRegistry(gsv));
  for (DriverHandle* open = gsv->drivers->drivers; open != nullptr; open = open->next) {
    if (std::strcmp(open->specification, specification) != 0) continue;
    // The entries of another kind's handle would be called with the wrong arguments.
    ZUM_TRY(CheckKind(gsv, kind, open->kind));
    if (open->entries.size() != extra_entries.size()) continue;
    ++open->references;
    *out = open;
    return kOk;
  }

  OpenDriver* driver = NewDriver(gsv, specification, kind, extra_entries.size());
  if (driver == nullptr) return ReportFailure(gsv, msg::kDriverNoMemory);
  ScopeGuard undo([&] { DRVR_destroy(gsv, driver); });
  if (driver->argc == 0) return ReportFailure(gsv, msg::kDriverSpecificationEmpty, specification);
  if (OpenLibrary(gsv, driver) != kOk) return kFailed;
  DriverTable table;
  if (FindTable(gsv, *driver, &table) != kOk) return ReportFailure(gsv, msg::kDriverNotFound, driver->entry_name);
  ZUM_TRY(CheckKind(gsv, kind, table.kind));
  TakeEntries(table, extra_entries, driver);
  ZUM_TRY(Create(gsv, driver));
  undo.dismiss();

  driver->next = std::exchange(gsv->drivers->drivers, driver);
  *out = driver;
  return kOk;
}

StatusCode DRVR_release(GlobalState* gsv, DriverHandle* driver) {
  if (driver == nullptr || --driver->references > 0) return kOk;
  UnlinkRecord(&gsv->drivers->drivers, driver);
  return DRVR_destroy(gsv, driver);
}

void DriverPin(GlobalState* gsv, DriverHandle* driver) {
  if (std::exchange(driver->pinned, true)) DRVR_release(gsv, driver);
}

StatusCode DRVR_free_all(GlobalState* gsv) {
  if (gsv->drivers == nullptr) return kOk;
  StatusCode status = kOk;
  while (DriverHandle* driver = gsv->drivers->drivers) {
    gsv->drivers->drivers = driver->next;
    if (DRVR_destroy(gsv, driver) != kOk) status = kFailed;
  }
  FreeDriverRegistry(gsv);
  return status;
}

StatusCode DRVR_errfunc(DriverHandle* driver, int grade, const char* text) {
  const Reentry reentry(driver->gsv);
  const MessageLevel level = LevelOfGrade(grade);
  const bool trouble = level <= MessageLevel::kWarning || level == MessageLevel::kDebug;
  MSG_report(driver->gsv, level, trouble ? msg::kDriverError : msg::kDriverNotice, text, driver->kind,
             driver->entry_name);
  return kOk;
}

StatusCode DRVR_yieldfunc(DriverHandle* driver) {
  const Reentry reentry(driver->gsv);
  return TaskYield(driver->gsv);
}

}  // namespace zum
