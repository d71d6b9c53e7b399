// The choice of a field's driver, and the two drivers that touch no file: the default one and that of constants.

#include "storage/database/field_driver.h"

#include <algorithm>
#include <cstring>

#include "core/base/bytes.h"
#include "core/runtime/message.h"
#include "core/streams/memory_stream.h"
#include "messages/database_fields.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

/// By `QdbStorageKind`.
constexpr std::array kDrivers = {
    &kDefaultFieldDriver,  &kConstantFieldDriver, &kFixedFieldDriver,    &kVariableFieldDriver,  &kDispatchFieldDriver,
    &kCompoundFieldDriver, &kIndirectFieldDriver, &kExternalFieldDriver, &kAutomaticFieldDriver, &kWormFieldDriver};

template <typename... Args>
StatusCode NotOffered(GlobalState* gsv, Args...) {
  return ReportFailure(gsv, msg::kFieldOperationNotOffered);
}

// Zero is a success here, so QDBF_read_alloc on such a field gives a null block and kOk.
StatusCode NoSize(GlobalState*, QdbHandle*, const QdbFieldEntry&, RecNo, std::int32_t* length) {
  *length = 0;
  return kOk;
}

StatusCode OpenTextForm(GlobalState* gsv, Dstr** out, QdbHandle* db, const QdbFieldEntry& entry, RecNo record,
                        DstrFileMode /*mode*/) {
  constexpr std::int32_t kTextFormSize = 256;
  std::array<char, kTextFormSize> text{};
  ZUM_TRY(QDBF_get_text(gsv, db, entry.field->id, record, text.data(), kTextFormSize));
  // The text lives in this call's own array, so the stream has to keep a copy; with 256 bytes it
  // holds at most 255 characters.
  return DstrMemNew(gsv, text.data(), DstrMemMode::kCopy, out);
}

StatusCode ConstantSize(GlobalState*, QdbHandle*, const QdbFieldEntry& entry, RecNo, std::int32_t* length) {
  *length = entry.field->size;
  return kOk;
}

StatusCode ReadConstant(GlobalState*, QdbHandle*, const QdbFieldEntry& entry, RecNo, void* buffer,
                        std::int32_t length) {
  // A four-byte read of a two-byte constant fills two bytes and leaves the other two as they were.
  std::copy_n(static_cast<const char*>(entry.field->constant), std::min(length, entry.field->size),
              static_cast<char*>(buffer));
  return kOk;
}

StatusCode SelectConstant(GlobalState* gsv, QdbHandle*, const QdbFieldEntry& entry, RecNo first, RecNo end, TopicOp op,
                          const QdbValue& operand, std::uint8_t* bits, std::span<std::uint8_t> /*work*/) {
  const QdbValueType type = entry.field->type.value_type;
  // All records share the one value, so one comparison settles the whole range; without a match
  // the bits stay as they were.
  if (QDBF_compare(gsv, type, op, QdbStoredValue(type, entry.field->constant, entry.field->size), operand)) {
    QdbSelectAll(bits, end - first);
  }
  return kOk;
}

}  // namespace

// Every slot is filled, because QdbSlot falls back on this driver without a null check.
constinit const QdbFieldDriver kDefaultFieldDriver = {
    .size = NoSize,
    .read = NotOffered,
    .write = NotOffered,
    .read_range = NotOffered,
    .write_range = NotOffered,
    .open_stream = OpenTextForm,
    .write_stream = NotOffered,
    .read_huge = NotOffered,
    .write_huge = NotOffered,
    .select = NotOffered,
};

// The slots left null fall to the default driver: a write is reported as not offered, and a stream
// is opened on the text form.
constinit const QdbFieldDriver kConstantFieldDriver = {
    .size = ConstantSize,
    .read = ReadConstant,
    .select = SelectConstant,
};

const QdbFieldDriver& QdbDriverOf(QdbStorageKind kind) {
  return ToNumber(kind) < kDrivers.size() ? *kDrivers[ToNumber(kind)] : kDefaultFieldDriver;
}

void QdbSelectAll(std::uint8_t* bits, std::int32_t count) {
  // Ten records set sixteen bits, so the bits past the last record mean nothing. The test keeps a
  // negative count from becoming a huge size.
  if (count > 0) std::memset(bits, 0xFF, BitArrayBytes(count));
}

}  // namespace zum
