/*
 * Compares the records of a range with an operand and delivers the matches as a bitmap. An operand
 * given as text is first parsed into a value of the field's type, then the index is asked, and
 * only when it cannot decide does the field driver's select function scan the records. QDBF_select
 * does this in pieces with a pause after each and can combine the result with bits that are
 * already there. QDBF_select_raw takes a parsed value and scans in one go, while QDBF_may_match
 * stops after asking the index.
 */
#include "storage/database/selection.h"

#include <algorithm>

#include "core/base/bytes.h"
#include "core/base/global_state.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "core/tasks/task.h"
#include "core/values/operator_names.h"
#include "messages/database.h"
#include "messages/database_fields.h"
#include "storage/database/field_driver.h"
#include "storage/database/fields.h"
#include "storage/database/value_text.h"

namespace zum {
namespace {

/// A multiple of 8, so that every piece starts at a byte of the bitmap.
constexpr std::int32_t kRecordsPerTurn = 128;

// The entry stays null until the field is found, and ReportComparison relies on that.
struct Comparison {
  const QdbFieldEntry* entry = nullptr;
  TopicOp op;
  QdbValue operand;
};

StatusCode SelectInTurns(GlobalState* gsv, QdbHandle* db, const Comparison& test, RecNo first, RecNo end,
                         std::uint8_t* bits, std::span<std::uint8_t> work) {
  const StatusCode answered = QINDEX_select(gsv, db, *test.entry, first, end, test.op, test.operand, bits, nullptr);
  if (answered != kQdbUndecided) return answered;
  auto* select = QdbSlot(*test.entry, &QdbFieldDriver::select);
  for (RecNo from = first; from < end;) {
    // Records 0 to 300 are scanned as 0 to 128, 128 to 256 and 256 to 300, with their bits
    // starting at bytes 0, 16 and 32.
    const RecNo to = from + std::min(end - from, kRecordsPerTurn);
    ZUM_TRY(select(gsv, db, *test.entry, from, to, test.op, test.operand, bits + BitArrayBytes(from - first), work));
    // A status other than success ends the scan here, with the bits of the finished pieces already
    // set.
    ZUM_TRY(TASK_wait(gsv, TaskWaitKind::kYield));
    from = to;
  }
  return kOk;
}

StatusCode SelectAndCombine(GlobalState* gsv, QdbHandle* db, const Comparison& test, RecNo first, RecNo end,
                            std::uint8_t* bits, std::span<std::uint8_t> work, BitOp combination) {
  const QdbField& field = *test.entry->field;
  // At least one byte is required, even for a field of size 0.
  if (std::ssize(work) < std::max(field.size, 1)) {
    return ReportFailure(gsv, msg::kQdbWorkBufferTooSmall, field.size, work.size());
  }
  const std::int32_t records = QDBF_count(gsv, db, field.id);
  if (records <= 0 || first < 0) return kFailed;
  // Any negative end, such as kQdbLastRecord, means the end of the table, and a larger one is cut
  // to it.
  end = end < 0 ? records : std::min(end, records);
  // An empty range succeeds and leaves `bits` untouched, even for a plain copy.
  if (end <= first) return kOk;

  const std::size_t bytes = BitArrayBytes(end - first);
  if (combination == BitOp::kCopy) {
    // Selection adds matches to what is there, so old bits would otherwise show up as matches.
    std::fill_n(bits, bytes, 0);
    return SelectInTurns(gsv, db, test, first, end, bits, work);
  }
  // The other combinations need the old bits, so the matches are gathered apart. A scan that fails
  // leaves `bits` unchanged.
  const auto matches = MakeHeapArray<std::uint8_t>(gsv, gsv->root_heap, bytes);
  if (!matches) return ReportFailure(gsv, msg::kQdbOutOfMemory);
  ZUM_TRY(SelectInTurns(gsv, db, test, first, end, matches.get(), work));
  return BIT_combine(gsv, bits, matches.get(), end - first, combination);
}

StatusCode ReportComparison(GlobalState* gsv, Message<'s', 's', 's', 's'> message, const QdbHandle* db,
                            const Comparison& test, const char* operand) {
  return ReportFailure(gsv, message, db->name, test.entry != nullptr ? test.entry->field->name : "?",
                       TpopToStr(gsv, test.op), operand != nullptr ? operand : "");
}

}  // namespace

StatusCode QDBF_parse_operand(GlobalState* gsv, QdbHandle* db, FieldId field, TopicOp op, const char* text,
                              const QdbFieldEntry** entry, QdbValue* out) {
  const QdbFieldEntry* found = QDB_field_entry(gsv, db, field);
  // Set before the operator and the operand are checked, so that a caller can name the field in
  // its report when one of them is refused.
  if (entry != nullptr) *entry = found;
  if (found == nullptr) return kFailed;
  if (!TpopIsFieldOp(op)) return ReportFailure(gsv, msg::kQdbNotAFieldOperator, TpopToStr(gsv, op));

  if (text == nullptr) text = "";
  const QdbValueType type = found->field->type.value_type;
  if (QdbParseValue(gsv, type, text, out) == kOk) return kOk;
  return ReportFailure(gsv, type == QdbValueType::kFloat ? msg::kFieldBadFloatOperand : msg::kFieldBadDateOperand,
                       text);
}

StatusCode QDBF_select(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo first, RecNo end, TopicOp op,
                       const char* operand, std::uint8_t* bits, std::span<std::uint8_t> work, BitOp combination) {
  Comparison test{.op = op, .operand = {}};
  if (QDBF_parse_operand(gsv, db, field, op, operand, &test.entry, &test.operand) != kOk ||
      SelectAndCombine(gsv, db, test, first, end, bits, work, combination) != kOk) {
    return ReportComparison(gsv, msg::kQdbSelectFailed, db, test, operand);
  }
  return kOk;
}

// Unlike QDBF_select, it neither clears `bits` nor cuts the range: a negative end, or one beyond
// the table, fails. It adds no report of its own and does not pause.
StatusCode QDBF_select_raw(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo first, RecNo end, TopicOp op,
                           const QdbValue& operand, std::uint8_t* bits, std::span<std::uint8_t> work) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  if (entry == nullptr || first < 0 || end < first || end > QDBF_count(gsv, db, field)) return kFailed;
  if (std::ssize(work) < std::max(entry->field->size, 1)) return kFailed;
  StatusCode status = QINDEX_select(gsv, db, *entry, first, end, op, operand, bits, nullptr);
  if (status == kQdbUndecided) {
    status = QdbSlot(*entry, &QdbFieldDriver::select)(gsv, db, *entry, first, end, op, operand, bits, work);
  }
  return status == kOk ? kOk : kFailed;
}

StatusCode QDBF_may_match(GlobalState* gsv, QdbHandle* db, FieldId field, TopicOp op, const char* operand, bool* all) {
  Comparison test{.op = op, .operand = {}};
  StatusCode status = QDBF_parse_operand(gsv, db, field, op, operand, &test.entry, &test.operand);
  // The empty range and the null bitmap leave `all` as the only answer asked for.
  if (status == kOk) status = QINDEX_select(gsv, db, *test.entry, 0, 0, op, test.operand, nullptr, all);
  // Only negative statuses are failures here, so kQdbUndecided passes to the caller without a
  // report.
  return status < 0 ? ReportComparison(gsv, msg::kQdbMayMatchFailed, db, test, operand) : status;
}

}  // namespace zum
