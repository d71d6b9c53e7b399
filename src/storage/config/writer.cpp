/*
 * Turns a tree of configuration entries into text and passes it to a stream line by line. CDB_dump
 * walks the top level through AppendList, which calls CDB_dump_entry for a matching entry, which
 * calls AppendList again for a nested block. The keyword rows therefore set the order at every
 * depth. The text is gathered in a string first and reaches the stream through CdbWriteLines.
 */
#include "storage/config/writer.h"

#include <algorithm>

#include "storage/config/cdb.h"
#include "storage/config/value_types.h"
#include "storage/dates/date_format.h"
#include "storage/files/finder.h"
#include "storage/streams/output.h"

namespace zum {
namespace {

constexpr int kDeepestIndent = 32;

// A value that its type has not parsed is written as the text that it is, so that nothing is lost.
StatusCode AppendValue(GlobalState* gsv, const CdbEntry& entry, const CdbKeyword& row, std::int32_t index,
                       std::string* out) {
  const CdbArg& value = entry.values[index];
  const CdbValueType& type = row.type(index);
  if (!entry.valid() || index >= row.max) {
    return CDB_print_value(gsv, kCdbString, value.text != nullptr ? value.text : value.parsed.text, out);
  }
  // An integer or enum whose parsed value still carries a text is printed as that text.
  const bool holds_number = type.id == CdbTypeId::kInt || type.id == CdbTypeId::kEnum;
  return CDB_print_value(gsv, holds_number && value.parsed.text != nullptr ? kCdbString : type, value.parsed, out);
}

// The rows drive the outer loop: rows a, b and entries b1, a1, b2 give a1, b1, b2. An entry whose
// name matches no row is left out.
StatusCode AppendList(GlobalState* gsv, const CdbEntry& container, CdbSchema keywords, int indent, std::string* out) {
  for (const CdbKeyword& row : CdbRows(keywords)) {
    for (const CdbEntry* entry = container.nested; entry != nullptr; entry = entry->next) {
      if (CdbHasName(gsv, entry, row.name)) ZUM_TRY(CDB_dump_entry(gsv, entry, row, indent, CdbStamp::kOmit, out));
    }
  }
  return kOk;
}

}  // namespace

void CDB_indent(int count, std::string* out) {
  out->append(static_cast<std::size_t>(std::clamp(count, 0, kDeepestIndent)), ' ');
}

StatusCode CDB_dump_entry(GlobalState* gsv, const CdbEntry* entry, const CdbKeyword& keyword, int indent,
                          CdbStamp stamp, std::string* out) {
  // The line is built apart from `out`, so a value that cannot be printed leaves no half line
  // there.
  std::string line;
  CDB_indent(indent, &line);
  if (entry->name != nullptr && entry->name[0] != '\0') line.append(entry->name).append(":");
  for (std::int32_t i = 0; i < entry->value_count; ++i) {
    line += ' ';
    if (AppendValue(gsv, *entry, keyword, i, &line) != kOk) return kFailed;
  }
  if (stamp == CdbStamp::kWrite) {
    const char* now = DT_now_text(gsv);
    line.append("\t# ").append(IO_get_progname(gsv)).append(" (").append(now != nullptr ? now : "").append(")");
  }
  out->append(line).append("\n");
  if (entry->nested == nullptr) return kOk;

  CDB_indent(indent, out);
  *out += "{\n";
  ZUM_TRY(AppendList(gsv, *entry, keyword.nested, indent + kCdbIndentStep, out));
  CDB_indent(indent, out);
  *out += "}\n";
  return kOk;
}

StatusCode CDB_dump(GlobalState* gsv, const CDB* cdb, CdbSchema keywords, OutputStream* stream) {
  std::string text = "$control: 1\n";
  // A failure here is held back until the terminator and the entries gathered so far have been
  // written. If the writing fails too, that status is returned instead.
  const StatusCode status = AppendList(gsv, *cdb, keywords, 0, &text);
  text += "$$\n";
  ZUM_TRY(CdbWriteLines(gsv, stream, text));
  return status;
}

StatusCode CdbWriteLines(GlobalState* gsv, OutputStream* stream, std::string_view lines) {
  while (!lines.empty()) {
    const std::string_view line = lines.substr(0, lines.find('\n'));
    if (OSTR_puts(gsv, stream, line) != kOk) return kFailed;
    // A last line without a newline would ask for one character too many: "ab" asks for 3 and is
    // held to 2.
    lines.remove_prefix(std::min(line.size() + 1, lines.size()));
  }
  return kOk;
}

StatusCode CdbFinishFile(GlobalState* gsv, OutputStream* stream) {
  const StatusCode written = OSTR_puts(gsv, stream, "$$");
  const StatusCode closed = OSTR_close(gsv, stream);
  return written == kOk && closed == kOk ? kOk : kFailed;
}

}  // namespace zum
