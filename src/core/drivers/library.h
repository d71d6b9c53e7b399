// Shared libraries, and the records through which drivers share them.
#pragma once

#include <cstddef>

#include "core/base/status.h"

namespace zum {

struct GlobalState;

/// An entry point to resolve, and where in a structure its address goes. A list ends with a null name.
struct LibraryEntry {
  const char* name;
  std::size_t offset;
};

/// Loads `file`, and resolves all `entries`, if there are any, into `structure`. On failure nothing stays loaded.
[[nodiscard]] StatusCode DRVR_dll_load(GlobalState* gsv, const char* file, const LibraryEntry* entries, void** out,
                                       void* structure);
[[nodiscard]] StatusCode DRVR_dll_entry(GlobalState* gsv, void* library, const char* name, void** out, bool report);
StatusCode DRVR_dll_free(GlobalState* gsv, void* library);
constexpr const char* DRVR_dll_suffix() { return ".so"; }

enum class LibraryKind { kLinkedIn = 1, kShared = 2 };

struct DriverLibrary {
  DriverLibrary* next;
  LibraryKind kind;
  const char* name;  ///< What follows the colon of its specification.
  int references;
  void* handle;  ///< Null for the linked-in tables.
};

/// The library of a driver whose specification names none.
constexpr const char* DRVR_default_lib() { return "LINK:0"; }

/// Opens "LINK:0" or "DLL:file", or shares the record that is open.
[[nodiscard]] StatusCode DRVR_lib_open(GlobalState* gsv, const char* specification, DriverLibrary** out);
StatusCode DRVR_lib_release(GlobalState* gsv, DriverLibrary* library);

}  // namespace zum
