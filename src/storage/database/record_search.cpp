/*
 * Finds the entry whose value equals a key, by bisection or by a scan, and keeps order columns
 * sorted with the same search. `run` settles the range and picks the loop, and both loops go
 * through `probe`, which leaves the search standing on the entry it read last. A miss therefore
 * still has a place, which `Conclude` hands out and `InsertEntry` puts a record behind. Bisection
 * needs entries that are sorted by the comparison in use.
 */
#include "storage/database/record_search.h"

#include <algorithm>
#include <limits>

#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "messages/database.h"
#include "storage/database/column_values.h"
#include "storage/database/field_index.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

constexpr char kSecurityField[] = "_SECURITY";
constexpr std::int32_t kFreeEntry = -1;

// A difference would not do: unsigned 1 minus 2 wraps to a large positive number, and signed
// extremes overflow.
template <typename Number>
int CompareNumbers(Number a, Number b) {
  return a < b ? -1 : int{a > b};
}

int CompareSigned(GlobalState* /*gsv*/, const QdbValue& key, const QdbValue& stored) {
  return CompareNumbers(key.number, stored.number);
}

int CompareUnsigned(GlobalState* /*gsv*/, const QdbValue& key, const QdbValue& stored) {
  return CompareNumbers(key.unsigned_number(), stored.unsigned_number());
}

int CompareFloats(GlobalState* /*gsv*/, const QdbValue& key, const QdbValue& stored) {
  return QFLOAT_compare(key.real, stored.real);
}

template <BoundedCompareRoutine Collate>
int CompareTexts(GlobalState* gsv, const QdbValue& key, const QdbValue& stored) {
  // The bound takes in the NUL of the longer text, so that a prefix sorts first: for "ab" and
  // "abc" it is 4, and the NUL meets the 'c'. A bound of 2 would call them equal.
  return Collate(gsv, key.text.data(), stored.text.data(), std::max(key.text.size(), stored.text.size()) + 1);
}

/// One search for a key. It ends standing on the entry that it has to report.
class Search {
 public:
  Search(GlobalState* gsv, QdbHandle* db, FieldId order, const QdbField& field, QdbCompareFn compare,
         const QdbValue& key, QdbDeleted deleted)
      : gsv_(gsv), db_(db), order_(order), field_(field), compare_(compare), deleted_(deleted) {
    if (compare != nullptr) {
      key_.assign(key);
    } else {
      compare_ = QDB_compare_fn(gsv, field);
      key_.assign_as_stored(field, key);
    }
  }

  StatusCode run(std::int32_t start, std::int32_t count, QdbSearch method) {
    if (QdbHoldsOneValue(field_)) {
      count = 1;
    } else if (count < 0) {
      count = order_ == kNoField ? QDBF_count(gsv_, db_, field_.id) : QDBF_used_count(gsv_, db_, order_);
      if (count < 0) return kFailed;
      count = std::max(count - start, 0);
    }
    // Subtracting keeps the test itself from overflowing: with a start of 10, a count of
    // 2147483640 exceeds 2147483637 and is refused, so `start + count` fits below.
    if (start < 0 || count > std::numeric_limits<std::int32_t>::max() - start) return kFailed;
    // `bisect` reads an entry before it looks at its bounds, so an empty range must not reach it.
    if (count == 0) return kQdbNotFound;
    return method == QdbSearch::kBisect ? bisect(start, start + count) : scan(start, start + count);
  }

  std::int32_t position() const { return position_; }
  RecNo record() const { return record_; }

 private:
  /// Moves to an entry and compares the key with its value.
  StatusCode probe(std::int32_t position, int* order) {
    position_ = record_ = position;
    if (order_ != kNoField) ZUM_TRY(QdbOrderEntry(gsv_, db_, order_, position, &record_));
    ZUM_TRY(stored_.read(gsv_, db_, field_.id, record_));
    *order = compare_(gsv_, key_.get(), stored_.get());
    return kOk;
  }

  /// `kQdbNotFound` when the current record has been deleted.
  StatusCode accept() const {
    if (deleted_ == QdbDeleted::kFind) return kOk;
    const FieldId security = QDBN_find_field(gsv_, db_, kSecurityField);
    // Without the field no record counts as deleted. A search of that field itself accepts its
    // matches, or a negative key could never be found.
    if (security < 0 || security == field_.id) return kOk;
    // It may belong to another table, which need not have reached this record yet.
    const bool is_column = !QdbHoldsOneValue(*db_->schema->fields[security].field);
    if (is_column && record_ >= QDBF_count(gsv_, db_, security)) return kOk;
    std::int32_t value = 0;
    ZUM_TRY(QDBF_get_int(gsv_, db_, security, record_, &value));
    return value < 0 ? kQdbNotFound : kOk;
  }

  StatusCode scan(std::int32_t low, std::int32_t high) {
    for (std::int32_t entry = low; entry < high; ++entry) {
      int order = 0;
      ZUM_TRY(probe(entry, &order));
      if (order != 0) continue;
      if (const StatusCode status = accept(); status != kQdbNotFound) return status;
    }
    return kQdbNotFound;
  }

  // Within the range given, entries below `low` sort before the key and those from `high` on after
  // it. `low` moves onto the probed entry, not past it, so that a miss can end there. With 10, 20,
  // 30, 40 and the key 25, entry 2 sets `high` to 2, entry 1 sets `low` to 1, and a second look at
  // entry 1 ends the search. The key 5 gets down to entry 0 and ends before it, at -1.
  StatusCode bisect(std::int32_t low, std::int32_t high) {
    for (std::int32_t entry = low + (high - low) / 2;;) {
      int order = 0;
      ZUM_TRY(probe(entry, &order));
      if (order == 0) {
        // A deleted match sends the search to the right until at most one entry is left beyond it.
        // The scan then starts from `low`, so it also meets equal entries on the left. If none is
        // live, the miss stands on entry `high - 1`.
        if (const StatusCode status = accept(); status != kQdbNotFound) return status;
        // A live record of the same value may stand on either side of a deleted one.
        if (high - entry <= 2) return scan(low, high);
        entry += (high - entry) / 2;
      } else if (entry == low) {
        if (order < 0) position_ = record_ = kQdbNoEntry;
        return kQdbNotFound;
      } else {
        (order < 0 ? high : low) = entry;
        entry = low + (high - low) / 2;
      }
    }
  }

  GlobalState* gsv_;
  QdbHandle* db_;
  FieldId order_;
  const QdbField& field_;
  QdbCompareFn compare_;
  QdbDeleted deleted_;
  QdbHeldValue key_;
  QdbHeldValue stored_;
  std::int32_t position_ = kQdbNoEntry;
  RecNo record_ = kQdbNoEntry;
};

StatusCode Conclude(GlobalState* gsv, const Search& search, StatusCode status, std::int32_t* position, RecNo* record) {
  // `kQdbNotFound` is 1, so a miss passes unreported and still sets the outputs, while a failure
  // leaves them alone.
  if (status < 0) return ReportFailure(gsv, msg::kQdbSearchFailed);
  if (position != nullptr) *position = search.position();
  if (record != nullptr) *record = search.record();
  return status;
}

StatusCode InsertEntry(GlobalState* gsv, QdbHandle* db, FieldId order, FieldId field, std::int32_t used, RecNo record,
                       QdbCompareFn compare, const QdbValue& key) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  if (entry == nullptr) return kFailed;
  // Deleted records keep their entries, so they count for the place.
  Search search(gsv, db, order, *entry->field, compare, key, QdbDeleted::kFind);
  std::int32_t before = kQdbNoEntry;
  if (Conclude(gsv, search, search.run(0, used, QdbSearch::kBisect), &before, nullptr) < 0) return kFailed;

  // After a miss `before` is the last smaller entry, or -1 when the order is empty or the key
  // sorts first, which gives position 0. After a hit the record goes behind the equal entry that
  // was met, which need not be the last of them.
  const std::int32_t position = before + 1;
  // A full column grows by one entry first, so that the move stays within it.
  if (used == QDBF_count(gsv, db, order)) ZUM_TRY(QDBF_set_int(gsv, db, order, used, record));
  // With 3 entries used and position 1, entries 1 and 2 move to 2 and 3, and entry 1 can be
  // overwritten.
  ZUM_TRY(QDBF_move(gsv, db, order, position, position + 1, used - position));
  return QDBF_set_int(gsv, db, order, position, record);
}

StatusCode RemoveEntry(GlobalState* gsv, QdbHandle* db, FieldId order, std::int32_t used, RecNo record) {
  std::int32_t position = 0;
  if (QdbOrderPosition(gsv, db, order, used, record, &position) != kOk) {
    return ReportFailure(gsv, msg::kQdbSearchFailed);
  }
  ZUM_TRY(QDBF_move(gsv, db, order, position + 1, position, used - position - 1));
  // The move leaves the last entry twice: removing 7 from 4, 7, 2 gives 4, 2, 2. Freeing the last
  // one keeps the free entries together at the end.
  return QDBF_set_int(gsv, db, order, used - 1, kFreeEntry);
}

}  // namespace

QdbCompareFn QDB_compare_fn(GlobalState* /*gsv*/, const QdbField& field) {
  const QdbValueType type = field.type.value_type;
  if (type == QdbValueType::kSigned) return CompareSigned;
  if (type == QdbValueType::kFloat) return CompareFloats;
  // Signed numbers have returned already, so the integers left here are compared without a sign.
  if (QdbIsInteger(type)) return CompareUnsigned;
  return field.flags.has(QdbFieldFlag::kCaseSensitive) ? CompareTexts<Strncmp> : CompareTexts<Strnicmp>;
}

StatusCode QDB_find_record(GlobalState* gsv, QdbHandle* db, FieldId order, FieldId field, std::int32_t start,
                           std::int32_t count, QdbCompareFn compare, const QdbValue& key, QdbSearch method,
                           std::int32_t* position, RecNo* record) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  if (entry == nullptr) return ReportFailure(gsv, msg::kQdbSearchFailed);
  Search search(gsv, db, order, *entry->field, compare, key, QdbDeleted::kPassOver);
  return Conclude(gsv, search, search.run(start, count, method), position, record);
}

StatusCode QDB_find_value(GlobalState* gsv, QdbHandle* db, FieldId field, const QdbValue& key, std::int32_t* position,
                          RecNo* record, QdbDeleted deleted) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  QindexInfo info;
  if (entry == nullptr || QINDEX_info(gsv, db, *entry, &info) != kOk) return ReportFailure(gsv, msg::kQdbSearchFailed);
  const QdbSearch method = info.index_id != kNoField ? QdbSearch::kBisect : QdbSearch::kScan;
  Search search(gsv, db, info.index_id, *entry->field, nullptr, key, deleted);
  // The range is the field's record count for an index too, so a current index has to hold an
  // entry for each record.
  return Conclude(gsv, search, search.run(0, QDBF_count(gsv, db, field), method), position, record);
}

StatusCode QDB_idx_update(GlobalState* gsv, QdbHandle* db, FieldId order, FieldId field, RecNo record,
                          QdbCompareFn compare, const QdbValue& key, QdbOrderAction action) {
  std::int32_t used = QDBF_used_count(gsv, db, order);
  if (used < 0) return kFailed;
  // A single entry cannot be out of order.
  if (action == QdbOrderAction::kChange && used == 1) return kOk;
  // The old entry goes first, since the new value may have made its place wrong and the search
  // must not meet it. The postfix passes on the old count: with 5 entries `RemoveEntry` gets 5 and
  // `InsertEntry` 4.
  if (action != QdbOrderAction::kInsert) ZUM_TRY(RemoveEntry(gsv, db, order, used--, record));
  return action == QdbOrderAction::kRemove ? kOk : InsertEntry(gsv, db, order, field, used, record, compare, key);
}

StatusCode QDB_idx_lookup(GlobalState* gsv, QdbHandle* db, FieldId order, FieldId field, QdbCompareFn compare,
                          QdbOrderQuery query, const QdbValue& argument, std::int32_t* out) {
  // The entry is handed out as it stands, so a free one gives -1.
  if (query == QdbOrderQuery::kRecordAtPosition) return QDBF_get_int(gsv, db, order, argument.number, out);
  if (query == QdbOrderQuery::kPositionOfRecord) {
    const std::int32_t used = QDBF_used_count(gsv, db, order);
    return used < 0 ? kFailed : QdbOrderPosition(gsv, db, order, used, argument.number, out);
  }
  const bool wants_position = query == QdbOrderQuery::kPositionOfValue;
  // One search serves both queries by value; the null output is the one that was not asked for.
  return QDB_find_record(gsv, db, order, field, 0, kQdbAllEntries, compare, argument, QdbSearch::kBisect,
                         wants_position ? out : nullptr, wants_position ? nullptr : out);
}

}  // namespace zum
