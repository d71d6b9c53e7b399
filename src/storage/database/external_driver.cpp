// External fields: a "QDBFIELD" driver keeps the values, each under a key that is made from its record.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/base/bytes.h"
#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/drivers/driver.h"
#include "core/language/expand.h"
#include "core/runtime/message.h"
#include "core/streams/memory_stream.h"
#include "core/strings/strings.h"
#include "core/tasks/gate.h"
#include "core/values/operator_names.h"
#include "messages/database.h"
#include "messages/database_fields.h"
#include "storage/database/field_driver.h"
#include "storage/database/fields.h"
#include "storage/database/record_search.h"
#include "storage/database/selection.h"
#include "storage/database/special_drivers.h"
#include "storage/database/value_text.h"
#include "storage/dates/date_format.h"

namespace zum {
namespace {

constexpr char kDateFormat[] = "${yyyy}${mm}${dd}${hh24}${mi}${ss}";
constexpr std::int32_t kMaxStreamBytes = 0x7FF0;
/// Only a key that needs the value of its own field nests this deep.
constexpr int kMaxKeyDepth = 8;

using NumberText = std::array<char, 64>;

/// Calls an entry of the field's driver with the key of `record` and `args`.
template <typename Entry, typename... Args>
StatusCode CallDriver(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, QdbExternalEntry which,
                      Args... args) {
  const DriverHandle* driver = entry.field->external.driver;
  const auto routine = driver->entries[ToNumber(which)].as<Entry>();
  if (routine == nullptr) return ReportFailure(gsv, msg::kFieldOperationNotOffered);
  QdbExternalKey key;
  ZUM_TRY(QDRV_ext_key(gsv, db, entry, record, &key));
  return XcbCall(gsv, routine, driver->AppData, key.data(), args...) == 0 ? kOk : kFailed;
}

/// No date is the empty text.
StatusCode FormatNumber(GlobalState* gsv, QdbValueType type, const QdbValue& value, NumberText* out) {
  *out = {};
  const std::uint32_t number = value.unsigned_number();
  switch (type) {
    case QdbValueType::kFloat:
      return QFLOAT_format(gsv, value.real, out->data(), out->size());
    case QdbValueType::kDate:
      return number == kNoDate ? kOk : DT_format(gsv, kDateFormat, number, out->data(), out->size());
    case QdbValueType::kXdate:
      return number == kNoDate ? kOk : DT_xformat(gsv, kDateFormat, number, out->data(), out->size());
    default:
      STR_snprintf(gsv, out->data(), out->size(), type == QdbValueType::kSigned ? "%ld" : "%lu", number);
      return kOk;
  }
}

StatusCode Size(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, std::int32_t* length) {
  ZUM_TRY(CallDriver<QdbExternalSize>(gsv, db, entry, record, QdbExternalEntry::kSize, length));
  return *length < 0 ? kFailed : kOk;
}

StatusCode Read(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, void* buffer,
                std::int32_t length) {
  const auto read = [&](void* into, std::int32_t room) {
    return CallDriver<QdbExternalRead>(gsv, db, entry, record, QdbExternalEntry::kRead, into, room);
  };
  const QdbValueType type = entry.field->type.value_type;
  if (type == QdbValueType::kText) return read(buffer, length);

  NumberText text{};
  ZUM_TRY(read(text.data(), text.size()));
  text.back() = '\0';
  QdbValue value;
  if (text[0] != '\0') ZUM_TRY(QdbParseValue(gsv, type, text.data(), &value));
  std::array<std::uint8_t, kQdbFloatBytes> bytes = value.real.bytes;
  if (type != QdbValueType::kFloat) StoreU32(bytes.data(), value.unsigned_number());
  std::copy_n(bytes.data(), std::min(length, entry.field->size), static_cast<std::uint8_t*>(buffer));
  return kOk;
}

StatusCode Write(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, const void* data,
                 std::int32_t length) {
  const QdbValueType type = entry.field->type.value_type;
  NumberText text;
  if (type != QdbValueType::kText) {
    ZUM_TRY(FormatNumber(gsv, type, QdbStoredValue(type, data, length), &text));
    data = text.data();
    length = 0;
  }
  return CallDriver<QdbExternalWrite>(gsv, db, entry, record, QdbExternalEntry::kWrite, data, length);
}

StatusCode OpenStream(GlobalState* gsv, Dstr** out, QdbHandle* db, const QdbFieldEntry& entry, RecNo record,
                      DstrFileMode /*mode*/) {
  std::int32_t size = 0;
  ZUM_TRY(Size(gsv, db, entry, record, &size));
  if (size == 0) return DstrMemNew(gsv, "", DstrMemMode::kBorrow, out);
  // A number's text may be longer than its size, and a driver need not count the NUL.
  const std::int32_t room = std::clamp<std::int32_t>(size, sizeof(NumberText), kMaxStreamBytes - 1) + 1;
  std::string text(room, '\0');
  ZUM_TRY(QDBF_get_text(gsv, db, entry.field->id, record, text.data(), room));
  return DstrMemNew(gsv, text.c_str(), DstrMemMode::kCopy, out);
}

struct FilterContext {
  GlobalState* gsv;
  QdbHandle* db;
  RecNo first;
  RecNo end;
  std::uint8_t* bits;
};

std::int16_t SelectKeys(void* context, const char* name, const char* const* keys, std::int32_t key_count) {
  const auto& [gsv, db, first, end, bits] = *static_cast<const FilterContext*>(context);
  const ApiEntry entry(gsv);
  const FieldId field = QDBN_field_id(gsv, db, name);
  if (field < 0) return kFailed;
  for (std::int32_t i = 0; i < key_count; ++i) {
    QdbValue key;
    if (QDBF_parse_operand(gsv, db, field, Operator::kEqual, keys[i], nullptr, &key) != kOk) return kFailed;
    RecNo record = 0;
    const StatusCode found = QDB_find_value(gsv, db, field, key, nullptr, &record);
    if (found < 0) return kFailed;
    if (found == kOk && record >= first && record < end) BitSet(bits, record - first);
  }
  return kOk;
}

StatusCode Select(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo first, RecNo end, TopicOp op,
                  const QdbValue& operand, std::uint8_t* bits, std::span<std::uint8_t> /*work*/) {
  const QdbValueType type = entry.field->type.value_type;
  std::string operand_text(operand.text);
  if (NumberText number; type != QdbValueType::kText) {
    ZUM_TRY(FormatNumber(gsv, type, operand, &number));
    operand_text = number.data();
  }
  const std::string op_text = TpopToStr(gsv, op);
  FilterContext context{gsv, db, first, end, bits};
  return CallDriver<QdbExternalFilter>(gsv, db, entry, first, QdbExternalEntry::kFilter, op_text.c_str(),
                                       operand_text.c_str(), bits, end - first, first, &SelectKeys,
                                       static_cast<void*>(&context));
}

}  // namespace

const QdbFieldDriver kExternalFieldDriver = {
    .size = Size, .read = Read, .write = Write, .open_stream = OpenStream, .select = Select};

StatusCode QDRV_ext_key(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record,
                        QdbExternalKey* out) {
  const QdbField& field = *entry.field;
  if (db->key_depth == kMaxKeyDepth) return ReportFailure(gsv, msg::kQdbFieldServesItself, db->name, field.name);
  ++db->key_depth;
  const ScopeGuard leave([&] { --db->key_depth; });

  // A key with a part missing would reach the value of another record, so a field that cannot be read is a failure.
  bool failed = false;
  const auto lookup = [&](const char* name, char* value, std::size_t room) {
    *value = '\0';
    if (std::strcmp(name, "$FIELDNAME") == 0) return STR_copy(gsv, value, field.name, room);
    if (std::strcmp(name, "$RECNO") == 0) return STR_snprintf(gsv, value, room, "%ld", record);
    if (record >= 0 && !failed) {
      failed = QDBN_get_text(gsv, db, name, record, value, static_cast<std::int32_t>(room)) != kOk;
    }
    return 0;
  };
  const StatusCode expanded =
      UTL_expand(gsv, field.external.key_template, out->data(), out->size(), {.variables = {}, .lookup = lookup});
  return failed || expanded < 0 ? kFailed : kOk;
}

}  // namespace zum
