/*
 * Counts a table's documents by asking one column for its records, the first of four known columns
 * that the table has.
 */
#include "text/documents/document_table.h"

#include "core/runtime/message.h"
#include "messages/documents.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"

namespace zum {

StatusCode DlstDocCount(GlobalState* gsv, QdbHandle* table, std::uint16_t* out) {
  *out = 0;
  for (const char* name : {kKeyField, kDocIdField, kFormatField, kTextField}) {
    const FieldId field = QDBN_find_field(gsv, table, name);
    if (field < 0) continue;
    const std::int32_t count = QDBF_count(gsv, table, field);
    // A column that exists but cannot be counted ends the search; later ones are not tried.
    if (count < 0) break;
    *out = static_cast<std::uint16_t>(count);
    return kOk;
  }
  return ReportFailure(gsv, msg::kDocumentsNotCountable, QDB_path(gsv, table));
}

}  // namespace zum
