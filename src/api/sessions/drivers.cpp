/*
 * Takes the driver tables of an application, drops the null ones, checks the rest and registers
 * them one by one. Start-up goes through `GblLoadDrivers`, which also sets the yield hook and
 * defines a symbol for each table; `RegisterDrivers` does the registration alone. Both stop at the
 * first failure, and tables registered before it stay.
 */
#include "api/sessions/drivers.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "collection/handles/handle.h"
#include "core/drivers/driver.h"
#include "core/runtime/heap.h"
#include "storage/config/reader.h"

namespace zum {
namespace {

constexpr std::string_view kUtilityTable = "UtlFncs";

StatusCode GivenTables(GlobalState* gsv, const ZumDriverTable* const* tables, int count,
                       std::vector<const ZumDriverTable*>* out) {
  // A count of zero is fine even with a null array.
  if (count == 0) return kOk;
  if (count < 0 || tables == nullptr) return FailWith(gsv, ZUM_ERROR_BAD_ARGUMENT);
  std::remove_copy(tables, tables + count, std::back_inserter(*out), nullptr);
  const auto incomplete = [](const ZumDriverTable* table) {
    return table->name == nullptr || table->entries == nullptr;
  };
  // One table without a name or entries refuses the whole list, before any has been registered.
  return std::any_of(out->begin(), out->end(), incomplete) ? kFailed : kOk;
}

StatusCode Register(GlobalState* gsv, const ZumDriverTable& table) {
  std::vector<DriverEntry> entries;
  // A null name ends the entries.
  for (const ZumDriverEntry* entry = table.entries; entry->name != nullptr; ++entry) {
    entries.push_back({entry->name, entry->value.data});
  }
  // Even a table without entries has a list of them.
  entries.emplace_back();
  // The added blank entry is not counted: two entries make a vector of three and a size of 2.
  const DriverTable driver = {table.name, table.kind, {entries.data(), entries.size() - 1}};
  // Only codes below `kOk` are failures, so a warning passes.
  return DRVR_register_table(gsv, driver) < kOk ? kFailed : kOk;
}

// An unknown name fails, but what was set before it stays.
StatusCode GblSetYieldHook(GlobalState* gsv, const ZumDriverEntry* entries) {
  for (const ZumDriverEntry* entry = entries; entry->name != nullptr; ++entry) {
    const std::string_view name = entry->name;
    const DriverValue value = entry->value.data;
    if (name == "YieldFnc") {
      gsv->YieldFnc = value.as<YieldCallback>();
    } else if (name == "YieldArg") {
      gsv->YieldArg = value.as<void*>();
    } else {
      return kFailed;
    }
  }
  return kOk;
}

// The symbols go with the root heap.
StatusCode DefineSymbols(GlobalState* gsv, const std::vector<const ZumDriverTable*>& tables) {
  auto* symbols = HeapNewArray<const char*>(gsv, gsv->root_heap, tables.size());
  if (symbols == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    // A table named "Abc" defines `Driver_Abc`. The table for the yield hook gets a symbol too.
    symbols[i] = HEAP_strdup(gsv, gsv->root_heap, std::string("Driver_") + tables[i]->name);
    if (symbols[i] == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  }
  return CDB_set_driver_defines(gsv, {symbols, tables.size()});
}

}  // namespace

StatusCode RegisterDrivers(GlobalState* gsv, const ZumDriverTable* const* tables, int count) {
  std::vector<const ZumDriverTable*> given;
  ZUM_TRY(GivenTables(gsv, tables, count, &given));
  for (const ZumDriverTable* table : given)
    ZUM_TRY(Register(gsv, *table));
  return kOk;
}

StatusCode GblLoadDrivers(GlobalState* gsv, const ZumDriverTable* const* tables, int count) {
  std::vector<const ZumDriverTable*> given;
  ZUM_TRY(GivenTables(gsv, tables, count, &given));
  for (const ZumDriverTable* table : given) {
    ZUM_TRY(table->name == kUtilityTable ? GblSetYieldHook(gsv, table->entries) : Register(gsv, *table));
  }
  return given.empty() ? kOk : DefineSymbols(gsv, given);
}

}  // namespace zum
