// Debug messages about open databases.
#pragma once

#include <cstdint>

#include "storage/database/types.h"

namespace zum {

/// The database's names, open flags and numbers of tables and fields.
void QDB_report_stats(GlobalState* gsv, const QdbHandle* db);
/// The same for every registered database.
void QdbReportRegistered(GlobalState* gsv);
/// The same under the caller's `number`, with the integer in record 0 of one field and the record count of another.
/// Either name may be null.
void QdbReportDetails(GlobalState* gsv, QdbHandle* db, std::int32_t number, const char* value_field,
                      const char* count_field);

}  // namespace zum
