// The named settings of one instance: loaded from a file, given as options, or set by the program. A preference that
// was read is found only after a table with its key has been registered.
#pragma once

#include <cstddef>

#include "core/base/status.h"
#include "storage/config/reader.h"
#include "storage/config/schema.h"

namespace zum {

/// Makes the store, unless there is one, and lets the layers below reach it.
[[nodiscard]] StatusCode PREF_init(GlobalState* gsv);
StatusCode PREF_term(GlobalState* gsv);

/// Null when there is no store.
CDB* PREF_cdb(GlobalState* gsv);
/// The file that was loaded last; empty when there was none.
const char* PREF_file_name(GlobalState* gsv);

/// Appends the entries of a file, which is "defaults" for a null or empty name.
[[nodiscard]] StatusCode PREF_load(GlobalState* gsv, const char* name, CdbDefines defines = {});
/// Remembers the table, one of at most eight, and checks the stored entries against it.
[[nodiscard]] StatusCode PREF_register(GlobalState* gsv, CdbSchema keywords);
/// The first row of that name in the registered tables, or null.
const CdbKeyword* PREF_row(GlobalState* gsv, const char* name);

CdbEntry* PREF_find(GlobalState* gsv, const char* name);
/// Null also when the entry was made from the defaults of its row.
CdbEntry* PREF_find_set(GlobalState* gsv, const char* name);
CdbEntry* PREF_find_id(GlobalState* gsv, CdbId id);
/// Whether the preference was set since this was last asked.
bool PREF_take_set(GlobalState* gsv, const char* name);

/// The first value, with its `text` or `number` as the key's type has it; empty when there is none.
CdbValue PREF_get(GlobalState* gsv, const char* name);
CdbValue PREF_get_arg(GlobalState* gsv, const char* name, int item);
/// The first value as it was written, or null.
const char* PREF_first_arg(GlobalState* gsv, const char* name);
CdbValue PREF_get_id(GlobalState* gsv, CdbId id);
CdbValue PREF_get_arg_id(GlobalState* gsv, CdbId id, int item);
const char* PREF_first_arg_id(GlobalState* gsv, CdbId id);

/// Makes `value` the only value of the preference. A text is not copied.
[[nodiscard]] StatusCode PREF_store(GlobalState* gsv, const char* name, CdbValue value);
/// The same with a copy of `text`.
[[nodiscard]] StatusCode PREF_set(GlobalState* gsv, const char* name, const char* text);
/// Sets value `item`, from 1. A preference that is new or has no values first gets `count` of them.
[[nodiscard]] StatusCode PREF_store_arg(GlobalState* gsv, const char* name, int item, int count, CdbValue value);

/// What every node of `PREF_list` begins with.
struct PrefNode {
  PrefNode* next;
  CdbEntry* entry;
};

/// A node of `node_size` bytes for each entry of that name in the container, or at the top level when it is null.
/// The nodes lie on the heap of `PREF_cdb`. Null when there is no such entry or memory runs out.
PrefNode* PREF_list(GlobalState* gsv, const char* name, std::size_t node_size, const CdbEntry* container = nullptr);

bool PREF_any_dirty(GlobalState* gsv);
void PREF_clear_dirty(GlobalState* gsv);
/// Marks an entry as set and changed, or as unchanged.
void PREF_mark(CdbEntry* entry, bool changed);

enum class PrefSave : bool { kIfUntouched, kForce };
/// The answer of `PREF_save` when somebody else has changed the file since it was loaded.
inline constexpr StatusCode kPrefFileTouched = 1;

/// Writes the changed preferences into the file that was loaded, and keeps its other lines. A failure leaves the file
/// as it was. The preferences stay marked as changed.
[[nodiscard]] StatusCode PREF_save(GlobalState* gsv, PrefSave mode);

}  // namespace zum
