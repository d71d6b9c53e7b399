// Indirect fields: the target field holds each distinct value once, and the column _RN names its record. The target's
// record 0 is the empty value.
#include <algorithm>
#include <vector>

#include "core/base/bytes.h"
#include "core/runtime/message.h"
#include "messages/database_fields.h"
#include "storage/database/column_values.h"
#include "storage/database/field_driver.h"
#include "storage/database/fields.h"
#include "storage/database/record_search.h"
#include "storage/database/selection.h"
#include "storage/database/special_drivers.h"

namespace zum {
namespace {

// Size and Read answer for this record without going to the target, so they do so even while the
// target has no records.
constexpr RecNo kEmptyValue = 0;

StatusCode Size(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, std::int32_t* length) {
  RecNo shared = 0;
  ZUM_TRY(QDBF_get_int(gsv, db, entry.field->record_id, record, &shared));
  *length = shared == kEmptyValue ? 0 : QDBF_size(gsv, db, entry.field->target_id, shared);
  // A negative size from the target becomes a plain failure.
  return *length < 0 ? kFailed : kOk;
}

StatusCode Read(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, void* buffer,
                std::int32_t length) {
  RecNo shared = 0;
  ZUM_TRY(QDBF_get_int(gsv, db, entry.field->record_id, record, &shared));
  if (shared != kEmptyValue) return QDBF_read(gsv, db, entry.field->target_id, shared, buffer, length);
  // The whole buffer is cleared, not just its first byte, so nothing from an earlier read is left
  // in it.
  std::fill_n(static_cast<char*>(buffer), length, '\0');
  return kOk;
}

StatusCode Write(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, const void* data,
                 std::int32_t length) {
  const QdbField& field = *entry.field;
  // This reserves record 0 for the empty value. Without it, the first value written to a new
  // target would land there and read back as empty.
  ZUM_TRY(QDBF_grow_blank(gsv, db, field.target_id, kEmptyValue + 1));
  // The target's records are values, not documents: none of them is ever deleted.
  RecNo shared = 0;
  const StatusCode found = QDB_find_value(gsv, db, field.target_id, QdbStoredValue(field.type.value_type, data, length),
                                          nullptr, &shared, QdbDeleted::kFind);
  if (found < 0) return found;
  // An unknown value is appended at the target's count. Starting from a new target, writing x, y
  // and x to three records stores 1, 2 and 1 in their column.
  if (found == kQdbNotFound) {
    shared = QDBF_count(gsv, db, field.target_id);
    ZUM_TRY(QDBF_write(gsv, db, field.target_id, shared, data, length));
  }
  // The column is written last, so a failure above leaves the record naming its previous value.
  // That value stays in the target, as other records may share it.
  return QDBF_set_int(gsv, db, field.record_id, record, shared);
}

StatusCode Select(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo first, RecNo end, TopicOp op,
                  const QdbValue& operand, std::uint8_t* bits, std::span<std::uint8_t> work) {
  const QdbField& field = *entry.field;
  const std::int32_t values = QDBF_count(gsv, db, field.target_id);
  if (values <= 0) return kFailed;
  std::vector<RecNo> shared;
  ZUM_TRY(QdbEachInteger(gsv, db, field.record_id, first, end, [&](RecNo /*record*/, RecNo value) {
    // The numbers come from the file and are used as bit positions below, so one outside the
    // target is refused before it is kept.
    if (value < 0 || value >= values) return ReportFailure(gsv, msg::kFieldReadBeyondCount, value, values);
    shared.push_back(value);
    return kOk;
  }));
  // An empty range has no lowest or highest element to dereference.
  if (shared.empty()) return kOk;

  const auto [lowest, highest] = std::minmax_element(shared.begin(), shared.end());
  // One bit for each target record from the lowest to the highest in use, all starting at zero.
  // Records naming 7, 4 and 9 need 6 bits, and bit 0 stands for 4.
  std::vector<std::uint8_t> matches(BitArrayBytes(*highest + 1 - *lowest));
  // The operator runs once over this stretch of the target, so a value that many records share is
  // compared a single time.
  ZUM_TRY(QDBF_select_raw(gsv, db, field.target_id, *lowest, *highest + 1, op, operand, matches.data(), work));
  for (std::size_t i = 0; i < shared.size(); ++i) {
    // The first lookup is by shared value, the second by place in the range: bit `i` belongs to
    // record `first + i`.
    if (BitTest(matches.data(), shared[i] - *lowest)) BitSet(bits, i);
  }
  return kOk;
}

}  // namespace

const QdbFieldDriver kIndirectFieldDriver = {.size = Size, .read = Read, .write = Write, .select = Select};

StatusCode QDBF_indirect_target(GlobalState* gsv, const QdbHandle* db, FieldId field, FieldId* out) {
  // An unknown field yields kNoField along with the failure, so the output is set on both paths.
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  *out = entry != nullptr ? entry->field->target_id : kNoField;
  return entry != nullptr ? kOk : kFailed;
}

}  // namespace zum
