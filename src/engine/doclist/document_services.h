// Services on the document table behind an entry: its visible fields, its disseminations and its readers.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/doclist/doc_list.h"

namespace zum {

/// Names that stay valid while their table is open.
using FieldNames = std::vector<const char*>;

/// Whether users are shown a field of that name. Those that start with '_' or end in '_' and two letters are hidden.
bool DlstIsVisibleName(std::string_view name);

/// The visible fields that have the row, last field first; after the rank's pseudo field if that is asked for.
FieldNames DlstVisibleFields(GlobalState* gsv, QdbHandle* table, RecNo row, bool with_rank);
/// Empty when the entry has no table.
FieldNames DlstEntryFields(GlobalState* gsv, Dlst* list, DlstEntry entry);
/// The same, but the root of a result has one field: the one by which it is sorted.
[[nodiscard]] StatusCode DlstFieldNames(GlobalState* gsv, Dlst* list, DlstEntry entry, FieldNames* out);

/// Reports the texts of the fields at the debug level.
StatusCode DlstDumpKeys(GlobalState* gsv, Dlst* list, DlstEntry entry, std::span<const char* const> fields);

/// "<name<+text+>item>item>" and a newline, without the parts that are null. Commas and blanks separate the items.
std::string DlstDisseminationLine(GlobalState* gsv, const char* name, const char* text, const char* items);
/// Appends such a line to the document's _DISSEMINEE. A null name is the user's.
[[nodiscard]] StatusCode DlstDisseminate(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* name,
                                         const char* text, const char* items);

enum class ReadListAction : bool { kLook, kAppend };
/// The answer of `DlstReadListUpdate` when it has looked in vain.
inline constexpr StatusCode kNotOnReadList = 1;

[[nodiscard]] StatusCode DlstReadListUpdate(GlobalState* gsv, QdbHandle* table, FieldId field, RecNo row,
                                            std::string_view user, ReadListAction action);
/// Adds a reader to the document, unless it has that one or no such field. Null stands for _READLIST and for the user.
[[nodiscard]] StatusCode DlstReadListAdd(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field,
                                         const char* user);

}  // namespace zum
