// The record-database descriptors that the writer makes where a style has none.
#include <array>

#include "engine/descriptor/writer_state.h"
#include "storage/config/writer.h"
#include "storage/database/registry.h"
#include "storage/dates/date_format.h"
#include "storage/files/finder.h"
#include "storage/paths/path.h"
#include "storage/streams/output.h"

namespace zum {
namespace {

// The two marker lines enclose nothing, as this layout has no partition fields. Only the partition
// name is indexed, in a table of its own.
constexpr char kDefaultTables[] =
    "  data-table: pd1\n"
    "  {\n"
    "    varwidth: _PDD_PARTNAME\tpd2\n"
    "      /indexed = yes\n"
    "  }\n"
    "  data-table: pdf\n"
    "  {\n"
    "    varwidth: _PDD_PARTPATH\tpdv\n"
    "    fixwidth: _PDD_NUMDOCS\t2 unsigned-integer\n"
    "    varwidth: _PDD_DOCIDX\tpdv\n"
    "      /_hexdata = yes\n"
    "    varwidth: _PDD_VALID\tpdv\n"
    "# Start of partition fields\n"
    "# End of partition fields\n"
    "  }\n";

// Puts a comment line with the file's name, the program and the time above the control line, and
// wraps `tables` in the descriptor block. The caller's text must therefore hold whole data-table
// blocks and no outer braces.
StatusCode WriteLayout(GlobalState* gsv, const char* path, std::string_view tables) {
  std::string text = "# ";
  text.append(IO_basename(path)).append(" - written by ").append(IO_get_progname(gsv));
  text.append(" - ").append(DT_now_text(gsv)).append("\n$control: 1\ndescriptor:\n{\n").append(tables).append("}\n");

  OutputStream* stream = nullptr;
  ZUM_TRY(OSTR_open_file(gsv, path, {}, &stream));
  const StatusCode written = CdbWriteLines(gsv, stream, text);
  // The stream is finished even if writing failed; testing `written` first would return with the
  // stream still open. If both fail, the status of finishing is the one returned.
  ZUM_TRY(CdbFinishFile(gsv, stream));
  ZUM_TRY(written);
  // What the instance remembers of an older file of this name no longer holds.
  return QDB_registry_purge(gsv);
}

}  // namespace

StatusCode PrtiDefaultDescriptor(GlobalState* gsv, const char* path) { return WriteLayout(gsv, path, kDefaultTables); }

StatusCode PrtiChoicesDescriptor(GlobalState* gsv, const char* path, std::span<const char* const> fields) {
  std::string tables;
  int number = 0;
  for (const char* field : fields) {
    // Room for the letter, the ten digits of the largest int and the terminator.
    std::array<char, sizeof("c2147483647")> name{};
    // The number has at least two digits and grows as needed: c00, c01, then c99, c100. Each field
    // gets a table of its own, in the order of `fields`.
    STR_snprintf(gsv, name.data(), name.size(), "c%02.2d", number++);
    tables.append("  data-table: ").append(name.data()).append("\n  {\n    varwidth: ").append(field);
    tables.append("\tchv\n      /indexed = yes\n  }\n");
  }
  return WriteLayout(gsv, path, tables);
}

}  // namespace zum
