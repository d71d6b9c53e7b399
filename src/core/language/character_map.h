// Conversion between the internal character set and an external one. Without a map, a text is copied unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/base/status.h"
#include "core/runtime/heap.h"

namespace zum {

struct DriverHandle;

/// A driver of kind "CMap". It has the tables "ImportTable" and "ExportTable", or the routines "Import" and "Export"
/// and, for long texts, "ImportHuge" and "ExportHuge".
using CMap = DriverHandle;
inline constexpr char kCharacterMapKind[] = "CMap";

// A map's routines return the size that the whole result needs with its NUL, or a negative status.
using CMapRoutine = std::int16_t (*)(void* app_data, char* out, const char* text, std::int16_t size);
using CMapHugeRoutine = std::int16_t (*)(void* app_data, char* out, const char* text, std::int32_t size);

enum class MapDirection { kImport = 0, kExport = 1 };

StatusCode CMAP_init(GlobalState* gsv);
/// The clean-up routine.
StatusCode CMAP_term(GlobalState* gsv);

/// A null or empty name gives no map, and success.
[[nodiscard]] StatusCode CMAP_open(GlobalState* gsv, const char* name, CMap** out);
void CMAP_close(GlobalState* gsv, CMap* map);

// A converted copy of at most `kMaxHeapBlock` bytes; null for a null text and on failure. Without a heap, or without a
// colour, the copy is one for `CMAP_free`.
[[nodiscard]] char* CMAP_import(GlobalState* gsv, Heap* heap, HeapColor color, CMap* map, const char* text);
[[nodiscard]] char* CMAP_export(GlobalState* gsv, Heap* heap, HeapColor color, CMap* map, const char* text);
[[nodiscard]] char* CMAP_import_default(GlobalState* gsv, CMap* map, const char* text);
[[nodiscard]] char* CMAP_export_default(GlobalState* gsv, CMap* map, const char* text);
/// An unconverted copy for `CMAP_free`; a null text gives the empty one.
[[nodiscard]] char* CMAP_strdup(GlobalState* gsv, const char* text);
void CMAP_free(GlobalState* gsv, const char* text);

// Convert into a buffer and return the bytes used, with the NUL; 0 without a buffer and on failure. `needed` gets the
// size that the whole result takes.
std::size_t CMAP_import_into(GlobalState* gsv, CMap* map, char* out, const char* text, std::size_t size);
std::size_t CMAP_export_into(GlobalState* gsv, CMap* map, char* out, const char* text, std::size_t size);
std::size_t CMAP_import_huge(GlobalState* gsv, CMap* map, char* out, const char* text, std::size_t size,
                             std::size_t* needed = nullptr);
std::size_t CMAP_export_huge(GlobalState* gsv, CMap* map, char* out, const char* text, std::size_t size,
                             std::size_t* needed = nullptr);

/// Converts a text of any length, which may hold NULs.
[[nodiscard]] StatusCode ConvertText(GlobalState* gsv, CMap* map, MapDirection direction, std::string_view text,
                                     std::string* out);

/// Converts all `texts` into `heap`, or none. Null entries stay null. The array is freed with `HEAP_free_huge`.
[[nodiscard]] StatusCode CMAP_convert_array_into(GlobalState* gsv, CMap* map, MapDirection direction,
                                                 std::span<const char* const> texts, Heap* heap, char*** out);
/// The same into a new heap, which the caller destroys.
[[nodiscard]] StatusCode CMAP_convert_array(GlobalState* gsv, CMap* map, MapDirection direction,
                                            std::span<const char* const> texts, char*** out, Heap** out_heap);

/// One table of the map `name`, valid until shut-down; null when the map converts by routines.
[[nodiscard]] StatusCode CMAP_get_table(GlobalState* gsv, const char* name, MapDirection direction,
                                        const std::uint8_t** out);
// The same, but a map or table that is missing is reported and gives null.
const std::uint8_t* CMAP_find_import(GlobalState* gsv, const char* name);
const std::uint8_t* CMAP_find_export(GlobalState* gsv, const char* name);

/// The result of `CMAP_import_default`, freed with its scope.
class ScopedImport {
 public:
  ScopedImport(GlobalState* gsv, CMap* map, const char* text)
      : gsv_(gsv), text_(CMAP_import_default(gsv, map, text)), failed_(text != nullptr && text_ == nullptr) {}
  ~ScopedImport() { CMAP_free(gsv_, text_); }
  ScopedImport(const ScopedImport&) = delete;
  ScopedImport& operator=(const ScopedImport&) = delete;

  char* get() const { return text_; }
  bool failed() const { return failed_; }

 private:
  GlobalState* gsv_;
  char* text_;
  bool failed_;
};

}  // namespace zum
