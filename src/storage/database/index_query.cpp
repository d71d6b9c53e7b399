// Answering comparisons from a field's bounds and index.

#include "core/base/bytes.h"
#include "storage/database/column_values.h"
#include "storage/database/field_driver.h"
#include "storage/database/field_index.h"
#include "storage/database/fields.h"
#include "storage/database/record_search.h"

namespace zum {
namespace {

using enum QdbRelation;

// The full set from which a negated operator takes its complement: not less is equal or greater.
constexpr QdbRelations kAnyRelation = kLess | kEqual | kGreater;

bool IsText(const QdbField& field) { return field.type.value_type == QdbValueType::kText; }

/// The relations that satisfy `op`, when the field's own order can tell them; else none.
QdbRelations RelationsInFieldOrder(GlobalState* gsv, const QdbField& field, TopicOp op) {
  if (IsText(field)) {
    const bool exact = op.has(Modifier::kCase);
    // The operator and the field must agree on whether case counts. If they differ, values that
    // the field's order puts together may get different answers, so the order cannot decide.
    if (exact != field.flags.has(QdbFieldFlag::kCaseSensitive)) return {};
    // The operators let case decide within the shorter text, the field's order only between texts of equal letters.
    if (exact && op.code != Operator::kEqual) return {};
  }
  return QINDEX_relation_mask(gsv, op);
}

/// A date at midnight is equal to every moment of its day.
QdbRelation Relate(GlobalState* gsv, const QdbField& field, const QdbValue& stored, const QdbHeldValue& operand) {
  const QdbValueType type = field.type.value_type;
  // Equality is asked of the operator's own comparison first, because the field's order would call
  // a later moment of the same day greater.
  if (QdbIsInteger(type) && QDBF_compare(gsv, type, Operator::kEqual, stored, operand.get())) return kEqual;
  // The operand is the left side, so the sign is turned round for the result, which describes the
  // stored value. With 7 stored and an operand of 10 the order is positive and the stored value is
  // kLess.
  const int order = QDB_compare_fn(gsv, field)(gsv, operand.get(), stored);
  if (order == 0) return kEqual;
  return order > 0 ? kLess : kGreater;
}

bool StandsForWholeDay(GlobalState* gsv, const QdbField& field, const QdbValue& operand) {
  const QdbValueType type = field.type.value_type;
  // An operand that equals its own successor must cover more than one number. For a plain integer
  // 5 the test is whether 6 equals 5, which fails; a date at midnight passes.
  return QdbIsInteger(type) && QDBF_compare(gsv, type, Operator::kEqual, operand.unsigned_number() + 1, operand);
}

/// Whether bounds that are the same mean that every record gives the same answer to `op`.
bool IsOneValue(const QdbField& field, TopicOp op, const QdbValue& least, const QdbValue& greatest) {
  // In a field that ignores case, the bounds may both be "abc" while a record between them holds
  // "ABC". An operator that respects case can tell those apart, so equal bounds prove nothing for
  // it.
  if (IsText(field) && op.has(Modifier::kCase) && !field.flags.has(QdbFieldFlag::kCaseSensitive)) return false;
  return least.text == greatest.text && least.number == greatest.number && least.real == greatest.real;
}

/// Decides by the one value of the field, or by its bounds.
StatusCode JudgeAll(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, const QindexInfo& info, TopicOp op,
                    const QdbValue& operand, bool* all) {
  const QdbField& field = *entry.field;
  // Record 0 speaks for the whole field here, so the answer is exact and the bounds are not
  // needed.
  if (QdbHoldsOneValue(field)) {
    QdbHeldValue value;
    ZUM_TRY(value.read(gsv, db, field.id, 0));
    *all = QDBF_compare(gsv, field.type.value_type, op, value.get(), operand);
    return kOk;
  }
  if (info.min_id == kNoField) return kQdbUndecided;
  const std::int32_t size = QDBF_size(gsv, db, info.min_id, 0);
  // An empty minimum means that no bounds have been written yet; WidenBounds writes it last for
  // that reason. A negative size is a failed read, not a missing bound.
  if (size <= 0) return size == 0 ? kQdbUndecided : kFailed;
  return QINDEX_minmax_test(gsv, db, entry, info.min_id, info.max_id, 0, op, operand, all);
}

StatusCode SelectByIndex(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo first, RecNo end,
                         QdbRelations wanted, const QdbValue& operand, std::uint8_t* bits) {
  const QdbHeldValue key(operand);
  std::int32_t run_start = 0;
  std::int32_t run_end = 0;
  // The two edges cut the index into less, equal and greater. For values 2, 5, 5, 9 and an operand
  // of 5 they are 1 and 3, so greater-or-equal takes positions 1 to 3.
  ZUM_TRY(QdbIndexEdge(gsv, db, entry, key, QdbRunEdge::kLower, &run_start));
  ZUM_TRY(QdbIndexEdge(gsv, db, entry, key, QdbRunEdge::kUpper, &run_end));

  const auto take = [&](QdbRelation relation, std::int32_t from, std::int32_t to) {
    // A part whose relation is not wanted is skipped without reading its index entries.
    if (!wanted.has(relation)) return kOk;
    return QdbEachInteger(gsv, db, entry.field->index_id, from, to, [&](std::int32_t, std::int32_t marked) {
      // An entry may carry the run mark beside its record number, so it has to be stripped before
      // the number is used. The index spans the whole table, hence the test against the requested
      // range.
      const RecNo record = QdbEntryRecord(marked);
      if (record >= first && record < end) BitSet(bits, record - first);
      return kOk;
    });
  };
  ZUM_TRY(take(kLess, 0, run_start));
  ZUM_TRY(take(kEqual, run_start, run_end));
  return take(kGreater, run_end, db->state_of(*entry.table).count);
}

}  // namespace

QdbRelations QINDEX_relation_mask(GlobalState* /*gsv*/, TopicOp op) {
  const auto with_not = [&](QdbRelations plain) {
    return op.has(Modifier::kNot) ? kAnyRelation.without(plain) : plain;
  };
  switch (op.code) {
    case Operator::kEqual:
      return with_not(kEqual);
    case Operator::kGreater:
      return with_not(kGreater);
    case Operator::kLess:
      return with_not(kLess);
    case Operator::kGreaterOrEqual:
      return with_not(kEqual | kGreater);
    case Operator::kLessOrEqual:
      return with_not(kLess | kEqual);
    // Other operators have no place in an order. They give the empty set even when negated, and
    // callers take that as undecided.
    default:
      return {};
  }
}

// Visits the records whose value equals the one at `position`, without comparing values. The
// entries of a run share one state of the mark bit and the next run has the other. This needs
// valid run marks: on an index without them, the walk would not stop at the end of a run.
StatusCode QINDEX_each_equal(GlobalState* gsv, QdbHandle* db, FieldId index_id, std::int32_t position,
                             FunctionRef<StatusCode(std::int32_t, RecNo)> visit) {
  std::int32_t origin = 0;
  ZUM_TRY(QDBF_get_int(gsv, db, index_id, position, &origin));
  const std::int32_t count = QDBF_count(gsv, db, index_id);
  const auto walk = [&](std::int32_t at, std::int32_t step) {
    for (; at >= 0 && at < count; at += step) {
      std::int32_t entry = 0;
      ZUM_TRY(QDBF_get_int(gsv, db, index_id, at, &entry));
      // The exclusive or leaves the mark bit set when the two entries differ in it. With marks 0,
      // 1, 1, 0 and a start at position 2, positions 2 and 1 are visited and the walk stops at 0.
      if (((entry ^ origin) & kQdbRunMark) != 0) break;
      ZUM_TRY(visit(at, QdbEntryRecord(entry)));
    }
    return kOk;
  };
  ZUM_TRY(walk(position, -1));
  // The backward walk has already visited `position`, so this one starts one further on and no
  // entry is visited twice.
  return walk(position + 1, 1);
}

StatusCode QINDEX_minmax_test(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, FieldId min_id,
                              FieldId max_id, RecNo record, TopicOp op, const QdbValue& operand, bool* all) {
  const QdbField& field = *entry.field;
  QdbHeldValue least;
  QdbHeldValue greatest;
  ZUM_TRY(least.read(gsv, db, min_id, record));
  ZUM_TRY(greatest.read(gsv, db, max_id, record));
  if (IsOneValue(field, op, least.get(), greatest.get())) {
    *all = QDBF_compare(gsv, field.type.value_type, op, least.get(), operand);
    return kOk;
  }

  const QdbRelations wanted = RelationsInFieldOrder(gsv, field, op);
  if (wanted.empty()) return kQdbUndecided;
  const QdbHeldValue key(operand);
  // The relations of both bounds to the operand limit what the records between them can be.
  QdbRelations possible = Relate(gsv, field, least.get(), key) | Relate(gsv, field, greatest.get(), key);
  // With one bound below the operand and the other above, a record in between may equal it.
  if (possible.has_all(kLess | kGreater)) possible.set(kEqual);
  // Undecided when some of the possible relations satisfy the operator and others do not. With
  // bounds 3 and 9, "greater than 2" is true for all and "greater than 20" for none, but "greater
  // than 5" has to look at the records.
  if (wanted.has(possible) && !wanted.has_all(possible)) return kQdbUndecided;
  *all = wanted.has(possible);
  return kOk;
}

StatusCode QINDEX_select(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo first, RecNo end,
                         TopicOp op, const QdbValue& operand, std::uint8_t* bits, bool* all) {
  QindexInfo info;
  ZUM_TRY(QINDEX_info(gsv, db, entry, &info));
  // The verdict goes to a local first, so the caller's `all` stays untouched unless the question
  // is decided for all records.
  bool every = false;
  const StatusCode judged = JudgeAll(gsv, db, entry, info, op, operand, &every);
  if (judged == kOk) {
    if (all != nullptr) *all = every;
    // When no record matches, the bits are left as they are, since selecting works by setting
    // bits.
    if (bits != nullptr && every) QdbSelectAll(bits, end - first);
  }
  // A decision or a failure ends here. So does an undecided question if the caller wants no bits
  // or there is no usable index.
  if (judged != kQdbUndecided || bits == nullptr || info.index_id == kNoField) return judged;

  const QdbRelations wanted = RelationsInFieldOrder(gsv, *entry.field, op);
  // The index puts the moments of a day at separate places, so its equal run would miss all but
  // midnight. Such an operand is left undecided for the caller to settle.
  if (wanted.empty() || StandsForWholeDay(gsv, *entry.field, operand)) return kQdbUndecided;
  return SelectByIndex(gsv, db, entry, first, end, wanted, operand, bits);
}

}  // namespace zum
