// Drivers: named tables of entry points, linked in or loaded from a library, shared by those who open them alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "core/base/status.h"

namespace zum {

struct DriverLibrary;
struct GlobalState;

/// One word of a driver's table: the address of a routine or of data. The entry's name tells which type it has.
class DriverValue {
 public:
  constexpr DriverValue() = default;
  constexpr DriverValue(const void* data) : word_(data) {}
  template <typename Result, typename... Args>
  DriverValue(Result (*routine)(Args...)) : word_(reinterpret_cast<const void*>(routine)) {}

  template <typename Pointer>
  requires std::is_pointer_v<Pointer> Pointer as()
  const { return reinterpret_cast<Pointer>(const_cast<void*>(word_)); }
  explicit operator bool() const { return word_ != nullptr; }

 private:
  const void* word_ = nullptr;
};

/// A list of these that has no length ends with a null name.
struct DriverEntry {
  const char* name = nullptr;
  DriverValue value;
};

/// A linked-in driver.
struct DriverTable {
  const char* name = nullptr;
  const char* kind = nullptr;  ///< Null suits every kind.
  std::span<const DriverEntry> entries;
};

/// What a library exports under a driver's name. It answers 0 and points `table` at the name of the driver's kind,
/// which `DriverEntry`s follow directly.
using DriverTableRoutine = std::int16_t (*)(const char* const** table);

/// The entry "DriverNew" or "CREATE". It gets the words of the specification and the services "GSV", "ERRFUNC",
/// "ERRARG", "YieldFunc", "YieldArg" and "DriverInfo"; it answers 0 for success.
using DriverCreateRoutine = std::int16_t (*)(void** app_data, int argc, char** argv, const DriverEntry* services);
/// The entry "DriverFree" or "DESTROY".
using DriverDestroyRoutine = std::int16_t (*)(void* app_data);

struct DriverHandle {
  DriverHandle* next;
  const char* kind;
  const char* entry_name;  ///< Points into `words`.
  char* words;             ///< The specification, split in place.
  DriverLibrary* library;
  void* AppData;  ///< The driver's own word, and the first argument of its entries.
  DriverCreateRoutine create;
  DriverDestroyRoutine destroy;
  GlobalState* gsv;
  void* DriverInfo;
  const char* specification;
  int references;
  bool pinned;                     ///< One of the references is kept until shut-down.
  std::span<DriverValue> entries;  ///< The extra entries in the opener's order; empty where the driver lacks one.
};

/// Opens the driver of a specification "[LINK:0: | DLL:file:]entry [argument...]", or shares the one that is open.
[[nodiscard]] StatusCode DRVR_open(GlobalState* gsv, const char* specification, const char* kind,
                                   std::span<const char* const> extra_entries, DriverHandle** out);
/// Drops one reference; the last one destroys the driver. A null driver is ignored.
StatusCode DRVR_release(GlobalState* gsv, DriverHandle* driver);
/// Gives up a reference, but keeps the driver and whatever it has handed out alive until shut-down.
void DriverPin(GlobalState* gsv, DriverHandle* driver);
/// The clean-up routine: destroys every driver, whoever still holds it.
StatusCode DRVR_free_all(GlobalState* gsv);

inline constexpr StatusCode kDriverTableExists = 1;

/// Registers a copy of `table` and its names for the life of the state.
[[nodiscard]] StatusCode DRVR_register_table(GlobalState* gsv, const DriverTable& table);
/// Fails at the first table that is refused.
[[nodiscard]] StatusCode DRVR_register_tables(GlobalState* gsv, std::span<const DriverTable> tables);
/// Fails, without a report, when no table has exactly this name.
[[nodiscard]] StatusCode DRVR_find_table(GlobalState* gsv, const char* name, DriverTable* out);

/// The service "ERRFUNC": reports a driver's `text` at the level that its `grade` stands for.
StatusCode DRVR_errfunc(DriverHandle* driver, int grade, const char* text);
/// The service "YieldFunc": lets other tasks run.
StatusCode DRVR_yieldfunc(DriverHandle* driver);

}  // namespace zum
