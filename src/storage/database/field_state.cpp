/*
 * Keeps a few state bits for each field as an integer in the database itself, in the field
 * kQdbStateField, where a field's id serves as the record number. Setting and clearing both read
 * the bits first and write the whole integer back only if something has to change, so repeated
 * calls cost no further write.
 */
#include "storage/database/field_state.h"

#include "storage/database/fields.h"
#include "storage/database/handle.h"

namespace zum {
namespace {

bool HasFieldTable(const QdbHandle* db) {
  return db->schema->flags.has(QdbSchemaFlag::kFieldTable) && !db->flags.has(QdbOpenFlag::kDescriptorOnly);
}

}  // namespace

StatusCode QDBF_state_get(GlobalState* gsv, QdbHandle* db, FieldId field, QdbFieldState* out) {
  *out = QdbStateBit::kStale | QdbStateBit::kOutOfOrder;
  if (!HasFieldTable(db)) return kOk;
  std::int32_t bits = 0;
  // If this fails, `out` keeps the cautious answer from above, stale and out of order.
  ZUM_TRY(QDBF_get_int(gsv, db, kQdbStateField, field, &bits));
  *out = QdbFieldState::from_bits(static_cast<std::uint8_t>(bits));
  return kOk;
}

StatusCode QDBF_state_set(GlobalState* gsv, QdbHandle* db, FieldId field, QdbFieldState bits) {
  if (!HasFieldTable(db)) return kOk;
  QdbFieldState state;
  ZUM_TRY(QDBF_state_get(gsv, db, field, &state));
  return state.has(bits) ? kOk : QDBF_set_int(gsv, db, kQdbStateField, field, (state | bits).bits());
}

StatusCode QDBF_state_clear(GlobalState* gsv, QdbHandle* db, FieldId field, QdbFieldState bits) {
  if (!HasFieldTable(db)) return kOk;
  QdbFieldState state;
  ZUM_TRY(QDBF_state_get(gsv, db, field, &state));
  return state.has(bits) ? QDBF_set_int(gsv, db, kQdbStateField, field, state.without(bits).bits()) : kOk;
}

}  // namespace zum
