/*
 * Links the registered handles in a list, newest first, and loads a descriptor through it once for
 * each key, so that several databases can use one schema. `QDB_load_descriptor` turns to the file
 * only when the key is unknown, `QDB_share_schema` lends the schema and counts the use, and
 * `QDB_registry_purge` closes the descriptors whose count is zero. `QDB_registry_init` must come
 * first, as the others go straight to `gsv->databases`.
 */
#include "storage/database/registry.h"

#include <utility>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/database.h"
#include "storage/channels/channel_layer.h"
#include "storage/database/database.h"
#include "storage/database/descriptor.h"
#include "storage/files/finder.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

// `link` is the pointer that leads to the entry, be it the head or a predecessor's `next`, and it
// is set past the entry before that is freed. The handle is not closed.
void Unregister(GlobalState* gsv, QdbRegistration** link) {
  QdbRegistration* registration = std::exchange(*link, (*link)->next);
  HEAP_free(gsv, gsv->root_heap, registration->path);
  HeapDelete(gsv, gsv->root_heap, registration);
}

QdbHandle* FindUnusedDescriptor(GlobalState* gsv) {
  for (const QdbRegistration* entry = gsv->databases->newest; entry != nullptr; entry = entry->next) {
    QdbHandle* db = entry->handle;
    if (db->flags.has(QdbOpenFlag::kDescriptorOnly) && db->schema->use_count == 0) return db;
  }
  return nullptr;
}

StatusCode LoadWithoutFieldTable(GlobalState* gsv, QdbHandle* db) {
  ZUM_TRY(QDB_read_descriptor(gsv, db, nullptr));
  ZUM_TRY(QDB_check_schema(gsv, db));
  return QDB_index_schema(gsv, db);
}

}  // namespace

StatusCode QDB_registry_init(GlobalState* gsv) {
  if (gsv->databases == nullptr) gsv->databases = HeapNew<QdbRegistry>(gsv, gsv->root_heap);
  if (gsv->databases == nullptr) return ReportFailure(gsv, msg::kQdbOutOfMemory);
  while (gsv->databases->newest != nullptr)
    Unregister(gsv, &gsv->databases->newest);
  return kOk;
}

QdbHandle* QDB_registry_find(GlobalState* gsv, std::string_view path) {
  for (const QdbRegistration* entry = gsv->databases->newest; entry != nullptr; entry = entry->next) {
    // This compares the characters, so spellings of one path that differ in case or separators are
    // separate entries.
    if (entry->path == path) return entry->handle;
  }
  return nullptr;
}

StatusCode QDB_registry_add(GlobalState* gsv, QdbHandle* db, std::string_view path) {
  if (QDB_registry_find(gsv, path) != nullptr) return ReportFailure(gsv, msg::kQdbAlreadyRegistered, path);
  auto* entry = HeapNew<QdbRegistration>(gsv, gsv->root_heap);
  // The caller's text may lie in a local buffer, as in `QDB_load_descriptor`, so the entry needs a
  // copy of its own.
  const char* copy = entry != nullptr ? HEAP_strdup(gsv, gsv->root_heap, path) : nullptr;
  if (copy == nullptr) {
    HeapDelete(gsv, gsv->root_heap, entry);
    return ReportFailure(gsv, msg::kQdbOutOfMemory);
  }
  *entry = {.next = gsv->databases->newest, .path = copy, .handle = db};
  gsv->databases->newest = entry;
  return kOk;
}

void QDB_registry_remove(GlobalState* gsv, const QdbHandle* db) {
  QdbRegistration** link = &gsv->databases->newest;
  while (*link != nullptr && (*link)->handle != db)
    link = &(*link)->next;
  if (*link != nullptr) Unregister(gsv, link);
}

StatusCode QDB_registry_purge(GlobalState* gsv) {
  // Closing has to take the handle out of the list, or the same one would be found again. Starting
  // over from the head each time keeps no pointer to an entry that has been freed.
  while (QdbHandle* descriptor = FindUnusedDescriptor(gsv)) {
    ZUM_TRY(QDB_close(gsv, descriptor));
  }
  return kOk;
}

StatusCode QdbLoadDescriptorFile(GlobalState* gsv, QdbHandle** out, const char* path, std::string_view key,
                                 QdbFieldTable field_table) {
  ScopedQdb descriptor(gsv, QDB_new_handle(gsv, path, QdbOpenFlag::kDescriptorOnly | QdbOpenFlag::kRegister));
  if (!descriptor) return kFailed;
  const StatusCode status = field_table == QdbFieldTable::kAdd ? QDB_load_schema(gsv, descriptor.get(), nullptr)
                                                               : LoadWithoutFieldTable(gsv, descriptor.get());
  if (status == kQdbWrapper) return ReportFailure(gsv, msg::kQdbDescriptorIsWrapper, path);
  // Registration comes last, so that a descriptor that failed to load cannot be found by its key.
  if (status != kOk || QDB_registry_add(gsv, descriptor.get(), key) != kOk) return kFailed;
  *out = descriptor.release();
  return kOk;
}

StatusCode QDB_load_descriptor(GlobalState* gsv, QdbHandle** out, const char* reference, const char* name,
                               int added_uses) {
  *out = nullptr;
  // A bare name is its own key, whatever `reference` is, and is searched for only when that key is
  // unknown. A name with a separator is joined with `reference` first, and the result is the key.
  const bool is_bare = IO_last_sep(name) < 0;
  PathBuffer path;
  if (!is_bare && IO_findfile(gsv, reference, name, IO_FIND_JOIN, &path) != kOk) return kFailed;
  const char* key = is_bare ? name : path.c_str();
  if (QdbHandle* known = QDB_registry_find(gsv, key)) {
    // This is the handle's own count; `QDB_registry_purge` goes by the one in the schema.
    known->use_count += added_uses;
    *out = known;
    return kOk;
  }

  const bool exists =
      is_bare ? IO_findfile(gsv, reference, name, IO_FIND_COMMON, &path) == kOk : IO_file_exists(gsv, path.c_str());
  if (!exists) return ReportFailure(gsv, msg::kQdbDescriptorNotFound, path);
  return QdbLoadDescriptorFile(gsv, out, path.c_str(), key, QdbFieldTable::kAdd);
}

void QDB_share_schema(GlobalState* /*gsv*/, QdbHandle* descriptor, QdbHandle* db) {
  db->schema = descriptor->schema;
  ++db->schema->use_count;
  db->flags.set(QdbOpenFlag::kSharedSchema);
}

StatusCode QDB_attach_descriptor(GlobalState* gsv, QdbHandle* db, const char* name) {
  QdbHandle* descriptor = nullptr;
  // The handle gains no use here, because `QDB_share_schema` counts this one in the schema.
  ZUM_TRY(QDB_load_descriptor(gsv, &descriptor, db->path.c_str(), name, 0));
  QDB_share_schema(gsv, descriptor, db);
  return kOk;
}

}  // namespace zum
