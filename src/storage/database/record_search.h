// Finding the record that holds a value, and keeping order columns.
//
// An order column holds record numbers in the order of another field's values, and -1 in the free entries at its end.
// A record whose field "_SECURITY" is negative has been deleted, and is never found.
#pragma once

#include <cstdint>

#include "storage/database/types.h"

namespace zum {

/// Negative, zero or positive as `key` sorts before, with or after `stored`. Both texts are followed by a NUL.
using QdbCompareFn = int (*)(GlobalState* gsv, const QdbValue& key, const QdbValue& stored);

struct QdbField;

/// The order of the field's own values, and of its index.
QdbCompareFn QDB_compare_fn(GlobalState* gsv, const QdbField& field);

enum class QdbSearch : bool { kScan, kBisect };

inline constexpr StatusCode kQdbNotFound = 1;
/// As the count of a search: every used entry.
inline constexpr std::int32_t kQdbAllEntries = -1;
/// The position, and the record, before the first.
inline constexpr std::int32_t kQdbNoEntry = -1;

/// Searches `count` entries of `order` from `start` on; with `kNoField` the entries are the records themselves. A null
/// `compare` is the field's own, which sees a text key as the field would store it. With `kQdbNotFound`, the outputs
/// name the last entry that sorts before the key, or after a scan the last of all. Either may be null.
[[nodiscard]] StatusCode QDB_find_record(GlobalState* gsv, QdbHandle* db, FieldId order, FieldId field,
                                         std::int32_t start, std::int32_t count, QdbCompareFn compare,
                                         const QdbValue& key, QdbSearch method, std::int32_t* position, RecNo* record);

enum class QdbDeleted : bool { kPassOver, kFind };

/// Bisects the field's index when that is current, and scans its records otherwise.
[[nodiscard]] StatusCode QDB_find_value(GlobalState* gsv, QdbHandle* db, FieldId field, const QdbValue& key,
                                        std::int32_t* position, RecNo* record,
                                        QdbDeleted deleted = QdbDeleted::kPassOver);

enum class QdbOrderAction { kRemove = 0, kInsert = 1, kChange = 2 };

/// Keeps `order` sorted by `field` when `record` goes, or gets the value `key`.
[[nodiscard]] StatusCode QDB_idx_update(GlobalState* gsv, QdbHandle* db, FieldId order, FieldId field, RecNo record,
                                        QdbCompareFn compare, const QdbValue& key, QdbOrderAction action);

enum class QdbOrderQuery { kPositionOfValue = 0, kPositionOfRecord = 1, kRecordWithValue = 2, kRecordAtPosition = 3 };

/// A record or a position is given as the argument's `number`. May answer `kQdbNotFound`, as `QDB_find_record` does.
[[nodiscard]] StatusCode QDB_idx_lookup(GlobalState* gsv, QdbHandle* db, FieldId order, FieldId field,
                                        QdbCompareFn compare, QdbOrderQuery query, const QdbValue& argument,
                                        std::int32_t* out);

}  // namespace zum
