#include "core/drivers/registry.h"

#include <string_view>
#include <utility>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/drivers.h"

namespace zum {
namespace {

void FreeTable(GlobalState* gsv, RegisteredTable* record) {
  Heap* heap = gsv->root_heap;
  const DriverTable& table = record->table;
  for (const DriverEntry& entry : table.entries) {
    HEAP_free(gsv, heap, entry.name);
  }
  if (table.entries.data() != nullptr) HEAP_free_huge(gsv, heap, table.entries.data());
  HEAP_free(gsv, heap, table.kind);
  HEAP_free(gsv, heap, table.name);
  HeapDelete(gsv, heap, record);
}

// False when memory ran out; what was copied until then is in `copy`.
bool CopyTable(GlobalState* gsv, const DriverTable& table, DriverTable* copy) {
  auto* entries = HeapNewArray<DriverEntry>(gsv, gsv->root_heap, table.entries.size());
  if (entries == nullptr) return false;
  copy->entries = {entries, table.entries.size()};

  bool complete = true;
  const auto duplicate = [&](const char* name) {
    const char* text = name != nullptr ? HEAP_strdup(gsv, gsv->root_heap, name) : nullptr;
    if (name != nullptr && text == nullptr) complete = false;
    return text;
  };
  copy->name = duplicate(table.name);
  copy->kind = duplicate(table.kind);
  for (const DriverEntry& entry : table.entries) {
    *entries++ = {duplicate(entry.name), entry.value};
  }
  return complete;
}

}  // namespace

StatusCode RequireDriverRegistry(GlobalState* gsv) {
  if (gsv->drivers == nullptr) gsv->drivers = HeapNew<DriverRegistry>(gsv, gsv->root_heap);
  return gsv->drivers != nullptr ? kOk : ReportFailure(gsv, msg::kDriverNoMemory);
}

void FreeDriverRegistry(GlobalState* gsv) {
  DriverRegistry* registry = std::exchange(gsv->drivers, nullptr);
  while (registry->tables != nullptr) {
    FreeTable(gsv, std::exchange(registry->tables, registry->tables->next));
  }
  HeapDelete(gsv, gsv->root_heap, registry);
}

StatusCode DRVR_register_table(GlobalState* gsv, const DriverTable& table) {
  if (table.name == nullptr || (table.kind == nullptr && table.entries.empty())) return kFailed;
  ZUM_TRY(RequireDriverRegistry(gsv));
  if (DriverTable existing; DRVR_find_table(gsv, table.name, &existing) == kOk) {
    MSG_report(gsv, MessageLevel::kWarning, msg::kDriverTableExists, existing.kind, existing.name);
    return kDriverTableExists;
  }

  auto* record = HeapNew<RegisteredTable>(gsv, gsv->root_heap);
  if (record == nullptr) return ReportFailure(gsv, msg::kDriverNoMemory);
  if (!CopyTable(gsv, table, &record->table)) {
    FreeTable(gsv, record);
    return ReportFailure(gsv, msg::kDriverNoMemory);
  }
  record->next = std::exchange(gsv->drivers->tables, record);
  return kOk;
}

StatusCode DRVR_register_tables(GlobalState* gsv, std::span<const DriverTable> tables) {
  for (const DriverTable& table : tables) {
    if (DRVR_register_table(gsv, table) != kOk) return kFailed;
  }
  return kOk;
}

StatusCode DRVR_find_table(GlobalState* gsv, const char* name, DriverTable* out) {
  if (gsv->drivers == nullptr) return kFailed;
  for (const RegisteredTable* record = gsv->drivers->tables; record != nullptr; record = record->next) {
    if (std::string_view(record->table.name) == name) {
      *out = record->table;
      return kOk;
    }
  }
  return kFailed;
}

}  // namespace zum
