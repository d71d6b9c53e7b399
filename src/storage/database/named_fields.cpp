// Fields by name.

#include "core/runtime/message.h"
#include "messages/database.h"
#include "storage/database/fields.h"
#include "storage/database/handle.h"

namespace zum {
namespace {

/// Calls a QDBF routine with the id of the field `name`.
template <typename Result, typename Handle, typename... Args>
Result ByName(Result (*routine)(GlobalState*, Handle*, FieldId, Args...), GlobalState* gsv, Handle* db,
              const char* name, std::type_identity_t<Args>... args) {
  // The lookup has already reported an unknown name, so no second message is given here. The types
  // in `Args` are deduced from the routine alone, and each argument is converted to the parameter
  // type that the routine declares.
  const FieldId field = QDBN_field_id(gsv, db, name);
  return field >= 0 ? routine(gsv, db, field, args...) : kFailed;
}

}  // namespace

// Gives no message, so it suits a caller that just wants to know whether the field exists. A null
// handle or name counts as not found. Callers test for a negative id, so the message's code has to
// stay below zero.
FieldId QDBN_find_field(GlobalState* gsv, const QdbHandle* db, const char* name) {
  const QdbField* field = db != nullptr && name != nullptr ? QdbFieldNamed(gsv, *db->schema, name) : nullptr;
  return field != nullptr ? field->id : msg::kQdbNoSuchField.code;
}

FieldId QDBN_field_id(GlobalState* gsv, const QdbHandle* db, const char* name) {
  const FieldId field = QDBN_find_field(gsv, db, name);
  // Null arguments are reported as empty strings, since the message needs text for both.
  if (field < 0) ReportError(gsv, msg::kQdbNoSuchField, db != nullptr ? db->name : "", name != nullptr ? name : "");
  return field;
}

std::int32_t QDBN_count(GlobalState* gsv, const QdbHandle* db, const char* name) {
  return ByName(QDBF_count, gsv, db, name);
}

// The name is looked up on each call. A loop over many records can get the id once from
// QDBN_field_id and call the QDBF routine with it.
std::int32_t QDBN_size(GlobalState* gsv, QdbHandle* db, const char* name, RecNo record) {
  return ByName(QDBF_size, gsv, db, name, record);
}

StatusCode QDBN_read(GlobalState* gsv, QdbHandle* db, const char* name, RecNo record, void* buffer,
                     std::int32_t length) {
  return ByName(QDBF_read, gsv, db, name, record, buffer, length);
}

StatusCode QDBN_write(GlobalState* gsv, QdbHandle* db, const char* name, RecNo record, const void* data,
                      std::int32_t length) {
  return ByName(QDBF_write, gsv, db, name, record, data, length);
}

StatusCode QDBN_read_range(GlobalState* gsv, QdbHandle* db, const char* name, RecNo first, RecNo end, void* buffer,
                           std::int32_t length) {
  return ByName(QDBF_read_range, gsv, db, name, first, end, buffer, length);
}

StatusCode QDBN_write_string(GlobalState* gsv, QdbHandle* db, const char* name, RecNo record, const char* text) {
  return ByName(QDBF_write_string, gsv, db, name, record, text);
}

// The result is zeroed before the lookup, so the caller has a defined value even when the name is
// unknown.
StatusCode QDBN_get_int(GlobalState* gsv, QdbHandle* db, const char* name, RecNo record, std::int32_t* out) {
  *out = 0;
  const FieldId field = QDBN_field_id(gsv, db, name);
  return field >= 0 ? QDBF_get_int(gsv, db, field, record, out) : kFailed;
}

StatusCode QDBN_set_int(GlobalState* gsv, QdbHandle* db, const char* name, RecNo record, std::int32_t value) {
  return ByName(QDBF_set_int, gsv, db, name, record, value);
}

StatusCode QDBN_get_text(GlobalState* gsv, QdbHandle* db, const char* name, RecNo record, char* buffer,
                         std::int32_t length, QdbTextOptions options) {
  // An unknown name still leaves a terminated, empty text. With a length of 0 there is no room for
  // the NUL, and the buffer is not touched here.
  if (length > 0) *buffer = '\0';
  return ByName(QDBF_get_text, gsv, db, name, record, buffer, length, options);
}

StatusCode QDBN_set_text(GlobalState* gsv, QdbHandle* db, const char* name, RecNo record, const char* text) {
  return ByName(QDBF_set_text, gsv, db, name, record, text);
}

}  // namespace zum
