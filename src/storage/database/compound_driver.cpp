// Compound fields: streams that are assembled from other fields of the same record.
#include "core/base/global_state.h"
#include "core/runtime/message.h"
#include "messages/database.h"
#include "messages/database_fields.h"
#include "storage/database/compound_services.h"
#include "storage/database/field_driver.h"
#include "storage/database/fields.h"
#include "storage/database/special_drivers.h"

namespace zum {
namespace {

/// Only a field that is a part of itself nests this deep.
constexpr int kMaxDepth = 16;

// Declared ahead because OpenNested hands out PartStream, which calls OpenNested in turn.
StatusCode OpenNested(GlobalState* gsv, Dstr** out, QdbHandle* db, const QdbField& field, RecNo record, int depth);

// The cast is sound because OpenNested, which fills in the accessors for these routines, stores
// the database there.
QdbHandle* DatabaseOf(const CompAccessor& document) { return static_cast<QdbHandle*>(document.list); }

QdbType PartType(GlobalState* gsv, const CompAccessor& document, const char* name, bool report_missing) {
  // Both lookups take the same arguments, so the flag merely picks between them. A missing field
  // yields a default type rather than a failure.
  const FieldId field = (report_missing ? QDBN_field_id : QDBN_find_field)(gsv, DatabaseOf(document), name);
  return field < 0 ? QdbType() : QDBF_type(gsv, DatabaseOf(document), field);
}

StatusCode PartFileName(GlobalState* gsv, const CompAccessor& document, const char* name, char* buffer,
                        std::int32_t length) {
  const FieldId field = QDBN_field_id(gsv, DatabaseOf(document), name);
  return field < 0 ? kFailed : QDRV_dsp_file(gsv, DatabaseOf(document), field, document.key, buffer, length);
}

StatusCode PartText(GlobalState* gsv, const CompAccessor& document, const char* name, char* buffer, std::int32_t length,
                    QdbTextOptions options) {
  return QDBN_get_text(gsv, DatabaseOf(document), name, document.key, buffer, length, options);
}

StatusCode PartStream(GlobalState* gsv, const CompAccessor& document, const char* name, DstrFileMode mode, Dstr** out) {
  *out = nullptr;
  QdbHandle* db = DatabaseOf(document);
  const FieldId id = QDBN_field_id(gsv, db, name);
  if (id < 0) return kFailed;
  // The id was just looked up in this database and found not to be negative, so it can index the
  // schema directly.
  const QdbField& field = *db->schema->fields[id].field;
  if (field.type.kind != QdbStorageKind::kCompound) return QDBF_open_stream(gsv, out, db, id, document.key, mode);
  // OpenStream starts counting at depth zero, so a compound part is opened from here, where the
  // depth is carried on. Without that, a field that contains itself would not reach the limit.
  return OpenNested(gsv, out, db, field, document.key, document.depth + 1);
}

StatusCode OpenNested(GlobalState* gsv, Dstr** out, QdbHandle* db, const QdbField& field, RecNo record, int depth) {
  if (gsv->compound_services == nullptr) return ReportFailure(gsv, msg::kFieldOperationNotOffered);
  // A field that names itself arrives with depths 0, 1, 2 and so on; 16 is still opened and 17 is
  // refused.
  if (depth > kMaxDepth) return ReportFailure(gsv, msg::kQdbFieldServesItself, db->name, field.name);
  // The accessor ties the callbacks to one record: a part is looked up by name in this database
  // and read at `key`.
  const CompAccessor accessor = {.list = db,
                                 .key = record,
                                 .depth = depth,
                                 .field_type = PartType,
                                 .file_name = PartFileName,
                                 .text = PartText,
                                 .stream = PartStream};
  return gsv->compound_services->new_stream(gsv, out, field.elements, accessor);
}

// The mode has no effect on the compound stream itself; PartStream receives one for the parts it
// opens.
StatusCode OpenStream(GlobalState* gsv, Dstr** out, QdbHandle* db, const QdbFieldEntry& entry, RecNo record,
                      DstrFileMode /*mode*/) {
  return OpenNested(gsv, out, db, *entry.field, record, 0);
}

}  // namespace

const QdbFieldDriver kCompoundFieldDriver = {.open_stream = OpenStream};

}  // namespace zum
