// Dispatch fields: runs of bytes in outside files. Whoever stores a document writes the three columns that locate it.
#include <algorithm>
#include <limits>

#include "core/runtime/message.h"
#include "core/streams/memory_stream.h"
#include "core/strings/strings.h"
#include "messages/database_fields.h"
#include "storage/channels/scoped_channel.h"
#include "storage/database/field_driver.h"
#include "storage/database/fields.h"
#include "storage/database/files.h"
#include "storage/database/special_drivers.h"
#include "storage/files/finder.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

/// The file beside which names are looked for. The databases of a collection lie in a folder of the collection's
/// directory, and its names are relative to the place of that directory.
PathBuffer NameReference(const QdbHandle* db) {
  PathBuffer reference = db->path;
  if (!db->schema->flags.has(QdbSchemaFlag::kCollection)) return reference;
  for (const char* above : {"../../", "../"}) {
    const int separator = IO_last_sep(reference);
    if (separator < 0) {
      static_cast<void>(reference.assign(above));
      break;
    }
    reference.truncate(separator);
  }
  return reference;
}

const QdbFieldEntry* DispatchEntry(GlobalState* gsv, const QdbHandle* db, FieldId field) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  return entry != nullptr && entry->field->type == QdbType(QdbStorageKind::kDispatch) ? entry : nullptr;
}

StatusCode OpenFile(GlobalState* gsv, const QdbHandle* db, const QdbDispatchPlace& place, ScopedChannel* file) {
  if (QDB_open_plain(gsv, db, file->out(), place.path.c_str()) == kOk) return kOk;
  return ReportFailure(gsv, msg::kDispatchFileNotOpened);
}

StatusCode Size(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, std::int32_t* length) {
  if (QDBF_get_int(gsv, db, entry.field->size_id, record, length) == kOk && *length >= 0) return kOk;
  return ReportFailure(gsv, msg::kDispatchSizeUnreadable);
}

StatusCode Read(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, void* buffer,
                std::int32_t length) {
  QdbDispatchPlace place;
  ZUM_TRY(QDRV_dsp_locate(gsv, db, entry, record, &place));
  std::int32_t count = 0;
  if (!place.path.empty() && place.length != 0 && length > 0) {
    ScopedChannel file(gsv);
    ZUM_TRY(OpenFile(gsv, db, place, &file));
    const auto wanted = static_cast<std::int32_t>(std::min<std::uint32_t>(place.length, length));
    count = QCT_read(gsv, file.get(), place.position, wanted, buffer);
    if (count < 0) return kFailed;
  }
  if (count < length) static_cast<char*>(buffer)[count] = '\0';
  return kOk;
}

StatusCode OpenStream(GlobalState* gsv, Dstr** out, QdbHandle* db, const QdbFieldEntry& entry, RecNo record,
                      DstrFileMode mode) {
  QdbDispatchPlace place;
  ZUM_TRY(QDRV_dsp_locate(gsv, db, entry, record, &place));
  if (place.path.empty() || place.length == 0) return DstrMemNew(gsv, "", DstrMemMode::kBorrow, out);
  ScopedChannel file(gsv);
  ZUM_TRY(OpenFile(gsv, db, place, &file));
  ZUM_TRY(DstrFileNew(gsv, file.get(), mode, place.position, place.length, DstrFileFlag::kOwnsHandle, out));
  static_cast<void>(file.release());
  return kOk;
}

}  // namespace

const QdbFieldDriver kDispatchFieldDriver = {.size = Size, .read = Read, .open_stream = OpenStream};

StatusCode QDRV_dsp_locate(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record,
                           QdbDispatchPlace* out) {
  const QdbField& field = *entry.field;
  *out = {};
  std::int32_t offset = 0;
  if (QDBF_get_int(gsv, db, field.offset_id, record, &offset) != kOk || offset < 0 ||
      offset > std::numeric_limits<std::int32_t>::max() - field.file.offset) {
    return ReportFailure(gsv, msg::kDispatchOffsetUnreadable);
  }
  out->position = field.file.offset + offset;
  if (QDBF_get_int(gsv, db, field.size_id, record, &out->length) != kOk) {
    return ReportFailure(gsv, msg::kDispatchSizeUnreadable);
  }

  // Longer than a path, so that the finder refuses a name that is too long instead of seeking its head.
  std::array<char, kMaxPath + 3> name{};
  if (QDBF_read(gsv, db, field.file_name_id, record, name.data(), name.size() - 1) != kOk) {
    return ReportFailure(gsv, msg::kDispatchNameUnreadable);
  }
  if (name[0] == '\0') return kOk;
  // A full path is the file whatever the search would find, so it is not opened here to see whether it exists.
  const FindType search = IO_is_absolute(name.data()) ? IO_FIND_JOIN : IO_FIND_NEAR;
  const bool found = IO_findfile(gsv, NameReference(db).c_str(), name.data(), search, &out->path) == kOk;
  return found || !out->path.empty() ? kOk : ReportFailure(gsv, msg::kDispatchNameUnreadable);
}

StatusCode QDRV_dsp_file(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, char* buffer,
                         std::int32_t length) {
  const QdbFieldEntry* entry = DispatchEntry(gsv, db, field);
  if (entry == nullptr) return kFailed;
  QdbDispatchPlace place;
  ZUM_TRY(QDRV_dsp_locate(gsv, db, *entry, record, &place));
  if (length > 0) STR_copy(gsv, buffer, place.path.view(), length);
  return kOk;
}

StatusCode QDRV_dsp_fields(GlobalState* gsv, const QdbHandle* db, FieldId field, FieldId* size_id, FieldId* offset_id,
                           FieldId* file_name_id) {
  const QdbFieldEntry* entry = DispatchEntry(gsv, db, field);
  if (entry == nullptr) return kFailed;
  if (size_id != nullptr) *size_id = entry->field->size_id;
  if (offset_id != nullptr) *offset_id = entry->field->offset_id;
  if (file_name_id != nullptr) *file_name_id = entry->field->file_name_id;
  return kOk;
}

}  // namespace zum
