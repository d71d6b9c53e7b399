// Writing entries as "$control: 1" text.
#pragma once

#include <string>
#include <string_view>

#include "core/base/status.h"
#include "storage/config/schema.h"

namespace zum {

struct CDB;
struct OutputStream;

/// The blanks by which each block is indented.
inline constexpr int kCdbIndentStep = 2;

/// Whether a record line ends with a comment that says who wrote it and when.
enum class CdbStamp : bool { kOmit, kWrite };

/// Writes a whole file: the entries that `keywords` names, in the order of its rows.
[[nodiscard]] StatusCode CDB_dump(GlobalState* gsv, const CDB* cdb, CdbSchema keywords, OutputStream* stream);

/// Appends the lines of one entry, and of those nested in it, to `out`.
[[nodiscard]] StatusCode CDB_dump_entry(GlobalState* gsv, const CdbEntry* entry, const CdbKeyword& keyword, int indent,
                                        CdbStamp stamp, std::string* out);

/// Appends `count` blanks, and at most 32.
void CDB_indent(int count, std::string* out);

/// Writes a text in which every line ends with a newline.
[[nodiscard]] StatusCode CdbWriteLines(GlobalState* gsv, OutputStream* stream, std::string_view lines);

/// Writes the line "$$" and closes the stream, whether or not that succeeded.
[[nodiscard]] StatusCode CdbFinishFile(GlobalState* gsv, OutputStream* stream);

}  // namespace zum
