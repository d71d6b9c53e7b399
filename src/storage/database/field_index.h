// The index of a field, a column of record numbers in the order of its values, and its bounds, the least and the
// greatest value that it may hold. Writes keep both current, unless the field is stale; then neither is used.
#pragma once

#include <cstdint>

#include "core/base/function_ref.h"
#include "core/values/operator.h"
#include "storage/database/types.h"

namespace zum {

struct QdbFieldEntry;

/// The bit of an index entry that may flip from one run of equal values to the next. It is no part of the record.
inline constexpr std::int32_t kQdbRunMark = 0x800000;

/// The record of an entry. A signed column of three bytes spreads the mark over the bits above it.
constexpr RecNo QdbEntryRecord(std::int32_t entry) {
  return entry < 0 ? entry & (kQdbRunMark - 1) : entry & ~kQdbRunMark;
}

/// What may be relied on. A field that may not be is `kNoField`.
struct QindexInfo {
  FieldId index_id = kNoField;
  FieldId min_id = kNoField;
  FieldId max_id = kNoField;
  bool marks_valid = false;
};

[[nodiscard]] StatusCode QINDEX_info(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, QindexInfo* out);

// Building.

/// Fills those of the three derived fields that are not `kNoField`, and makes the field current. A variable-width value
/// too long for an index earns a warning and leaves the field stale, which is no failure.
[[nodiscard]] StatusCode QINDEX_build(GlobalState* gsv, QdbHandle* db, FieldId field, FieldId index_id, FieldId min_id,
                                      FieldId max_id);
/// Builds the bounds alone.
[[nodiscard]] StatusCode QINDEX_minmax_scan(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, FieldId min_id,
                                            FieldId max_id);
/// Builds every stale field, also after one has failed.
[[nodiscard]] StatusCode QINDEX_rebuild_stale(GlobalState* gsv, QdbHandle* db);

// Upkeep. The first two come before the value is written, the third after.

/// Widens the bounds to take in the value.
[[nodiscard]] StatusCode QINDEX_minmax_update(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record,
                                              const void* data, std::int32_t length, FieldId min_id, FieldId max_id);
/// Where the record stands in the index, and before which entry its new value belongs.
[[nodiscard]] StatusCode QINDEX_positions(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record,
                                          const void* data, std::int32_t length, std::int32_t* old_position,
                                          std::int32_t* new_position);
/// A failure makes the field stale.
[[nodiscard]] StatusCode QINDEX_move_entry(GlobalState* gsv, QdbHandle* db, FieldId field, FieldId index_id,
                                           RecNo record, std::int32_t old_position, std::int32_t new_position,
                                           bool marks_valid);

/// To be called before a write to the column `entry` appends records: the other fields of its table are blank in them,
/// which their bounds have to take in.
[[nodiscard]] StatusCode QdbBoundBlankRecord(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry);

// Asking.

/// Visits the marked run that holds `position`: from there downwards, then upwards from the next entry. Any answer but
/// `kOk` ends the walk and is returned.
[[nodiscard]] StatusCode QINDEX_each_equal(GlobalState* gsv, QdbHandle* db, FieldId index_id, std::int32_t position,
                                           FunctionRef<StatusCode(std::int32_t position, RecNo record)> visit);

/// How a stored value may stand to an operand.
enum class QdbRelation : std::uint16_t { kLess = 0x001, kEqual = 0x010, kGreater = 0x100 };
ZUM_FLAG_SET(QdbRelations, QdbRelation)

/// The relations that satisfy `op`; none for an operator that is not a matter of order.
QdbRelations QINDEX_relation_mask(GlobalState* gsv, TopicOp op);

/// The answer when only the values themselves can tell.
inline constexpr StatusCode kQdbUndecided = 1;

/// Judges by the bounds that the two fields hold in `record`; `entry` gives their type and case rule. With `kOk`, `all`
/// tells whether every value between them satisfies the comparison, or none. May answer `kQdbUndecided`.
[[nodiscard]] StatusCode QINDEX_minmax_test(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, FieldId min_id,
                                            FieldId max_id, RecNo record, TopicOp op, const QdbValue& operand,
                                            bool* all);

/// Answers a comparison from the field's one value, its bounds or its index, or gives `kQdbUndecided`. With `bits` it
/// sets those of the records in [first, end) that match. Without, `all` tells whether every record matches, or none.
[[nodiscard]] StatusCode QINDEX_select(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo first,
                                       RecNo end, TopicOp op, const QdbValue& operand, std::uint8_t* bits, bool* all);

}  // namespace zum
