// Automatic fields and one-per-database fields. Every record has the same value.
#include "core/strings/strings.h"
#include "storage/database/field_driver.h"
#include "storage/database/field_index.h"
#include "storage/database/fields.h"
#include "storage/database/special_drivers.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

// One value stands for all records, so no record is scanned and no work buffer is needed. The
// status of QINDEX_select goes back unchanged.
StatusCode SelectAllOrNone(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo first, RecNo end,
                           TopicOp op, const QdbValue& operand, std::uint8_t* bits, std::span<std::uint8_t> /*work*/) {
  return QINDEX_select(gsv, db, entry, first, end, op, operand, bits, nullptr);
}

// The size counts the closing NUL, so the value "docs" has size 5.
StatusCode AutomaticSize(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo /*record*/,
                         std::int32_t* length) {
  *length = static_cast<std::int32_t>(QDRV_aut_value(gsv, db, entry).size()) + 1;
  return kOk;
}

StatusCode AutomaticRead(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo /*record*/, void* buffer,
                         std::int32_t length) {
  // With a length of 0 nothing is written, not even a NUL.
  if (length > 0) STR_copy(gsv, static_cast<char*>(buffer), QDRV_aut_value(gsv, db, entry), length);
  return kOk;
}

/// `kQdbValueField`, unless the schema was loaded without its field table.
FieldId ValueField(const QdbHandle* db) {
  return db->schema->flags.has(QdbSchemaFlag::kFieldTable) ? kQdbValueField : kNoField;
}

// The value lies in the field table, in the record whose number is this field's own id. The record
// that the caller asks for plays no part.
StatusCode WormSize(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo /*record*/,
                    std::int32_t* length) {
  *length = QDBF_size(gsv, db, ValueField(db), entry.field->id);
  // A negative size is a status and becomes a plain failure.
  return *length < 0 ? kFailed : kOk;
}

StatusCode WormRead(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo /*record*/, void* buffer,
                    std::int32_t length) {
  return QDBF_read(gsv, db, ValueField(db), entry.field->id, buffer, length);
}

// Replaces the value for the whole database, whichever record the caller names.
StatusCode WormWrite(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo /*record*/, const void* data,
                     std::int32_t length) {
  return QDBF_write(gsv, db, ValueField(db), entry.field->id, data, length);
}

}  // namespace

// Has no write entry, because the value is derived from paths and stored nowhere.
const QdbFieldDriver kAutomaticFieldDriver = {.size = AutomaticSize, .read = AutomaticRead, .select = SelectAllOrNone};

const QdbFieldDriver kWormFieldDriver = {
    .size = WormSize, .read = WormRead, .write = WormWrite, .select = SelectAllOrNone};

// For the full paths, the view borrows from the path of a handle, so it must not outlive that
// handle.
std::string_view QDRV_aut_value(GlobalState* /*gsv*/, const QdbHandle* db, const QdbFieldEntry& entry) {
  // The owner is the handle that indexed the schema, which need not be `db`. The DB kinds
  // therefore use the path of `db` and the MIRN kinds that of the owner. Without an owner the
  // latter are empty.
  const QdbHandle* owner = db->schema->owner;
  const std::string_view descriptor = owner != nullptr ? owner->path.view() : "";
  switch (entry.field->auto_kind) {
    case QdbAutoKind::DBNAME:
      return IO_basename(db->path);
    case QdbAutoKind::DBPATH:
      return db->path;
    case QdbAutoKind::DBROOT:
      return IO_stem(db->path);
    case QdbAutoKind::MIRNNAME:
      return IO_basename(descriptor);
    case QdbAutoKind::MIRNPATH:
      return descriptor;
    case QdbAutoKind::MIRNROOT:
      return IO_stem(descriptor);
  }
  return "";
}

}  // namespace zum
