// Values as bytes and integers: the way from a field's id to its driver, and the upkeep that goes with a write.

#include "storage/database/fields.h"

#include <algorithm>

#include "core/base/global_state.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "core/values/comparison.h"
#include "messages/database.h"
#include "messages/database_fields.h"
#include "storage/database/field_driver.h"
#include "storage/database/field_index.h"
#include "storage/database/field_state.h"

namespace zum {
namespace {

using Driver = QdbFieldDriver;

/// Whether the handle has the files in which the field's values lie. If not, that is reported.
bool HasStorage(GlobalState* gsv, const QdbHandle* db, const QdbField& field) {
  const QdbStorageKind kind = field.type.kind;
  if (kind == QdbStorageKind::kWorm && !db->schema->flags.has(QdbSchemaFlag::kFieldTable)) {
    ReportError(gsv, msg::kQdbWormNotPacked, field.name);
    return false;
  }
  if (!db->tables.empty() || kind == QdbStorageKind::kConstant || kind == QdbStorageKind::kAutomatic) return true;
  ReportError(gsv, msg::kFieldOperationNotOffered);
  return false;
}

/// What a failed call is reported as.
struct Call {
  MessageCode failure;
  RecNo record;  ///< Or the first of a range.
  RecNo end = 0;
};

/// Runs `operation` on the field's entry, and turns whatever goes wrong into the call's report and `kFailed`.
template <typename Operation>
StatusCode Perform(GlobalState* gsv, QdbHandle* db, FieldId field, const Call& call, Operation operation) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  // The order matters: HasStorage and the operation both need the entry. Whatever code the
  // operation gives, callers see only kOk or kFailed, and the general report comes after any that
  // the operation made itself.
  if (entry != nullptr && HasStorage(gsv, db, *entry->field) && operation(*entry) == kOk) return kOk;
  QDBF_report(gsv, call.failure, db, entry, field, call.record, call.end);
  return kFailed;
}

template <typename Operation>
StatusCode PerformOnRange(GlobalState* gsv, QdbHandle* db, FieldId field, const Call& call, Operation operation) {
  // Records 5 to 5 pass as an empty range and reach the driver, while 0 to 0 is refused, since the
  // end must be above zero.
  if (call.record >= 0 && call.end > 0 && call.record <= call.end) return Perform(gsv, db, field, call, operation);
  QDBF_report(gsv, msg::kFieldBadRange, db, QDB_field_entry(gsv, db, field), field, call.record, call.end);
  return kFailed;
}

/// For a write that passes the field's index and bounds by.
StatusCode MarkStale(GlobalState* gsv, QdbHandle* db, const QdbField& field) {
  // A field without order flags has nothing that could go stale, so its writes are spared the trip
  // to the field table.
  return field.flags.has(kQdbOrderFlags) ? QDBF_state_set(gsv, db, field.id, QdbStateBit::kStale) : kOk;
}

// Writes one value and keeps the field's bounds and index in step with it. The bounds widen first,
// then the index positions are looked up, then the driver writes, and last the index entry moves.
// Data and length must be in final form, which QDBF_write and WritePadded see to for fixed fields.
StatusCode WriteWithUpkeep(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, const void* data,
                           std::int32_t length) {
  const QdbField& field = *entry.field;
  // Starts with no usable index or bounds, so a deferred write and a field without order flags
  // both end in the plain write below.
  QindexInfo usable;
  if (db->flags.has(QdbOpenFlag::kDeferIndexes)) {
    ZUM_TRY(MarkStale(gsv, db, field));
  } else if (field.flags.has(kQdbOrderFlags)) {
    ZUM_TRY(QINDEX_info(gsv, db, entry, &usable));
  }
  if (usable.min_id != kNoField) {
    // Widened ahead of the write: should the write then fail, the bounds are at worst too wide and
    // still enclose what is stored.
    ZUM_TRY(QINDEX_minmax_update(gsv, db, entry, record, data, length, usable.min_id, usable.max_id));
  }
  Driver::Write* write = QdbSlot(entry, &Driver::write);
  if (usable.index_id == kNoField) return write(gsv, db, entry, record, data, length);

  std::int32_t old_position = 0;
  std::int32_t new_position = 0;
  // The old position is looked up while the old value is still in place, because the index is
  // sorted by value.
  ZUM_TRY(QINDEX_positions(gsv, db, entry, record, data, length, &old_position, &new_position));
  const StatusCode written = write(gsv, db, entry, record, data, length);
  // A full data file has still taken the value.
  if (written != kOk && written != msg::kFieldDataFileFull) return written;
  // The value is stored by now. If the move fails, its code replaces that of the write, and
  // QINDEX_move_entry makes the field stale.
  ZUM_TRY(
      QINDEX_move_entry(gsv, db, field.id, usable.index_id, record, old_position, new_position, usable.marks_valid));
  return written;
}

// Brings a short value up to the field's width, so that bounds, index and driver all see the full
// value: three bytes for an eight-byte field become eight, the last five zero. QDBF_write calls
// this only for lengths from zero to below the width, so the copy fits.
StatusCode WritePadded(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, const void* data,
                       std::int32_t length) {
  constexpr std::size_t kUsualWidth = 64;
  const std::int32_t width = entry.field->size;
  std::array<char, kUsualWidth> narrow{};
  HeapPtr<char> wide;
  // Widths up to 64 use the array; a wider value takes a heap block that HeapPtr frees when the
  // call returns.
  if (width > std::ssize(narrow)) {
    wide = MakeHeapArray<char>(gsv, gsv->root_heap, width);
    if (!wide) return ReportFailure(gsv, msg::kQdbOutOfMemory);
  }
  char* padded = wide ? wide.get() : narrow.data();
  std::copy_n(static_cast<const char*>(data), length, padded);
  return WriteWithUpkeep(gsv, db, entry, record, padded, width);
}

/// The field, when it holds integers or dates; else null, after a report.
const QdbFieldEntry* IntegerEntry(GlobalState* gsv, const QdbHandle* db, FieldId field, RecNo record) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  if (entry == nullptr || QdbIsInteger(entry->field->type.value_type)) return entry;
  QDBF_report(gsv, msg::kFieldNotInteger, db, entry, field, record);
  return nullptr;
}

// Dates count as unsigned too, so a one-byte 0xFF loads as 255 unless the field is signed.
bool IsUnsigned(const QdbField& field) { return field.type.value_type != QdbValueType::kSigned; }

// Common to the plain and the huge read, which `read` tells apart. On success the caller owns the
// block and gives it back with QDBF_free_value. An empty value gives kOk with a null `out`, and
// any failure leaves `out` null and the length zero.
StatusCode ReadIntoNewBlock(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, decltype(QDBF_read)* read,
                            char** out, std::int32_t* length) {
  *out = nullptr;
  if (length != nullptr) *length = 0;
  const std::int32_t size = QDBF_size(gsv, db, field, record);
  if (size <= 0) return size == 0 ? kOk : kFailed;

  // Widened before the addition, so that the largest size cannot overflow. The length handed back
  // does not count the extra byte.
  auto value = MakeHeapArray<char>(gsv, gsv->root_heap, static_cast<std::size_t>(size) + 1);
  if (!value) return ReportFailure(gsv, msg::kQdbOutOfMemory);
  ZUM_TRY(read(gsv, db, field, record, value.get(), size));
  *out = value.release();
  if (length != nullptr) *length = size;
  return kOk;
}

}  // namespace

StatusCode QDBF_report(GlobalState* gsv, MessageCode code, const QdbHandle* db, const QdbFieldEntry* entry,
                       FieldId field, std::int32_t first_number, std::int32_t second_number) {
  std::array<char, sizeof("(FID: -2147483648)")> numbered{};
  STR_snprintf(gsv, numbered.data(), numbered.size(), "(FID: %d)", field);
  const char* name = entry != nullptr ? entry->field->name : numbered.data();
  return MSG_vreport(gsv, MessageLevel::kError, code, MakeFormatArgs(db->name, name, first_number, second_number));
}

std::int32_t QDBF_size(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record) {
  std::int32_t length = 0;
  // A failure returns from here as a negative number, which callers tell from a length by its
  // sign.
  ZUM_TRY(Perform(gsv, db, field, {msg::kFieldSizeFailed, record}, [&](const QdbFieldEntry& entry) {
    return QdbSlot(entry, &Driver::size)(gsv, db, entry, record, &length);
  }));
  return length;
}

StatusCode QDBF_read(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, void* buffer, std::int32_t length) {
  return Perform(gsv, db, field, {msg::kFieldReadFailed, record}, [&](const QdbFieldEntry& entry) {
    return length < 0 ? kFailed : QdbSlot(entry, &Driver::read)(gsv, db, entry, record, buffer, length);
  });
}

StatusCode QDBF_read_values(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo first,
                            std::span<const std::int32_t> lengths, std::span<char> out) {
  std::size_t room = 0;
  bool sound = true;
  for (const std::int32_t length : lengths) {
    sound = sound && length >= 0;
    room += static_cast<std::size_t>(std::max(length, 0));
  }
  // The length of -1 makes QDBF_read fail before its driver is called, which yields the read
  // report and leaves `out` alone.
  if (room > out.size()) return QDBF_read(gsv, db, field, first, out.data(), -1);
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  // The bulk read bypasses Perform, so the entry and the storage are checked here. A false answer
  // is no error; the loop below then reads each value by itself.
  if (sound && !lengths.empty() && entry != nullptr && entry->field->type.kind == QdbStorageKind::kVariable &&
      HasStorage(gsv, db, *entry->field) && QDRV_var_read_values(gsv, db, *entry, first, lengths, out)) {
    return kOk;
  }
  // A negative length fails here as it fails a read alone, after the records before it.
  char* next = out.data();
  // Lengths 3, 0 and 5 put the first record at offset 0 and the third at 3; the second is skipped
  // without a read, so it cannot fail.
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    if (lengths[i] == 0) continue;
    // A driver may copy less than it is asked for, as the one for constants does, so the rest must
    // already be zero.
    std::fill_n(next, std::max(lengths[i], 0), '\0');
    ZUM_TRY(QDBF_read(gsv, db, field, first + static_cast<RecNo>(i), next, lengths[i]));
    next += lengths[i];
  }
  return kOk;
}

StatusCode QDBF_write(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, const void* data,
                      std::int32_t length) {
  return Perform(gsv, db, field, {msg::kFieldWriteFailed, record}, [&](const QdbFieldEntry& entry) {
    if (length < 0) return kFailed;
    if (entry.field->type.kind != QdbStorageKind::kFixed) return WriteWithUpkeep(gsv, db, entry, record, data, length);
    // A fixed field takes exactly its own size: in a four-byte field, two bytes are padded to
    // four, and of six only the first four are written.
    return length < entry.field->size ? WritePadded(gsv, db, entry, record, data, length)
                                      : WriteWithUpkeep(gsv, db, entry, record, data, entry.field->size);
  });
}

StatusCode QDBF_read_range(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo first, RecNo end, void* buffer,
                           std::int32_t length) {
  return PerformOnRange(gsv, db, field, {msg::kFieldReadRangeFailed, first, end}, [&](const QdbFieldEntry& entry) {
    return length < 0 ? kFailed : QdbSlot(entry, &Driver::read_range)(gsv, db, entry, first, end, buffer, length);
  });
}

StatusCode QDBF_write_range(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo first, RecNo end, const void* data,
                            std::int32_t length) {
  return PerformOnRange(gsv, db, field, {msg::kFieldWriteRangeFailed, first, end}, [&](const QdbFieldEntry& entry) {
    // Range writes do no upkeep, so the field is marked stale first. Were it marked afterwards, a
    // write that failed half way could leave an index that still counts as current.
    if (length < 0 || MarkStale(gsv, db, *entry.field) != kOk) return kFailed;
    return QdbSlot(entry, &Driver::write_range)(gsv, db, entry, first, end, data, length);
  });
}

StatusCode QDBF_open_stream(GlobalState* gsv, Dstr** out, QdbHandle* db, FieldId field, RecNo record,
                            DstrFileMode mode) {
  *out = nullptr;
  return Perform(gsv, db, field, {msg::kFieldOpenStreamFailed, record}, [&](const QdbFieldEntry& entry) {
    return QdbSlot(entry, &Driver::open_stream)(gsv, out, db, entry, record, mode);
  });
}

StatusCode QDBF_write_stream(GlobalState* gsv, Dstr* source, QdbHandle* db, FieldId field, RecNo record) {
  return Perform(gsv, db, field, {msg::kFieldWriteStreamFailed, record}, [&](const QdbFieldEntry& entry) {
    ZUM_TRY(MarkStale(gsv, db, *entry.field));
    return QdbSlot(entry, &Driver::write_stream)(gsv, source, db, entry, record);
  });
}

StatusCode QDBF_read_huge(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, void* buffer,
                          std::int32_t length) {
  return Perform(gsv, db, field, {msg::kFieldReadHugeFailed, record}, [&](const QdbFieldEntry& entry) {
    return length < 0 ? kFailed : QdbSlot(entry, &Driver::read_huge)(gsv, db, entry, record, buffer, length);
  });
}

StatusCode QDBF_write_huge(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, const void* data,
                           std::int32_t length) {
  // Values up to kMaxPlainValue keep index and bounds in step through QDBF_write, while longer
  // ones leave an ordered field stale. A negative length also goes to QDBF_write and fails there.
  if (length <= kMaxPlainValue) return QDBF_write(gsv, db, field, record, data, length);
  return Perform(gsv, db, field, {msg::kFieldWriteHugeFailed, record}, [&](const QdbFieldEntry& entry) {
    ZUM_TRY(MarkStale(gsv, db, *entry.field));
    return QdbSlot(entry, &Driver::write_huge)(gsv, db, entry, record, data, length);
  });
}

StatusCode QDBF_read_alloc(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, char** out,
                           std::int32_t* length) {
  return ReadIntoNewBlock(gsv, db, field, record, QDBF_read, out, length);
}

StatusCode QDBF_read_alloc_huge(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, char** out,
                                std::int32_t* length) {
  return ReadIntoNewBlock(gsv, db, field, record, QDBF_read_huge, out, length);
}

void QDBF_free_value(GlobalState* gsv, const void* value) { HEAP_free_huge(gsv, gsv->root_heap, value); }

StatusCode QDBF_get_int(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, std::int32_t* out) {
  *out = 0;
  const QdbFieldEntry* entry = IntegerEntry(gsv, db, field, record);
  if (entry == nullptr) return kFailed;
  std::array<std::uint8_t, kQdbIntBytes> bytes{};
  // Asks for the full integer width, but only the field's own bytes are loaded; the zeroed array
  // covers a driver that gives fewer.
  ZUM_TRY(QDBF_read(gsv, db, field, record, bytes.data(), kQdbIntBytes));
  *out = QDB_int_load(bytes.data(), entry->field->size, IsUnsigned(*entry->field));
  return kOk;
}

StatusCode QDBF_get_ints(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo first, RecNo end,
                         std::span<std::int32_t> out) {
  const QdbFieldEntry* entry = IntegerEntry(gsv, db, field, first);
  if (entry == nullptr) return kFailed;
  if (end - first > static_cast<std::int64_t>(out.size())) return kFailed;
  const std::int32_t width = entry->field->size;
  // The block buffer has room for kQdbIntBytes per record, so a wider field would overrun it. Such
  // widths go record by record.
  if (width < 1 || width > kQdbIntBytes) {
    for (RecNo record = first; record < end; ++record)
      ZUM_TRY(QDBF_get_int(gsv, db, field, record, &out[record - first]));
    return kOk;
  }

  constexpr RecNo kPerRead = 256;
  std::array<std::uint8_t, kPerRead * kQdbIntBytes> bytes;
  const bool is_unsigned = IsUnsigned(*entry->field);
  // Six hundred records take three reads, of 256, 256 and 88. An empty range takes none and
  // succeeds, and a failed read leaves the blocks before it in `out`.
  for (RecNo start = first; start < end; start += kPerRead) {
    const RecNo stop = std::min(end, start + kPerRead);
    ZUM_TRY(QDBF_read_range(gsv, db, field, start, stop, bytes.data(), (stop - start) * width));
    // `bytes` counts from the block's start and `out` from the first record: with first 10, start
    // 266 and width 3, record 268 comes from byte 6 and goes to element 258.
    for (RecNo record = start; record < stop; ++record)
      out[record - first] = QDB_int_load(&bytes[(record - start) * width], width, is_unsigned);
  }
  return kOk;
}

StatusCode QDBF_set_int(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, std::int32_t value) {
  const QdbFieldEntry* entry = IntegerEntry(gsv, db, field, record);
  if (entry == nullptr) return kFailed;
  std::array<std::uint8_t, kQdbIntBytes> bytes{};
  if (QDB_int_store(bytes.data(), value, entry->field->size, IsUnsigned(*entry->field)) != kOk) {
    QDBF_report(gsv, msg::kFieldIntegerTooLarge, db, entry, field, record, value);
    return kFailed;
  }
  return QDBF_write(gsv, db, field, record, bytes.data(), entry->field->size);
}

// The type picks which member of the two values is read, so both must have been filled for that
// type. Dates have comparisons of their own, and a type not named here is compared as text.
bool QDBF_compare(GlobalState* gsv, QdbValueType type, TopicOp op, const QdbValue& stored, const QdbValue& operand) {
  switch (type) {
    case QdbValueType::kSigned:
      return TPOP_compare_signed(op, stored.number, operand.number);
    case QdbValueType::kUnsigned:
      return TPOP_compare_unsigned(op, stored.unsigned_number(), operand.unsigned_number());
    case QdbValueType::kDate:
      return TPOP_compare_date(gsv, op, stored.unsigned_number(), operand.unsigned_number());
    case QdbValueType::kXdate:
      return TPOP_compare_xdate(gsv, op, stored.unsigned_number(), operand.unsigned_number());
    case QdbValueType::kFloat:
      return TPOP_compare_float(op, stored.real, operand.real);
    default:
      return TPOP_compare_text(gsv, op, stored.text, operand.text);
  }
}

const char* QDBF_name(GlobalState* gsv, const QdbHandle* db, FieldId field) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  return entry != nullptr ? entry->field->name : nullptr;
}

QdbType QDBF_type(GlobalState* gsv, const QdbHandle* db, FieldId field) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  return entry != nullptr ? entry->field->type : QdbType();
}

std::int32_t QDBF_width(GlobalState* gsv, const QdbHandle* db, FieldId field) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  if (entry == nullptr) return kFailed;
  return entry->field->type.kind == QdbStorageKind::kFixed ? entry->field->size : 0;
}

std::int32_t QDBF_longest_value(GlobalState* gsv, const QdbHandle* db, FieldId field) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  if (entry == nullptr) return kFailed;
  const QdbField& described = *entry->field;
  // An indirect field answers for its target. The test against `field` stops a field that names
  // itself from recursing without end.
  if (described.type.kind == QdbStorageKind::kIndirect && described.target_id != kNoField &&
      described.target_id != field) {
    return QDBF_longest_value(gsv, db, described.target_id);
  }
  if (described.type.kind != QdbStorageKind::kVariable || described.size_id == kNoField) return INT32_MAX;
  // A value's length is kept in its record's _SZ.
  const QdbField& lengths = *db->schema->fields[described.size_id].field;
  // The length field's width sets the limit: one unsigned byte allows 255 and two signed bytes
  // allow 32767. From 31 bits on, the result is INT32_MAX, because lengths are signed 32-bit
  // numbers.
  const int bits = 8 * std::clamp(lengths.size, 1, 4) - (lengths.type.value_type == QdbValueType::kSigned ? 1 : 0);
  return bits >= 31 ? INT32_MAX : static_cast<std::int32_t>((std::int64_t{1} << bits) - 1);
}

std::int32_t QDBF_count(GlobalState* gsv, const QdbHandle* db, FieldId field) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  if (entry == nullptr) return kFailed;
  // A handle without tables has no record state to ask, so it counts as empty.
  return db->tables.empty() ? 0 : db->state_of(*entry->table).count;
}

std::int32_t QDBF_max_records(GlobalState* gsv, const QdbHandle* db, FieldId field) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  return entry != nullptr ? entry->table->max_records : kFailed;
}

bool QDBF_is_nocache(GlobalState* gsv, const QdbHandle* db, FieldId field) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  return entry != nullptr && entry->field->flags.has(QdbFieldFlag::kNoCache);
}

}  // namespace zum
