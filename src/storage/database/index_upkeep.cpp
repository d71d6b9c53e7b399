// Keeping a field's index and bounds current while its values are written.
#include "core/runtime/message.h"
#include "messages/database.h"
#include "storage/database/column_values.h"
#include "storage/database/field_index.h"
#include "storage/database/field_state.h"
#include "storage/database/fields.h"
#include "storage/database/record_search.h"

namespace zum {
namespace {

/// A table that fixes its number of records starts with a blank index column, which names record 0 throughout.
StatusCode IndexIsWhole(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, bool* out) {
  // Entries keep the record number and the run mark in one integer. Up to kQdbRunMark records, the
  // highest number is still below the mark bit.
  const std::int32_t count = db->state_of(*entry.table).count;
  *out = count <= kQdbRunMark;
  // Tables without a fixed number of records are taken at their word. With fewer than two records,
  // a blank column that names record 0 is already the right order.
  if (entry.table->num_records == 0 || count < 2) return kOk;
  RecNo first = 0;
  RecNo second = 0;
  ZUM_TRY(QdbOrderEntry(gsv, db, entry.field->index_id, 0, &first));
  ZUM_TRY(QdbOrderEntry(gsv, db, entry.field->index_id, 1, &second));
  // A real index names each record once, so two equal entries at the front give the blank column
  // away without reading further.
  if (first == second) *out = false;
  return kOk;
}

StatusCode WidenBounds(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, const QdbValue& value,
                       FieldId min_id, FieldId max_id) {
  const std::int32_t size = QDBF_size(gsv, db, min_id, 0);
  if (size < 0) return kFailed;
  if (size == 0) {
    // Records that are older than the bounds are blank. The minimum comes last: it tells that there are bounds.
    const QdbValue first = db->state_of(*entry.table).count > 0 ? QdbValue("") : value;
    // If the second of these writes fails, the minimum is still empty and the next call sets up
    // both bounds again.
    ZUM_TRY(QdbWriteValue(gsv, db, max_id, 0, first));
    ZUM_TRY(QdbWriteValue(gsv, db, min_id, 0, first));
  }

  const QdbCompareFn compare = QDB_compare_fn(gsv, *entry.field);
  QdbHeldValue bound;
  ZUM_TRY(bound.read(gsv, db, max_id, 0));
  // A value above the maximum cannot also be below the minimum, so one write is enough. With
  // bounds 3 and 9, a 12 changes just the maximum, and a 5 changes nothing.
  if (compare(gsv, value, bound.get()) > 0) return QdbWriteValue(gsv, db, max_id, 0, value);
  ZUM_TRY(bound.read(gsv, db, min_id, 0));
  return compare(gsv, value, bound.get()) < 0 ? QdbWriteValue(gsv, db, min_id, 0, value) : kOk;
}

StatusCode BoundBlankValue(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry) {
  QindexInfo info;
  ZUM_TRY(QINDEX_info(gsv, db, entry, &info));
  // There is nothing to widen when the field has no bounds or is already stale; in the second case
  // a rebuild will find them anew.
  if (info.min_id == kNoField) return kOk;
  // With deferred indexes a single state bit replaces the widening, and QINDEX_rebuild_stale later
  // picks the field up.
  if (db->flags.has(QdbOpenFlag::kDeferIndexes)) return QDBF_state_set(gsv, db, entry.field->id, QdbStateBit::kStale);
  return WidenBounds(gsv, db, entry, "", info.min_id, info.max_id);
}

StatusCode MoveEntry(GlobalState* gsv, QdbHandle* db, FieldId index_id, RecNo record, std::int32_t from,
                     std::int32_t before) {
  // Both positions count the entries as they stand before the move, and `before` is the entry that
  // the record should precede. Moving from 1 to before 4 shifts entries 2 and 3 down and puts the
  // record at 3, because its old place has closed up.
  if (before > from) {
    ZUM_TRY(QDBF_move(gsv, db, index_id, from + 1, from, before - 1 - from));
    return QDBF_set_int(gsv, db, index_id, before - 1, record);
  }
  // Towards the front, the entries from `before` up to the old place shift up by one. From 4 to
  // before 1, entries 1 to 3 become 2 to 4. A new record comes through here too, with the end of
  // the index as its old place.
  ZUM_TRY(QDBF_move(gsv, db, index_id, before, before + 1, from - before));
  return QDBF_set_int(gsv, db, index_id, before, record);
}

}  // namespace

StatusCode QINDEX_info(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, QindexInfo* out) {
  *out = {};
  const QdbField& field = *entry.field;
  if (!field.flags.has(kQdbOrderFlags)) return kOk;
  QdbFieldState state;
  ZUM_TRY(QDBF_state_get(gsv, db, field.id, &state));
  // A stale field succeeds with no ids set, so callers behave as if it had neither index nor
  // bounds.
  if (state.has(QdbStateBit::kStale)) return kOk;

  bool whole = false;
  // An index that is not whole is withheld on its own; the bounds below are still offered.
  if (field.flags.has(QdbFieldFlag::kIndexed)) ZUM_TRY(IndexIsWhole(gsv, db, entry, &whole));
  if (whole) {
    out->index_id = field.index_id;
    out->marks_valid = state.has(QdbStateBit::kRunMarks);
  }
  if (field.flags.has(QdbFieldFlag::kMinMax)) {
    out->min_id = field.min_id;
    out->max_id = field.max_id;
  }
  return kOk;
}

StatusCode QINDEX_minmax_update(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo /*record*/,
                                const void* data, std::int32_t length, FieldId min_id, FieldId max_id) {
  QdbHeldValue value;
  value.assign_as_stored(*entry.field, QdbStoredValue(entry.field->type.value_type, data, length));
  const StatusCode status = WidenBounds(gsv, db, entry, value.get(), min_id, max_id);
  return status == kOk ? kOk : ReportFailure(gsv, msg::kQdbBoundsUpdateFailed);
}

StatusCode QdbBoundBlankRecord(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry) {
  const FieldId written = entry.field->id;
  for (const QdbField* field = entry.table->fields; field != nullptr; field = field->next) {
    if (!field->flags.has(QdbFieldFlag::kMinMax)) continue;
    // These fields are receiving a real value, directly or through their offset or size column.
    // Counting a blank for them would stretch their bounds to a value that the record does not
    // hold.
    if (written == field->id || written == field->offset_id || written == field->size_id) continue;
    if (BoundBlankValue(gsv, db, db->schema->fields[field->id]) != kOk) {
      return ReportFailure(gsv, msg::kQdbBoundsUpdateFailed);
    }
  }
  return kOk;
}

StatusCode QINDEX_positions(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, const void* data,
                            std::int32_t length, std::int32_t* old_position, std::int32_t* new_position) {
  QdbHeldValue key;
  key.assign_as_stored(*entry.field, QdbStoredValue(entry.field->type.value_type, data, length));
  // A record equal to the count is new and has no entry yet. Its old position is then the count
  // itself, just past the last entry, which lets QINDEX_move_entry treat an insertion as a move
  // from the end.
  const std::int32_t count = db->state_of(*entry.table).count;
  *old_position = record;
  // An equal value goes last in its run, which moves the fewest entries when it is appended.
  if (QdbIndexEdge(gsv, db, entry, key, QdbRunEdge::kUpper, new_position) != kOk ||
      (record != count && QdbOrderPosition(gsv, db, entry.field->index_id, count, record, old_position) != kOk)) {
    return ReportFailure(gsv, msg::kQdbIndexPositionsFailed);
  }
  return kOk;
}

StatusCode QINDEX_move_entry(GlobalState* gsv, QdbHandle* db, FieldId field, FieldId index_id, RecNo record,
                             std::int32_t old_position, std::int32_t new_position, bool marks_valid) {
  // A moved entry is written without a run mark and lands among others, so the marks no longer
  // separate the runs and their state bit is cleared. If they were not valid before, that write is
  // saved.
  if (MoveEntry(gsv, db, index_id, record, old_position, new_position) == kOk &&
      (!marks_valid || QDBF_state_clear(gsv, db, field, QdbStateBit::kRunMarks) == kOk)) {
    return kOk;
  }
  // A move that stopped halfway may have left an entry doubled or lost. The stale bit takes the
  // index out of use until it is rebuilt; its own result is dropped because the failure is
  // reported either way.
  static_cast<void>(QDBF_state_set(gsv, db, field, QdbStateBit::kStale));
  return ReportFailure(gsv, msg::kQdbIndexMoveFailed);
}

}  // namespace zum
