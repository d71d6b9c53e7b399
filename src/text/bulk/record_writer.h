// Putting the records of a bulk file into a document table.
#pragma once

#include <optional>
#include <string_view>

#include "text/bulk/bulk_reader.h"

namespace zum {

/// The columns that make a dispatch field refer to a file.
struct FileColumns {
  FieldId file_name;  ///< `kNoField` when the document's key is the file's name.
  FieldId size;
};

enum class FieldNameForm : bool {
  kField,     ///< "DOC"
  kFileName,  ///< "DOC_FN"
};

/// Nothing, and no report, unless `name` stands for a dispatch field of the table.
std::optional<FileColumns> MetaFieldColumns(GlobalState* gsv, QdbHandle* table, FieldNameForm form,
                                            std::string_view name);

/// Makes the row's value the file `path`: the whole of it, unless the row has a size already.
[[nodiscard]] StatusCode MetaStoreFileRef(GlobalState* gsv, QdbHandle* table, RecNo row, const char* path,
                                          FileColumns columns);

/// Writes the reader's record into its row. Without a "DOC_FN" line, the key names the file that holds DOC. A name that
/// the table lacks is reported once for each file, and passed over.
[[nodiscard]] StatusCode MetaWriteRecord(GlobalState* gsv, QdbHandle* table, MetaReader* reader);

}  // namespace zum
