#pragma once

#include <array>
#include <cstdint>

#include "core/drivers/library.h"
#include "core/runtime/services.h"

namespace zum {

struct Heap;

/// The library's services to drivers: 28 routines with C arguments, in an order that drivers rely on.
struct UtilityVector {
  DriverFileRoutines files;

  // Blocks of the root heap.
  void* (*alloc)(GlobalState* gsv, std::uint32_t size);
  void* (*realloc)(GlobalState* gsv, void* block, std::uint32_t size);
  StatusCode (*free)(GlobalState* gsv, void* block);
  char* (*strdup)(GlobalState* gsv, const char* text);

  Heap* (*heap_create)(GlobalState* gsv, int first_page_kb, int growth_kb, const char* name);
  StatusCode (*heap_destroy)(GlobalState* gsv, Heap* heap);
  void* (*heap_alloc)(GlobalState* gsv, Heap* heap, std::uint32_t size, int color);
  void* (*heap_realloc)(GlobalState* gsv, Heap* heap, void* block, std::uint32_t size, int color);
  StatusCode (*heap_free)(GlobalState* gsv, Heap* heap, const void* block);

  // Numbers are passed as `int`, with or without the 'l' of their conversion.
  StatusCode (*report)(GlobalState* gsv, int level, int code, ...);
  int (*snprintf)(GlobalState* gsv, char* buffer, int size, const char* format, ...);

  StatusCode (*dll_load)(GlobalState* gsv, const char* file, const LibraryEntry* entries, void** out, void* structure);
  StatusCode (*dll_free)(GlobalState* gsv, void* library);
  StatusCode (*dll_entry)(GlobalState* gsv, void* library, const char* name, void** out, int report);
  std::array<int (*)(), 2> reserved;  ///< They return 0.
  StatusCode (*parse_arguments)(GlobalState* gsv, int* argc, char** argv, int count, const ArgOption* options,
                                ArgValue* values);
};

/// The one vector, for `GlobalState::utilities`.
const UtilityVector* DriverUtilities();

}  // namespace zum
