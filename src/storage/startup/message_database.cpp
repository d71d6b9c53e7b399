#include "storage/startup/message_database.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap_vector.h"
#include "core/runtime/services.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/database/registry.h"

namespace zum {

struct MessageDatabase {
  /// The records of one field, which is named by a letter and a facility.
  struct Field {
    std::array<char, 2> name;
    std::size_t first_record;
    std::size_t record_count;
  };

  HeapVector<Field> fields;
  /// Where each record's text starts in `bytes`, and after the last record where the texts end: a record's text runs
  /// up to where the next one starts.
  HeapVector<std::int32_t> starts;
  HeapVector<char> bytes;
};

namespace {

// Far more than the 2048 codes of a field need; a longer table is damaged.
constexpr RecNo kMaxRecords = 0x10000;

/// The lengths of a field's records. Most records are empty, so the lengths are read all at once from the size field
/// when there is one.
StatusCode ReadLengths(GlobalState* gsv, QdbHandle* db, FieldId field, std::string_view name,
                       std::span<std::int32_t> out) {
  const std::string size_name = std::string(name) + "_SZ";
  const FieldId size_field = QDBN_find_field(gsv, db, size_name.c_str());
  if (size_field >= 0 && QDBF_get_ints(gsv, db, size_field, 0, static_cast<RecNo>(out.size()), out) == kOk) {
    return kOk;
  }
  for (RecNo record = 0; record < static_cast<RecNo>(out.size()); ++record) {
    out[record] = QDBF_size(gsv, db, field, record);
    if (out[record] < 0) return kFailed;
  }
  return kOk;
}

StatusCode Load(GlobalState* gsv, const char* name, MessageDatabase* out) {
  ScopedQdb db(gsv);
  ZUM_TRY(db.open(name, QdbOpenFlag::kFindHome));
  std::vector<FieldId> ids;
  std::size_t record_count = 0;
  for (FieldId field = 0; field < QDB_field_count(gsv, db.get()); ++field) {
    const std::string_view field_name = QDBF_name(gsv, db.get(), field);
    if (field_name.size() != sizeof MessageDatabase::Field::name) continue;
    const RecNo count = QDBF_count(gsv, db.get(), field);
    if (count < 0 || count > kMaxRecords) return kFailed;
    ZUM_TRY(out->fields.push_back({{field_name[0], field_name[1]}, record_count, static_cast<std::size_t>(count)}));
    ids.push_back(field);
    record_count += count;
  }
  // Every field's lengths come first, so that the texts get their room at once; each is cut to a message's size.
  ZUM_TRY(out->starts.resize_for_overwrite(record_count + 1));
  const std::span<std::int32_t> lengths(out->starts.data(), record_count);
  std::size_t byte_count = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const MessageDatabase::Field& field = out->fields[i];
    const auto own = lengths.subspan(field.first_record, field.record_count);
    ZUM_TRY(ReadLengths(gsv, db.get(), ids[i], QDBF_name(gsv, db.get(), ids[i]), own));
    for (std::int32_t& length : own) {
      if (length < 0) return kFailed;
      length = std::min<std::int32_t>(length, kMessageSize);
      byte_count += length;
    }
  }
  if (byte_count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return kFailed;
  ZUM_TRY(out->bytes.resize_for_overwrite(byte_count));
  std::size_t offset = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const MessageDatabase::Field& field = out->fields[i];
    const auto own = lengths.subspan(field.first_record, field.record_count);
    std::size_t size = 0;
    for (const std::int32_t length : own)
      size += length;
    if (size > 0) ZUM_TRY(QDBF_read_values(gsv, db.get(), ids[i], 0, own, {out->bytes.data() + offset, size}));
    offset += size;
  }
  // The lengths become where each text starts.
  std::int32_t start = 0;
  for (std::int32_t& entry : lengths)
    start += std::exchange(entry, start);
  out->starts[record_count] = start;
  return kOk;
}

void Close(GlobalState* gsv, MessageDatabase* database) { HeapDelete(gsv, gsv->root_heap, database); }

MessageDatabase* Open(GlobalState* gsv, const char* name) {
  auto* database = HeapNew<MessageDatabase>(gsv, gsv->root_heap);
  if (database == nullptr) return nullptr;
  *database = {{gsv, gsv->root_heap}, {gsv, gsv->root_heap}, {gsv, gsv->root_heap}};

  ScopeGuard discard([&] { Close(gsv, database); });
  const StatusCode status = Load(gsv, name, database);
  QDB_registry_purge(gsv);
  if (status != kOk) return nullptr;
  discard.dismiss();
  return database;
}

StatusCode Read(GlobalState* /*gsv*/, MessageDatabase* database, const char* name, std::uint32_t record,
                std::span<char> out) {
  for (const MessageDatabase::Field& field : database->fields) {
    if (std::string_view(field.name.data(), field.name.size()) != name || record >= field.record_count) continue;
    const std::int32_t start = database->starts[field.first_record + record];
    const std::size_t length = database->starts[field.first_record + record + 1] - start;
    std::copy_n(database->bytes.data() + start, std::min(length, out.size()), out.data());
    return kOk;
  }
  return kFailed;
}

constexpr MessageStore kStore = {.open = Open, .close = Close, .read = Read};

}  // namespace

const MessageStore* InstalledMessageStore() { return &kStore; }

}  // namespace zum
