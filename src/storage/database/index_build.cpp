// Building a field's index and bounds from its values.
#include <algorithm>

#include "core/containers/sort.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "messages/database.h"
#include "storage/database/column_values.h"
#include "storage/database/field_index.h"
#include "storage/database/field_state.h"
#include "storage/database/fields.h"
#include "storage/database/record_search.h"

namespace zum {
namespace {

// The limit is applied in ReadOtherKeys. Fixed-width fields are read without it, their width being
// known from the schema.
constexpr std::int32_t kMaxKeyBytes = 256;
constexpr std::int32_t kBytesPerRead = 1 << 20;
// Positive on purpose: QINDEX_build reports negative statuses as failures, so a field with an
// overlong value ends up without a usable index but does not fail the build.
constexpr StatusCode kKeyTooLong = 1;

// The record travels with its value through the sort, since afterwards the place in the array no
// longer tells it. The text points into the build's heap.
struct IndexKey {
  QdbValue value;
  RecNo record;
};

StatusCode KeepKey(GlobalState* gsv, Heap* heap, QdbValue value, RecNo record, std::span<IndexKey> keys) {
  // The text is copied because the caller reuses its buffer for the next values. An empty text
  // takes a literal instead of an allocation, which leaves null to mean that memory ran out.
  const char* text = value.text.empty() ? "" : HEAP_strdup(gsv, heap, value.text);
  if (text == nullptr) return ReportFailure(gsv, msg::kQdbOutOfMemory);
  value.text = {text, value.text.size()};
  keys[record] = {value, record};
  return kOk;
}

StatusCode ReadFixedKeys(GlobalState* gsv, QdbHandle* db, const QdbField& field, Heap* heap, std::span<IndexKey> keys) {
  const auto count = static_cast<RecNo>(keys.size());
  // About 1 MiB is read at a time: 65536 records at a width of 16, but 1000 if the field has no
  // more. A value wider than that still gets a batch of 1. The count must be at least 1, which
  // QINDEX_build sees to.
  const std::int32_t batch = std::clamp(kBytesPerRead / field.size, 1, count);
  const auto bytes = MakeHeapArray<char>(gsv, heap, static_cast<std::size_t>(batch) * field.size);
  if (!bytes) return ReportFailure(gsv, msg::kQdbOutOfMemory);
  for (RecNo record = 0; record < count;) {
    const RecNo end = record + std::min(batch, count - record);
    ZUM_TRY(QDBF_read_range(gsv, db, field.id, record, end, bytes.get(), (end - record) * field.size));
    // The inner loop moves `record` up to `end`, which is where the outer loop takes up the next
    // batch.
    for (const char* value = bytes.get(); record < end; value += field.size) {
      ZUM_TRY(KeepKey(gsv, heap, QdbStoredValue(field.type.value_type, value, field.size), record++, keys));
    }
  }
  return kOk;
}

StatusCode ReadOtherKeys(GlobalState* gsv, QdbHandle* db, const QdbField& field, Heap* heap, std::span<IndexKey> keys) {
  QdbHeldValue value;
  for (RecNo record = 0; record < std::ssize(keys); ++record) {
    const std::int32_t size = QDBF_size(gsv, db, field.id, record);
    // The size is asked for first, so an overlong value is turned down before it is read. 256
    // bytes still pass; 257 do not.
    if (size < 0) return kFailed;
    if (size > kMaxKeyBytes) {
      MSG_report(gsv, MessageLevel::kWarning, msg::kQdbIndexKeyTooLong, field.name, size, kMaxKeyBytes);
      return kKeyTooLong;
    }
    ZUM_TRY(value.read(gsv, db, field.id, record));
    ZUM_TRY(KeepKey(gsv, heap, value.get(), record, keys));
  }
  return kOk;
}

StatusCode WriteBounds(GlobalState* gsv, QdbHandle* db, const QindexInfo& ids, const QdbValue& least,
                       const QdbValue& greatest) {
  // Either bound may be absent, and its column is then left out.
  if (ids.min_id != kNoField) ZUM_TRY(QdbWriteValue(gsv, db, ids.min_id, 0, least));
  return ids.max_id != kNoField ? QdbWriteValue(gsv, db, ids.max_id, 0, greatest) : kOk;
}

StatusCode SortAndWrite(GlobalState* gsv, QdbHandle* db, const QdbField& field, std::int32_t count,
                        const QindexInfo& ids) {
  // Stale from here on, so that nobody trusts a half-written index. The new one has no marks.
  ZUM_TRY(QDBF_state_set(gsv, db, field.id, QdbStateBit::kStale));
  // The keys and their copied texts all live in this heap and go with it on whichever path the
  // function returns.
  const ScopedHeap heap(gsv, "IDX_HEAP");
  IndexKey* block = heap ? HeapNewArray<IndexKey>(gsv, heap.get(), count) : nullptr;
  if (block == nullptr) return ReportFailure(gsv, msg::kQdbOutOfMemory);
  const std::span keys(block, count);
  // Fixed-width values can be fetched in batches with one range read; the others have their own
  // sizes and are read one by one.
  const auto read_keys = field.type.kind == QdbStorageKind::kFixed ? ReadFixedKeys : ReadOtherKeys;
  ZUM_TRY(read_keys(gsv, db, field, heap.get(), keys));

  const QdbCompareFn compare = QDB_compare_fn(gsv, field);
  SORT_records(keys, [&](const IndexKey& a, const IndexKey& b) { return compare(gsv, a.value, b.value); });
  // The index column maps a position in the order to a record. Values b, a, c in records 0, 1, 2
  // are written as 1, 0, 2.
  for (std::int32_t position = 0; position < count; ++position) {
    ZUM_TRY(QDBF_set_int(gsv, db, ids.index_id, position, keys[position].record));
  }
  // The ends of the sorted keys are the bounds, so no further scan is needed. There is at least
  // one key, because QINDEX_build handles an empty field itself.
  ZUM_TRY(WriteBounds(gsv, db, ids, keys.front().value, keys.back().value));
  // Clearing the stale bit is the last step. A return before this point leaves it set, and
  // QINDEX_info then offers neither index nor bounds.
  return QDBF_state_clear(gsv, db, field.id, QdbStateBit::kStale | QdbStateBit::kRunMarks);
}

// Finds the bounds in one pass without sorting, holding three values at a time whatever the number
// of records.
StatusCode ScanBounds(GlobalState* gsv, QdbHandle* db, const QdbField& field, const QindexInfo& ids) {
  const std::int32_t count = QDBF_count(gsv, db, field.id);
  if (count < 0) return kFailed;
  const QdbCompareFn compare = QDB_compare_fn(gsv, field);
  QdbHeldValue value;
  QdbHeldValue least;
  QdbHeldValue greatest;
  for (RecNo record = 0; record < count; ++record) {
    ZUM_TRY(value.read(gsv, db, field.id, record));
    // Record 0 sets both bounds unconditionally, as there is nothing yet to compare with.
    if (record == 0 || compare(gsv, value.get(), least.get()) < 0) least.assign(value.get());
    if (record == 0 || compare(gsv, value.get(), greatest.get()) > 0) greatest.assign(value.get());
  }
  // Without records there are no bounds to write, but the field still stops being stale.
  if (count > 0) ZUM_TRY(WriteBounds(gsv, db, ids, least.get(), greatest.get()));
  return QDBF_state_clear(gsv, db, field.id, QdbStateBit::kStale);
}

}  // namespace

StatusCode QINDEX_minmax_scan(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, FieldId min_id,
                              FieldId max_id) {
  const StatusCode status = ScanBounds(gsv, db, *entry.field, {.min_id = min_id, .max_id = max_id});
  return status == kOk ? kOk : ReportFailure(gsv, msg::kQdbBoundsScanFailed);
}

StatusCode QINDEX_build(GlobalState* gsv, QdbHandle* db, FieldId field, FieldId index_id, FieldId min_id,
                        FieldId max_id) {
  const std::int32_t count = QDBF_count(gsv, db, field);
  if (count < 0) return ReportFailure(gsv, msg::kQdbIndexBuildFailed);
  // An empty field has nothing to sort or to bound, so dropping the stale mark is all it takes.
  if (count == 0) return QDBF_state_clear(gsv, db, field, QdbStateBit::kStale);
  const QdbFieldEntry& entry = db->schema->fields[field];
  // A field with bounds but no index needs just the scan.
  if (index_id == kNoField) return QINDEX_minmax_scan(gsv, db, entry, min_id, max_id);

  const StatusCode status = SortAndWrite(gsv, db, *entry.field, count, {index_id, min_id, max_id});
  return status < 0 ? ReportFailure(gsv, msg::kQdbIndexBuildFailed) : kOk;
}

StatusCode QINDEX_rebuild_stale(GlobalState* gsv, QdbHandle* db) {
  bool failed = false;
  for (const QdbFieldEntry& entry : db->schema->fields) {
    const QdbField& field = *entry.field;
    // Fields that keep neither an index nor bounds have nothing to rebuild.
    if (!field.flags.has(kQdbOrderFlags)) continue;
    QdbFieldState state;
    if (QDBF_state_get(gsv, db, field.id, &state) != kOk) {
      failed = true;
    } else if (state.has(QdbStateBit::kStale)) {
      // The build runs even after an earlier failure, so one bad field does not keep the rest from
      // being rebuilt. A field given up for an overlong value counts as success here but stays
      // stale, and the next call tries it again.
      failed |= QINDEX_build(gsv, db, field.id, field.index_id, field.min_id, field.max_id) != kOk;
    }
  }
  return failed ? kFailed : kOk;
}

}  // namespace zum
