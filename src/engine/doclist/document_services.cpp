/*
 * Works on the table row behind a list entry: it chooses the field names to show, dumps field
 * texts, and appends to two text columns, the disseminations and the readers. Both kinds of append
 * resolve the entry to a table and row, read the whole old value, and write it back with the new
 * text at its end. They share a size limit but treat a full value differently: a dissemination
 * fails with a message, while a reader is silently left out.
 */
#include "engine/doclist/document_services.h"

#include <algorithm>

#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "engine/doclist/access.h"
#include "engine/doclist/result_list.h"
#include "messages/dissemination.h"
#include "messages/document_list_dumps.h"
#include "storage/database/database.h"
#include "storage/options/preferences.h"

namespace zum {
namespace {

constexpr std::size_t kDumpedValueSize = 128;
constexpr std::size_t kMaxDisseminationItems = 32;
// In bytes, 16384. A dissemination counts its line and the final NUL against it; a read list is
// only compared with it before the append.
constexpr std::int32_t kMaxListValue = 0x4000;

// The result may be null, and each caller has its own answer to that: a fixed name, or no entry at
// all.
const char* UserName(GlobalState* gsv, const char* given) {
  return given != nullptr ? given : PREF_first_arg(gsv, "USER");
}

/// A row that does not exist yet has the empty value.
StatusCode ReadValue(GlobalState* gsv, QdbHandle* table, FieldId field, RecNo row, std::string* out) {
  // `out` is left as it came, so callers pass an empty string.
  if (row >= QDBF_count(gsv, table, field)) return kOk;
  const std::int32_t size = QDBF_size(gsv, table, field, row);
  if (size < 0) return kFailed;
  // The size counts a stored final NUL, so that byte becomes part of the string, where
  // `AppendValue` looks for it.
  out->resize(size);
  return size > 0 ? QDBF_read(gsv, table, field, row, out->data(), size) : kOk;
}

/// Stores `value`, whose final NUL becomes a blank, followed by `text` and a NUL.
StatusCode AppendValue(GlobalState* gsv, QdbHandle* table, FieldId field, RecNo row, std::string value,
                       std::string_view text) {
  // The old 4 bytes "ann" and NUL become "ann " and with "bob" are written as "ann bob" and NUL, 8
  // bytes. Without this step the old NUL would hide the new text from a reader that stops there.
  if (!value.empty() && value.back() == '\0') value.back() = ' ';
  value += text;
  // The row may lie past the column's end, where `ReadValue` gave the empty value, so the column
  // has to reach `row + 1` rows before the write.
  ZUM_TRY(QDBF_grow(gsv, table, field, row + 1));
  return QDBF_write(gsv, table, field, row, value.c_str(), static_cast<std::int32_t>(value.size() + 1));
}

StatusCode AppendDissemination(GlobalState* gsv, Dlst* list, DlstEntry entry, const std::string& line) {
  QdbHandle* table = nullptr;
  RecNo row = 0;
  ZUM_TRY(DlstGetTable(gsv, list, entry, &table, &row));
  const FieldId field = QDBN_field_id(gsv, table, "_DISSEMINEE");
  if (field < 0) return kFailed;
  std::string value;
  ZUM_TRY(ReadValue(gsv, table, field, row, &value));
  // With 16000 bytes stored, a line of 383 still fits, as 16000 + 383 + 1 is 16384; one of 384 is
  // refused and the old value stays.
  if (value.size() + line.size() + 1 > kMaxListValue) return ReportError(gsv, msg::kDisseminationTooLong);
  return AppendValue(gsv, table, field, row, std::move(value), line);
}

}  // namespace

bool DlstIsVisibleName(std::string_view name) {
  // The length test keeps the index from running below 0. In "ABC_DE", 6 long, index 3 is the
  // underscore, so the name is hidden; "AB" is too short for such an ending.
  return !name.empty() && name.front() != '_' && (name.size() <= 2 || name[name.size() - 3] != '_');
}

FieldNames DlstVisibleFields(GlobalState* gsv, QdbHandle* table, RecNo row, bool with_rank) {
  FieldNames names;
  // This name belongs to the table of list kinds and not to `table`, so it is valid until
  // `DlstCleanup`.
  if (with_rank) names.push_back(DlstSpecialName(gsv, DlstSpecial::kRank));
  // The test comes before the decrement, so the body sees the last field first and field 0 last,
  // and a table without fields is skipped.
  for (FieldId field = QDB_field_count(gsv, table); field-- > 0;) {
    const char* name = QDBF_name(gsv, table, field);
    // Columns can differ in length, so a field counts only if its own column reaches the row.
    if (DlstIsVisibleName(name) && QDBF_count(gsv, table, field) > row) names.push_back(name);
  }
  return names;
}

FieldNames DlstEntryFields(GlobalState* gsv, Dlst* list, DlstEntry entry) {
  QdbHandle* table = nullptr;
  RecNo row = 0;
  if (DlstGetTable(gsv, list, entry, &table, &row) != kOk) return {};
  // Only entries of a result have a rank, so other kinds do not get its name.
  return DlstVisibleFields(gsv, table, row, DlstKindOf(gsv, list) == DlstKindId::kResultKey);
}

StatusCode DlstFieldNames(GlobalState* gsv, Dlst* list, DlstEntry entry, FieldNames* out) {
  // The root is tested first because it stands for the result as a whole, and is answered from the
  // sort field without a table lookup.
  const bool is_root = list->results != nullptr && list->results->IsRoot(entry);
  *out = is_root ? FieldNames{list->results->sort_field()} : DlstEntryFields(gsv, list, entry);
  return out->empty() ? kFailed : kOk;
}

StatusCode DlstDumpKeys(GlobalState* gsv, Dlst* list, DlstEntry entry, std::span<const char* const> fields) {
  StatusCode status = kOk;
  for (const char* field : fields) {
    std::array<char, kDumpedValueSize> buffer;
    const bool read = DlstFieldText(gsv, list, entry, field, buffer) == kOk;
    // A field that fails does not end the dump: it is shown with the substitute text, and the
    // status tells of it at the end.
    if (!read) status = kFailed;
    MSG_report(gsv, MessageLevel::kDebug, msg::kListKeyDump, DlstName(gsv, list), entry, field,
               read ? buffer.data() : DlstUnreadableText(gsv));
  }
  return status;
}

// The name "ann", no text and the items "x,y z" give "<ann<>x>y>z>" and a newline. Each item
// brings the mark before it, and the last one is closed at the end; without items only the newline
// follows.
std::string DlstDisseminationLine(GlobalState* gsv, const char* name, const char* text, const char* items) {
  std::string line;
  if (name != nullptr) line.append("<").append(name).append("<");
  if (text != nullptr) line.append("+").append(text).append("+");

  // A copy, because the commas are replaced in place and `items` belongs to the caller.
  std::string blank_separated = items != nullptr ? items : "";
  std::replace(blank_separated.begin(), blank_separated.end(), ',', ' ');
  std::array<char*, kMaxDisseminationItems + 1> words;
  const int count = UTL_argv(gsv, blank_separated.data(), words);
  for (int i = 0; i < count; ++i)
    line.append(">").append(words[i]);
  return line.append(count > 0 ? ">\n" : "\n");
}

StatusCode DlstDisseminate(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* name, const char* text,
                           const char* items) {
  name = UserName(gsv, name);
  // "TOPIC" takes the place of a name when neither the caller nor the USER preference gives one.
  const std::string line = DlstDisseminationLine(gsv, name != nullptr ? name : "TOPIC", text, items);
  // The general message comes on top of any that the append reported, such as the one for a value
  // that is too long.
  return AppendDissemination(gsv, list, entry, line) == kOk ? kOk : ReportError(gsv, msg::kDisseminationFailed);
}

StatusCode DlstReadListUpdate(GlobalState* gsv, QdbHandle* table, FieldId field, RecNo row, std::string_view user,
                              ReadListAction action) {
  std::string readers;
  ZUM_TRY(ReadValue(gsv, table, field, row, &readers));
  // A full list counts as done, just like one that has the user, so neither leads to a write or an
  // error.
  if (readers.size() >= kMaxListValue || STR_contains(gsv, user, readers)) return kOk;
  if (action == ReadListAction::kLook) return kNotOnReadList;
  return AppendValue(gsv, table, field, row, std::move(readers), user);
}

StatusCode DlstReadListAdd(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field, const char* user) {
  user = UserName(gsv, user);
  // Without a user there is nothing to note, which is no failure; an entry without a table is one.
  if (user == nullptr) return kOk;
  QdbHandle* table = nullptr;
  RecNo row = 0;
  if (DlstGetTable(gsv, list, entry, &table, &row) != kOk) return kFailed;
  const FieldId id = QDBN_find_field(gsv, table, field != nullptr ? field : "_READLIST");
  // Looking first means that the message levels are changed only when an append is to be tried. A
  // look that fails to read also goes on to it, and the answer is still `kOk`.
  if (id < 0 || DlstReadListUpdate(gsv, table, id, row, user, ReadListAction::kLook) == kOk) return kOk;

  // Reading a document is not to fail because its reader cannot be noted.
  const std::uint16_t levels = MSG_set_levels(gsv, 1U << ToNumber(MessageLevel::kError));
  // Puts the old levels back on leaving the function, whatever the append did.
  const ScopeGuard restore([&] { MSG_set_levels(gsv, levels); });
  static_cast<void>(DlstReadListUpdate(gsv, table, id, row, user, ReadListAction::kAppend));
  return kOk;
}

}  // namespace zum
