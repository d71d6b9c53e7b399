/*
 * Moves typed values between record fields and memory, and searches columns of record numbers. The
 * value type of a field picks the route: integer, float or text. QdbOrderPosition scans an order
 * column in blocks through QdbEachInteger and stops at the first match. QdbIndexEdge bisects an
 * index instead, reading an entry through QdbOrderEntry and then the value of the record it names
 * through QdbHeldValue::read.
 */
#include "storage/database/column_values.h"

#include <algorithm>
#include <array>

#include "storage/database/field_index.h"
#include "storage/database/fields.h"
#include "storage/database/record_search.h"

namespace zum {
namespace {

/// Most texts are shorter, and are read without asking for their size.
constexpr std::int32_t kUsualTextBytes = 256;
constexpr std::int32_t kIntegersPerRead = 512;

}  // namespace

// Copying `value` leaves its text pointing at the caller's bytes, so the text is redirected to
// `bytes_` last.
void QdbHeldValue::assign(const QdbValue& value) {
  bytes_.assign(value.text);
  value_ = value;
  value_.text = bytes_;
}

void QdbHeldValue::assign_as_stored(const QdbField& field, QdbValue value) {
  // With a size of 4, "Berlin" becomes "Berl"; a shorter text is not padded. Constants keep their
  // full length whatever the size says.
  if (field.type.kind != QdbStorageKind::kConstant && field.size > 0) value.text = value.text.substr(0, field.size);
  assign(value);
}

StatusCode QdbHeldValue::read(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  if (entry == nullptr) return kFailed;
  const QdbValueType type = entry->field->type.value_type;
  // Clears what an earlier read left, so that a number does not stand beside an old text.
  value_ = QdbValue("");
  if (QdbIsInteger(type)) return QDBF_get_int(gsv, db, field, record, &value_.number);
  if (type == QdbValueType::kFloat) return QDBF_read(gsv, db, field, record, value_.real.bytes.data(), kQdbFloatBytes);
  return read_text(gsv, db, *entry->field, record);
}

StatusCode QdbHeldValue::read_text(GlobalState* gsv, QdbHandle* db, const QdbField& field, RecNo record) {
  const auto read_up_to = [&](std::int32_t length) {
    bytes_.assign(length, '\0');
    ZUM_TRY(QDBF_read(gsv, db, field.id, record, bytes_.data(), length));
    // Going through `c_str()` ends the text at its first NUL, so padding in the buffer does not
    // count towards its length.
    value_.text = bytes_.c_str();
    return kOk;
  };
  if (field.size > 0) return read_up_to(field.size);

  // Some kinds cut a text one byte short of the buffer, to end it with a NUL.
  ZUM_TRY(read_up_to(kUsualTextBytes));
  // A text of up to 254 bytes is surely whole. One of 255 may have been cut, so the size is asked
  // for: 255 confirms what was read, while 300 leads to a second read of 300 bytes.
  if (std::ssize(value_.text) < kUsualTextBytes - 1) return kOk;
  const std::int32_t size = QDBF_size(gsv, db, field.id, record);
  if (size < 0) return kFailed;
  return size < kUsualTextBytes ? kOk : read_up_to(size);
}

StatusCode QdbWriteValue(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, const QdbValue& value) {
  const QdbValueType type = QDBF_type(gsv, db, field).value_type;
  if (QdbIsInteger(type)) return QDBF_set_int(gsv, db, field, record, value.number);
  if (type == QdbValueType::kFloat) return QDBF_write(gsv, db, field, record, value.real.bytes.data(), kQdbFloatBytes);
  return QDBF_write_string(gsv, db, field, record, value.text.data());
}

StatusCode QdbOrderEntry(GlobalState* gsv, QdbHandle* db, FieldId order, std::int32_t position, RecNo* out) {
  ZUM_TRY(QDBF_get_int(gsv, db, order, position, out));
  *out = QdbEntryRecord(*out);
  return kOk;
}

StatusCode QdbEachInteger(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo first, RecNo end,
                          FunctionRef<StatusCode(RecNo, std::int32_t)> visit) {
  const QdbType type = QDBF_type(gsv, db, field);
  // Only integers of a fixed width can be fetched as a block; other fields go through QDBF_get_int
  // record by record.
  if (type.kind != QdbStorageKind::kFixed || !QdbIsInteger(type.value_type)) {
    for (RecNo record = first; record < end; ++record) {
      std::int32_t value = 0;
      ZUM_TRY(QDBF_get_int(gsv, db, field, record, &value));
      ZUM_TRY(visit(record, value));
    }
    return kOk;
  }

  const std::int32_t width = QDBF_width(gsv, db, field);
  std::array<std::uint8_t, std::size_t{kIntegersPerRead} * kQdbIntBytes> bytes;
  for (RecNo record = first; record < end;) {
    // 1200 records are read as 512, 512 and 176.
    const std::int32_t count = std::min(end - record, kIntegersPerRead);
    ZUM_TRY(QDBF_read_range(gsv, db, field, record, record + count, bytes.data(), count * width));
    for (std::int32_t offset = 0; offset < count * width; offset += width) {
      // Advancing `record` here also drives the outer loop, which finds it at the start of the
      // next batch.
      ZUM_TRY(visit(record++, QDB_int_load(&bytes[offset], width, type.value_type != QdbValueType::kSigned)));
    }
  }
  return kOk;
}

StatusCode QdbOrderPosition(GlobalState* gsv, QdbHandle* db, FieldId order, std::int32_t count, RecNo record,
                            std::int32_t* out) {
  *out = kQdbNoEntry;
  const StatusCode status = QdbEachInteger(gsv, db, order, 0, count, [&](std::int32_t position, std::int32_t entry) {
    if (QdbEntryRecord(entry) != record) return kOk;
    *out = position;
    return kEnd;
  });
  // A match stops the scan with `kEnd`, so `out` is tested before the status. With no match, `kOk`
  // means that the scan ran to its end, and another status that it broke off.
  if (*out != kQdbNoEntry) return kOk;
  return status == kOk ? kQdbNotFound : kFailed;
}

// Entries below `low` lie before the edge, and those from `high` on lie at or after it. For stored
// values 3, 5, 5, 8 and the key 5, the lower edge is 1 and the upper 3; for the key 6 both are 3.
// This holds only while the index is sorted by the same comparison.
StatusCode QdbIndexEdge(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, const QdbHeldValue& key,
                        QdbRunEdge edge, std::int32_t* out) {
  const QdbCompareFn compare = QDB_compare_fn(gsv, *entry.field);
  QdbHeldValue stored;
  std::int32_t low = 0;
  std::int32_t high = db->state_of(*entry.table).count;
  while (low < high) {
    const std::int32_t middle = low + (high - low) / 2;
    RecNo record = 0;
    ZUM_TRY(QdbOrderEntry(gsv, db, entry.field->index_id, middle, &record));
    ZUM_TRY(stored.read(gsv, db, entry.field->id, record));
    const int order = compare(gsv, key.get(), stored.get());
    if (order > 0 || (order == 0 && edge == QdbRunEdge::kUpper)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  *out = low;
  return kOk;
}

}  // namespace zum
