// The lists that the routines of this folder share.
#pragma once

#include "core/drivers/driver.h"

namespace zum {

struct RegisteredTable {
  RegisteredTable* next;
  DriverTable table;
};

/// Every list has its newest record first.
struct DriverRegistry {
  DriverLibrary* libraries;
  DriverHandle* drivers;
  RegisteredTable* tables;
};

/// Makes `GlobalState::drivers` on first use.
[[nodiscard]] StatusCode RequireDriverRegistry(GlobalState* gsv);
/// Frees the registry and its tables. No driver may be open.
void FreeDriverRegistry(GlobalState* gsv);

/// Takes `record` out of the list at `link`, if it is there.
template <typename Record>
void UnlinkRecord(Record** link, const Record* record) {
  while (*link != nullptr && *link != record) {
    link = &(*link)->next;
  }
  if (*link != nullptr) *link = record->next;
}

}  // namespace zum
