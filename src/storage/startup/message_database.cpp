#include "storage/startup/message_database.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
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
  struct Record {
    std::uint32_t offset;
    std::uint32_t length;
  };

  HeapVector<Field> fields;
  HeapVector<Record> records;
  HeapVector<char> bytes;
};

namespace {

// Far more than the 2048 codes of a field need; a longer table is damaged.
constexpr RecNo kMaxRecords = 0x10000;

/// Reads a field's texts, each cut to a message's size, into room taken at once.
StatusCode LoadTexts(GlobalState* gsv, QdbHandle* db, FieldId field, std::vector<std::int32_t>& lengths,
                     MessageDatabase* out) {
  const std::size_t start = out->bytes.size();
  std::size_t offset = start;
  for (std::int32_t& length : lengths) {
    if (length < 0) return kFailed;
    length = std::min<std::int32_t>(length, kMessageSize);
    ZUM_TRY(out->records.push_back({static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)}));
    offset += length;
  }
  if (offset == start) return kOk;
  ZUM_TRY(out->bytes.resize(offset));
  return QDBF_read_values(gsv, db, field, 0, lengths, {&out->bytes[start], offset - start});
}

/// The lengths of a field's records. Most records are empty, so the lengths are read all at once from the size field
/// when there is one.
StatusCode ReadLengths(GlobalState* gsv, QdbHandle* db, FieldId field, std::string_view name,
                       std::vector<std::int32_t>* out) {
  const std::string size_name = std::string(name) + "_SZ";
  const FieldId size_field = QDBN_find_field(gsv, db, size_name.c_str());
  if (size_field >= 0 && QDBF_get_ints(gsv, db, size_field, 0, static_cast<RecNo>(out->size()), *out) == kOk) {
    return kOk;
  }
  for (RecNo record = 0; record < static_cast<RecNo>(out->size()); ++record) {
    (*out)[record] = QDBF_size(gsv, db, field, record);
    if ((*out)[record] < 0) return kFailed;
  }
  return kOk;
}

StatusCode Load(GlobalState* gsv, const char* name, MessageDatabase* out) {
  ScopedQdb db(gsv);
  ZUM_TRY(db.open(name, QdbOpenFlag::kFindHome));
  // Every field's lengths come first, so that the records and their texts get their room at once.
  struct Pending {
    FieldId field;
    std::vector<std::int32_t> lengths;
  };
  std::vector<Pending> pending;
  std::size_t record_count = 0;
  std::size_t byte_count = 0;
  for (FieldId field = 0; field < QDB_field_count(gsv, db.get()); ++field) {
    const std::string_view field_name = QDBF_name(gsv, db.get(), field);
    if (field_name.size() != sizeof MessageDatabase::Field::name) continue;
    const RecNo count = QDBF_count(gsv, db.get(), field);
    if (count < 0 || count > kMaxRecords) return kFailed;
    ZUM_TRY(out->fields.push_back({{field_name[0], field_name[1]}, record_count, static_cast<std::size_t>(count)}));
    Pending& next = pending.emplace_back(Pending{field, std::vector<std::int32_t>(count)});
    ZUM_TRY(ReadLengths(gsv, db.get(), field, field_name, &next.lengths));
    record_count += count;
    for (const std::int32_t length : next.lengths)
      byte_count += std::clamp<std::int32_t>(length, 0, kMessageSize);
  }
  ZUM_TRY(out->records.reserve(record_count));
  ZUM_TRY(out->bytes.reserve(byte_count));
  for (Pending& field : pending)
    ZUM_TRY(LoadTexts(gsv, db.get(), field.field, field.lengths, out));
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
    const auto [offset, length] = database->records[field.first_record + record];
    std::copy_n(database->bytes.data() + offset, std::min<std::size_t>(length, out.size()), out.data());
    return kOk;
  }
  return kFailed;
}

constexpr MessageStore kStore = {.open = Open, .close = Close, .read = Read};

}  // namespace

const MessageStore* InstalledMessageStore() { return &kStore; }

}  // namespace zum
