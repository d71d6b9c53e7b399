/*
 * Writes debug messages about open databases, one at a time or for the whole registry. Each entry
 * point first checks whether the debug level is on, so nothing is looked up or read when nobody
 * would see the result.
 */
#include "storage/database/statistics.h"

#include "core/base/global_state.h"
#include "core/runtime/message.h"
#include "messages/statistics.h"
#include "storage/database/fields.h"
#include "storage/database/handle.h"
#include "storage/database/registry.h"

namespace zum {
namespace {

constexpr MessageLevel kLevel = MessageLevel::kDebug;

bool IsWanted(const GlobalState* gsv) { return MessageLevelIsOn(gsv, kLevel); }

}  // namespace

void QDB_report_stats(GlobalState* gsv, const QdbHandle* db) {
  if (!IsWanted(gsv)) return;
  const QdbSchema& schema = *db->schema;
  MSG_report(gsv, kLevel, msg::kDatabaseStatistics, db->name, db->path, db->flags.bits(), schema.table_count,
             schema.fields.size(), schema.varwidth_count);
}

void QdbReportRegistered(GlobalState* gsv) {
  if (!IsWanted(gsv) || gsv->databases == nullptr) return;
  MSG_report(gsv, kLevel, msg::kRegisteredDatabases);
  // Walks the registry from the newest registration on.
  for (const QdbRegistration* entry = gsv->databases->newest; entry != nullptr; entry = entry->next) {
    QDB_report_stats(gsv, entry->handle);
  }
}

void QdbReportDetails(GlobalState* gsv, QdbHandle* db, std::int32_t number, const char* value_field,
                      const char* count_field) {
  if (!IsWanted(gsv)) return;
  const QdbHandle* owner = db->schema->owner;
  MSG_report(gsv, kLevel, msg::kDatabaseHeading, number, owner != nullptr ? owner->path.c_str() : "");
  QDB_report_stats(gsv, db);
  // A field that cannot be read as an integer only drops this line from the output.
  if (std::int32_t value = 0; value_field != nullptr && QDBN_get_int(gsv, db, value_field, 0, &value) == kOk) {
    MSG_report(gsv, kLevel, msg::kDatabaseFieldValue, value_field, value);
  }
  // A null name takes the same way as a failed count and prints nothing, while a count of 0 is
  // printed.
  if (const std::int32_t count = count_field != nullptr ? QDBN_count(gsv, db, count_field) : kFailed; count >= 0) {
    MSG_report(gsv, kLevel, msg::kDatabaseFieldCount, count_field, count);
  }
}

}  // namespace zum
