/*
 * Converts texts between character sets with a map's byte table or its routines, or copies them
 * unchanged when there is no map. Convert does the work for one buffer and tells how much room the
 * whole result needs. ConvertedCopy uses that to retry with a larger buffer and returns a heap
 * copy, ConvertInto fills the caller's buffer, and ConvertText handles texts with embedded NULs.
 * Copies without a heap of their own live in the charmap heap, which exists between CMAP_init and
 * CMAP_term.
 */
#include "core/language/character_map.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/drivers/driver.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "core/tasks/gate.h"
#include "messages/languages.h"

namespace zum {
namespace {

// Each entry for importing is followed by the one for exporting.
constexpr const char* kMapEntries[] = {"ImportTable", "ExportTable", "Import", "Export", "ImportHuge", "ExportHuge"};
// The value is the index of the importing entry in kMapEntries, and the direction adds 0 or 1:
// kRoutine with kExport gives 3, "Export". The numbers must change together with that list.
enum class MapEntry { kTable = 0, kRoutine = 2, kHugeRoutine = 4 };

enum class TextLength { kShort, kHuge };

constexpr std::size_t kFirstBufferSize = 1024;
constexpr HeapColor kResultColor = HeapColor::kSession;

DriverValue EntryOf(const CMap* map, MapEntry entry, MapDirection direction) {
  return map != nullptr ? map->entries[ToNumber(entry) + ToNumber(direction)] : DriverValue();
}

template <typename Size>
Size SizeAs(std::span<char> buffer) {
  // Routines take a signed size, so a larger buffer is announced as the largest value of the type.
  // For a 16-bit routine 40000 becomes 32767; a plain cast would make it negative.
  return static_cast<Size>(std::min<std::size_t>(buffer.size(), std::numeric_limits<Size>::max()));
}

// Fills `out` with as much of the result as fits and a NUL. Gives the size that all of it needs, or nothing on failure.
std::optional<std::size_t> Convert(GlobalState* gsv, const CMap* map, MapDirection direction, TextLength length,
                                   const char* text, std::span<char> out) {
  const auto* table = EntryOf(map, MapEntry::kTable, direction).as<const std::uint8_t*>();
  const auto routine = EntryOf(map, MapEntry::kRoutine, direction).as<CMapRoutine>();
  const auto huge_routine = EntryOf(map, MapEntry::kHugeRoutine, direction).as<CMapHugeRoutine>();
  const bool huge = length == TextLength::kHuge && huge_routine != nullptr;

  // A table wins over any routine. A huge text falls back to the ordinary routine when the map has
  // no huge one.
  if (table != nullptr || (routine == nullptr && !huge)) {
    const std::string_view whole = text;
    const int copied = STR_copy(gsv, out.data(), whole, out.size());
    for (int i = 0; table != nullptr && i < copied; ++i) {
      out[i] = static_cast<char>(table[ByteOf(out[i])]);
    }
    // A table maps byte to byte, so the size is known from the source. It counts the whole text
    // even if the copy was cut, which is how callers notice that.
    return whole.size() + 1;
  }

  const int needed = huge ? XcbCall(gsv, huge_routine, map->AppData, out.data(), text, SizeAs<std::int32_t>(out))
                          : XcbCall(gsv, routine, map->AppData, out.data(), text, SizeAs<std::int16_t>(out));
  // The NUL goes after the result or into the last byte: in a buffer of 10, a needed size of 5
  // puts it at index 4, and 20 at index 9. Zero or a failure leaves an empty text. `out` must have
  // at least one byte.
  out[std::clamp<std::size_t>(std::max(needed, 0), 1, out.size()) - 1] = '\0';
  if (needed < 0) return std::nullopt;
  // An empty result still counts its NUL, which keeps 0 free to mean failure in ConvertInto.
  return std::max(needed, 1);
}

// Doubles the size until the result fits, so 3000 bytes turn 1024 into 4096. The buffer must not
// be empty, or doubling would never end. At kMaxHeapBlock the growth stops and the result is cut.
void CMAP_grow_buffer(std::string* buffer, std::size_t needed) {
  std::size_t size = buffer->size();
  while (size < needed) {
    size *= 2;
  }
  buffer->resize(std::min(size, kMaxHeapBlock));
}

char* ConvertedCopy(GlobalState* gsv, Heap* heap, HeapColor color, const CMap* map, MapDirection direction,
                    const char* text) {
  if (text == nullptr) return nullptr;
  // Other tasks run while a map's routine does, so every call has a buffer of its own.
  std::string buffer(kFirstBufferSize, '\0');
  std::optional<std::size_t> needed = Convert(gsv, map, direction, TextLength::kShort, text, buffer);
  // An empty optional compares less than any size, so a failed conversion skips the retry and
  // returns null below.
  if (needed > buffer.size()) {
    CMAP_grow_buffer(&buffer, *needed);
    needed = Convert(gsv, map, direction, TextLength::kShort, text, buffer);
  }
  if (!needed) return nullptr;
  buffer.resize(std::min(*needed, buffer.size()) - 1);

  // A negative colour also sends the copy to the charmap heap, even if a heap was given, so such a
  // copy must go to CMAP_free.
  if (heap == nullptr || ToNumber(color) < 0) {
    heap = gsv->charmap_heap;
    color = kResultColor;
  }
  char* copy = heap != nullptr ? HEAP_strdup(gsv, heap, buffer, color) : nullptr;
  if (copy == nullptr) {
    ReportError(gsv, direction == MapDirection::kImport ? msg::kCharmapImportNoMemory : msg::kCharmapExportNoMemory,
                text);
  }
  return copy;
}

std::size_t ConvertInto(GlobalState* gsv, const CMap* map, MapDirection direction, TextLength length, char* out,
                        const char* text, std::size_t size, std::size_t* needed) {
  std::size_t whole = 0;
  if (out != nullptr && size > 0) {
    // A null or empty text bypasses the map and yields just a NUL, so the result is 1 and no
    // routine is called.
    const bool empty = text == nullptr || *text == '\0';
    whole = Convert(gsv, empty ? nullptr : map, direction, length, empty ? "" : text, {out, size}).value_or(0);
  }
  if (needed != nullptr) *needed = whole;
  // A cut result returns `size`, the same as an exact fit. Only `needed` tells them apart: for 20
  // bytes in a buffer of 10 it holds 20 while 10 is returned.
  return std::min(whole, size);
}

const std::uint8_t* FindTable(GlobalState* gsv, const char* name, MapDirection direction) {
  const std::uint8_t* table = nullptr;
  if (CMAP_get_table(gsv, name, direction, &table) != kOk || table == nullptr) {
    ReportError(gsv, msg::kCharmapNotFound, name);
  }
  return table;
}

}  // namespace

StatusCode CMAP_init(GlobalState* gsv) {
  gsv->charmap_heap = HEAP_create(gsv, 0, 0, "CMap");
  return gsv->charmap_heap != nullptr ? kOk : kFailed;
}

StatusCode CMAP_term(GlobalState* gsv) {
  // The drivers that hold these tables are destroyed next, and messages may still be displayed after that.
  gsv->language.charmap_import = nullptr;
  gsv->language.charmap_export = nullptr;
  // The pointer is cleared before the heap goes, so a second call succeeds without doing anything.
  // Copies that were not freed disappear with the heap.
  Heap* heap = std::exchange(gsv->charmap_heap, nullptr);
  return heap != nullptr ? HEAP_destroy(gsv, heap) : kOk;
}

StatusCode CMAP_open(GlobalState* gsv, const char* name, CMap** out) {
  *out = nullptr;
  if (name == nullptr || *name == '\0') return kOk;
  return DRVR_open(gsv, name, kCharacterMapKind, kMapEntries, out);
}

void CMAP_close(GlobalState* gsv, CMap* map) { DRVR_release(gsv, map); }

char* CMAP_import(GlobalState* gsv, Heap* heap, HeapColor color, CMap* map, const char* text) {
  return ConvertedCopy(gsv, heap, color, map, MapDirection::kImport, text);
}

char* CMAP_export(GlobalState* gsv, Heap* heap, HeapColor color, CMap* map, const char* text) {
  return ConvertedCopy(gsv, heap, color, map, MapDirection::kExport, text);
}

char* CMAP_import_default(GlobalState* gsv, CMap* map, const char* text) {
  return CMAP_import(gsv, nullptr, HeapColor::kNone, map, text);
}

char* CMAP_export_default(GlobalState* gsv, CMap* map, const char* text) {
  return CMAP_export(gsv, nullptr, HeapColor::kNone, map, text);
}

char* CMAP_strdup(GlobalState* gsv, const char* text) {
  if (gsv->charmap_heap == nullptr) return nullptr;
  return HEAP_strdup(gsv, gsv->charmap_heap, text != nullptr ? text : "", kResultColor);
}

// Only for copies from the charmap heap; one made in a caller's heap must be freed there.
void CMAP_free(GlobalState* gsv, const char* text) { HEAP_free(gsv, gsv->charmap_heap, text); }

std::size_t CMAP_import_into(GlobalState* gsv, CMap* map, char* out, const char* text, std::size_t size) {
  return ConvertInto(gsv, map, MapDirection::kImport, TextLength::kShort, out, text, size, nullptr);
}

std::size_t CMAP_export_into(GlobalState* gsv, CMap* map, char* out, const char* text, std::size_t size) {
  return ConvertInto(gsv, map, MapDirection::kExport, TextLength::kShort, out, text, size, nullptr);
}

std::size_t CMAP_import_huge(GlobalState* gsv, CMap* map, char* out, const char* text, std::size_t size,
                             std::size_t* needed) {
  return ConvertInto(gsv, map, MapDirection::kImport, TextLength::kHuge, out, text, size, needed);
}

std::size_t CMAP_export_huge(GlobalState* gsv, CMap* map, char* out, const char* text, std::size_t size,
                             std::size_t* needed) {
  return ConvertInto(gsv, map, MapDirection::kExport, TextLength::kHuge, out, text, size, needed);
}

StatusCode ConvertText(GlobalState* gsv, CMap* map, MapDirection direction, std::string_view text, std::string* out) {
  // The copy guarantees a NUL after the last piece, which a string_view does not, and it is made
  // before `out` is cleared, so `text` may even be a view of `*out`.
  const std::string pieces(text);
  out->clear();
  // Each pass converts one NUL-terminated piece. "ab\0c" has pieces at 0 and 3; the `<=` gives an
  // empty text, or one that ends in NUL, its last empty piece.
  for (std::size_t at = 0; at <= pieces.size();) {
    const std::string_view piece = pieces.c_str() + at;
    const std::size_t start = out->size();
    std::size_t needed = 0;
    const auto convert = [&](std::size_t size) {
      out->resize(start + size);
      ConvertInto(gsv, map, direction, TextLength::kHuge, out->data() + start, piece.data(), size, &needed);
      return needed > 0 && needed <= size;
    };
    // The first try assumes that the size does not grow, the second uses the size that the first
    // reported. After a failure that size is 0, so the second try fails too, and `out` keeps the
    // pieces done so far.
    if (!convert(piece.size() + 1) && !convert(needed)) return kFailed;
    out->resize(start + needed);
    at += piece.size() + 1;
  }
  // Every piece was written with its NUL; the one after the last piece is not part of the text.
  out->pop_back();
  return kOk;
}

StatusCode CMAP_convert_array_into(GlobalState* gsv, CMap* map, MapDirection direction,
                                   std::span<const char* const> texts, Heap* heap, char*** out) {
  *out = nullptr;
  char** converted = HeapNewArray<char*>(gsv, heap, texts.size(), kResultColor);
  if (converted == nullptr) return kFailed;
  // Frees all slots and then the array on any early return. `heap` must not be null, since
  // ConvertedCopy would then put the texts in the charmap heap while this frees them from `heap`.
  ScopeGuard undo([&] {
    std::for_each_n(converted, texts.size(), [&](char* text) { HEAP_free(gsv, heap, text); });
    HEAP_free_huge(gsv, heap, converted);
  });
  for (std::size_t i = 0; i < texts.size(); ++i) {
    converted[i] = ConvertedCopy(gsv, heap, kResultColor, map, direction, texts[i]);
    if (converted[i] == nullptr && texts[i] != nullptr) return kFailed;
  }
  undo.dismiss();
  *out = converted;
  return kOk;
}

StatusCode CMAP_convert_array(GlobalState* gsv, CMap* map, MapDirection direction, std::span<const char* const> texts,
                              char*** out, Heap** out_heap) {
  *out = nullptr;
  *out_heap = HEAP_create(gsv, 0, 0, "CMapArr0");
  if (*out_heap == nullptr) return kFailed;
  if (CMAP_convert_array_into(gsv, map, direction, texts, *out_heap, out) == kOk) return kOk;
  HEAP_destroy(gsv, std::exchange(*out_heap, nullptr));
  return kFailed;
}

StatusCode CMAP_get_table(GlobalState* gsv, const char* name, MapDirection direction, const std::uint8_t** out) {
  *out = nullptr;
  CMap* map = nullptr;
  ZUM_TRY(CMAP_open(gsv, name, &map));
  *out = EntryOf(map, MapEntry::kTable, direction).as<const std::uint8_t*>();
  if (*out != nullptr) {
    // The table belongs to the driver, so the map is pinned instead of closed. Closing it here
    // could leave the caller with a pointer into a released driver.
    DriverPin(gsv, map);
  } else {
    CMAP_close(gsv, map);
  }
  return kOk;
}

const std::uint8_t* CMAP_find_import(GlobalState* gsv, const char* name) {
  return FindTable(gsv, name, MapDirection::kImport);
}

const std::uint8_t* CMAP_find_export(GlobalState* gsv, const char* name) {
  return FindTable(gsv, name, MapDirection::kExport);
}

}  // namespace zum
