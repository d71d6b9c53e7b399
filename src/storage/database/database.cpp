/*
 * Opens, creates, shares and closes record databases. Opening resolves the path, makes a handle,
 * finds the schema through the main file, opens the tables and registers the handle if asked to.
 * Creating attaches the descriptor and writes the marker before it joins the same path. Two counts
 * govern lifetime: a handle's `use_count` tells when its files are closed, and its schema's
 * `use_count` tells whether others still need the schema, in which case the handle outlives its
 * files.
 */
#include "storage/database/database.h"

#include <string>

#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/database.h"
#include "storage/channels/channel.h"
#include "storage/database/descriptor.h"
#include "storage/database/files.h"
#include "storage/database/maintenance.h"
#include "storage/database/marker.h"
#include "storage/database/registry.h"
#include "storage/files/file_system.h"
#include "storage/files/finder.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

/// A descriptor name of up to this many characters is the extension of one of the installation's files.
constexpr std::size_t kMaxShortDescriptorName = 3;

// The three lowest bits of the flags hold the search type: bits of 13, binary 1101, give type 5.
FindType SearchTypeOf(QdbOpenFlags flags) {
  constexpr std::uint32_t kSearchBits = 7;
  return static_cast<FindType>(flags.bits() & kSearchBits);
}

/// While the guard lives, a file that was probed for stays open for the open that follows.
auto KeepProbedFileOpen(GlobalState* gsv) {
  // The earlier setting is saved as the guard is made and put back at its end, so guards may nest.
  // The result must be kept in a named variable, or the setting is undone at once.
  return ScopeGuard([gsv, before = IO_keep_open(gsv, true)] { IO_keep_open(gsv, before); });
}

StatusCode FindSchema(GlobalState* gsv, QdbHandle* db) {
  PathBuffer descriptor;
  const StatusCode marker = QDB_read_marker(gsv, db, &descriptor);
  if (marker < 0) return marker;
  if (marker == kQdbMainFileIsText) {
    const StatusCode loaded = QDB_load_schema(gsv, db, &descriptor);
    // A wrapper is no failure: control goes on to attach the descriptor that the buffer now names.
    if (loaded != kQdbWrapper) return loaded;
  }
  return QDB_attach_descriptor(gsv, db, descriptor.c_str());
}

// Registration comes last, so a database whose tables cannot be opened is not entered.
StatusCode OpenTablesAndRegister(GlobalState* gsv, QdbHandle* db) {
  ZUM_TRY(QDB_open_tables(gsv, db));
  return db->flags.has(QdbOpenFlag::kRegister) ? QDB_registry_add(gsv, db, db->path) : kOk;
}

/// The form in which a new database remembers its descriptor: one that still holds when both are moved together.
std::string StoredDescriptorName(GlobalState* gsv, const PathBuffer& database, const std::string& name) {
  if (name.size() <= kMaxShortDescriptorName) return std::string(kInstalledStem) + "." + name;
  const std::string_view directory = PathDirectoryPart(database);
  // A descriptor outside the database's directory keeps its name as given.
  if (directory.empty() || !name.starts_with(directory)) return name;

  // "../style/x" is relative to the database already, even when the database's own path starts with "../".
  PathBuffer beside;
  if (!IO_is_absolute(name) && IO_findfile(gsv, database.c_str(), name.c_str(), IO_FIND_BESIDE, &beside) == kOk) {
    return name;
  }
  // For the database "data/main", the descriptor "data/style" is stored as "./style". The
  // directory part includes its final slash, so nothing else needs to be cut.
  return "./" + name.substr(directory.size());
}

/// Closes the members of a container that is about to be deleted with them inside.
void LetMembersGo(GlobalState* gsv, QdbHandle* db) {
  const auto let_go = [gsv](ChannelHandle* channel) {
    // The slot is emptied as its channel is closed, so the QDB_close_files call that follows finds
    // no channel here to close again.
    if (IsMemberChannel(*channel)) QCT_close(gsv, std::exchange(*channel, kNoChannel));
  };
  for (ChannelHandle& channel : db->data_files)
    let_go(&channel);
  for (QdbTableState& table : db->tables)
    let_go(&table.channel);
}

/// Leaves the handle without files, however far it had got with opening them.
StatusCode CloseFiles(GlobalState* gsv, QdbHandle* db, ControlFlags code) {
  if (code.has(QCT_CTL_DELETE)) LetMembersGo(gsv, db);
  const StatusCode status = QDB_close_files(gsv, db, code);
  // The handle may live on as a descriptor, so both arrays are emptied as they are freed and leave
  // no dangling pointers.
  HEAP_free_huge(gsv, gsv->root_heap, std::exchange(db->tables, {}).data());
  HEAP_free_huge(gsv, gsv->root_heap, std::exchange(db->data_files, {}).data());
  return status;
}

// There are three cases. A handle that borrows its schema gives back its share and is deleted. An
// owner whose schema is still in use stays, without files. An owner that nobody depends on takes
// the schema with it.
void FreeHandle(GlobalState* gsv, QdbHandle* db) {
  if (db->flags.has(QdbOpenFlag::kSharedSchema)) {
    --db->schema->use_count;
  } else if (db->schema != nullptr && db->schema->use_count > 0) {
    // Others share its schema, so it stays registered as their descriptor until a purge finds it unused.
    db->flags.set(QdbOpenFlag::kDescriptorOnly);
    // The caller has just counted this down to zero; the handle that stays needs a count for a
    // later close to take away.
    db->use_count = 1;
    return;
  } else {
    QdbFreeSchema(gsv, db->schema);
  }
  // The registry must forget the handle before its memory is freed.
  if (db->flags.has(QdbOpenFlag::kRegister)) QDB_registry_remove(gsv, db);
  HeapDelete(gsv, gsv->root_heap, db);
}

}  // namespace

QdbHandle* QDB_new_handle(GlobalState* gsv, std::string_view path, QdbOpenFlags flags) {
  auto* db = HeapNew<QdbHandle>(gsv, gsv->root_heap);
  if (db == nullptr) ReportError(gsv, msg::kQdbOutOfMemory);
  if (db == nullptr || PathAssign(gsv, path, &db->path) != kOk) {
    HeapDelete(gsv, gsv->root_heap, db);
    return nullptr;
  }
  // The name is the tail of `path`, not a copy: "data/main" gives "main". Assigning `path` again
  // later could leave it dangling.
  db->name = db->path.c_str() + PathDirectoryPart(db->path).size();
  db->flags = flags;
  return db;
}

StatusCode QDB_open(GlobalState* gsv, QdbHandle** out, const char* name, QdbOpenFlags flags) {
  *out = nullptr;
  const auto keep_open = KeepProbedFileOpen(gsv);
  // Opening replaces the join search by the one beside, while QDB_create passes the type on
  // unchanged.
  const FindType search = SearchTypeOf(flags) == IO_FIND_JOIN ? IO_FIND_BESIDE : SearchTypeOf(flags);
  PathBuffer path;
  if (IO_findfile(gsv, nullptr, name, search, &path) != kOk) return ReportFailure(gsv, msg::kQdbNotFound, name);

  // The scoped handle keeps ownership through each step that may fail; `release` then passes it to
  // the caller, who has to close it.
  ScopedQdb db(gsv, QDB_new_handle(gsv, path, flags));
  if (!db || FindSchema(gsv, db.get()) != kOk || OpenTablesAndRegister(gsv, db.get()) != kOk) return kFailed;
  *out = db.release();
  return kOk;
}

StatusCode QDB_create(GlobalState* gsv, QdbHandle** out, const char* path, QdbExisting existing, QdbOpenFlags flags,
                      const char* descriptor) {
  *out = nullptr;
  const auto keep_open = KeepProbedFileOpen(gsv);

  PathBuffer best_path;
  // A file that is not found is no obstacle as long as the search has proposed a path for it.
  if (IO_findfile(gsv, nullptr, path, SearchTypeOf(flags), &best_path) != kOk && best_path.empty()) return kFailed;
  // A failure to open a database may pass, and is no reason to replace it.
  if (existing == QdbExisting::kOpenForUpdate && IO_path_exists(best_path.c_str())) {
    // An existing database brings its own schema, so `descriptor` is not used on this path.
    return QDB_open(gsv, out, path, flags.without(QdbOpenFlag::kCreate) | QdbOpenFlag::kUpdate);
  }

  ScopedQdb db(gsv, QDB_new_handle(gsv, best_path, flags.without(QdbOpenFlag::kUpdate) | QdbOpenFlag::kCreate));
  if (!db) return kFailed;

  const std::string name = StoredDescriptorName(gsv, best_path, descriptor);
  // A descriptor that cannot be attached fails here, before the marker is written.
  ZUM_TRY(QDB_attach_descriptor(gsv, db.get(), name.c_str()));
  ZUM_TRY(QDB_write_marker(gsv, db.get(), name.c_str()));
  ZUM_TRY(OpenTablesAndRegister(gsv, db.get()));
  *out = db.release();
  return kOk;
}

StatusCode QDB_make(GlobalState* gsv, const char* path, const char* descriptor) {
  ScopedQdb db(gsv);
  ZUM_TRY(db.create(path, descriptor));
  // The close is explicit so that its failure reaches the caller.
  return db.close();
}

StatusCode QDB_open_as(GlobalState* gsv, QdbHandle** out, const char* data_path, const char* descriptor_path) {
  *out = nullptr;
  // Without its field table a schema has other field ids, so ordinary opens must not find this one.
  const std::string own_key = std::string(descriptor_path) + " (without field table)";
  // A schema registered under the plain path is taken first, then one under the separate key; the
  // file is loaded only if neither is found.
  QdbHandle* descriptor = QDB_registry_find(gsv, descriptor_path);
  if (descriptor == nullptr) descriptor = QDB_registry_find(gsv, own_key);
  if (descriptor == nullptr) {
    ZUM_TRY(QdbLoadDescriptorFile(gsv, &descriptor, descriptor_path, own_key, QdbFieldTable::kOmit));
  }

  ScopedQdb db(gsv, QDB_new_handle(gsv, data_path, QdbOpenFlag::kSequential));
  if (!db) return kFailed;
  QDB_share_schema(gsv, descriptor, db.get());
  ZUM_TRY(QDB_open_files(gsv, db.get()));
  *out = db.release();
  return kOk;
}

StatusCode QDB_open_descriptor(GlobalState* gsv, QdbHandle** out, const char* name) {
  ZUM_TRY(QDB_load_descriptor(gsv, out, nullptr, name, 1));
  // QDB_close_mode takes both counts back. The one on the schema makes FreeHandle keep the schema
  // while descriptor opens remain.
  ++(*out)->descriptor_opens;
  ++(*out)->schema->use_count;
  return kOk;
}

StatusCode QDB_close_mode(GlobalState* gsv, QdbHandle* db, ControlFlags code) {
  if (db == nullptr) return kOk;
  // While descriptor opens remain, a close is taken to end one of them, whoever makes it. The
  // schema's count must fall before FreeHandle looks at it.
  if (db->descriptor_opens > 0) {
    --db->descriptor_opens;
    --db->schema->use_count;
  }
  // With a count of 2, the first close leaves 1 and the files stay open; the second closes them.
  if (--db->use_count > 0) return kOk;

  // The failure is reported while the name still exists, since the next call may free the handle.
  // A failed close does not stop that.
  const StatusCode status = CloseFiles(gsv, db, code) == kOk ? kOk : ReportFailure(gsv, msg::kQdbCloseFailed, db->name);
  FreeHandle(gsv, db);
  return status;
}

StatusCode QDB_close(GlobalState* gsv, QdbHandle* db) { return QDB_close_mode(gsv, db, QCT_CTL_FLUSH); }

StatusCode QDB_delete(GlobalState* gsv, QdbHandle* db, bool unlink_main_file) {
  if (db == nullptr) return kOk;
  // The main file is unlinked first, because the path and the schema may be gone after the close.
  // For a packed schema this step is passed over.
  const bool unlinked = !unlink_main_file || db->schema->flags.has(QdbSchemaFlag::kPacked) ||
                        IO_unlink(gsv, db->path.c_str(), IfMissing::kFail) == kOk;
  // The close stands first in the condition so that it runs even when unlinking has failed.
  return QDB_close_mode(gsv, db, QCT_CTL_DELETE) == kOk && unlinked ? kOk : kFailed;
}

void QDB_set_flag(GlobalState* /*gsv*/, QdbHandle* db, QdbOpenFlags flags, bool on) { db->flags.set(flags, on); }

std::int32_t QDB_field_count(GlobalState* /*gsv*/, const QdbHandle* db) {
  return static_cast<std::int32_t>(db->schema->fields.size());
}

const char* QDB_path(GlobalState* /*gsv*/, const QdbHandle* db) { return db->path.c_str(); }

const char* QDB_name(GlobalState* /*gsv*/, const QdbHandle* db) { return db->name; }

QdbHandle* QDB_schema_owner(GlobalState* /*gsv*/, const QdbHandle* db) { return db->schema->owner; }

const QdbFieldEntry* QDB_field_entry(GlobalState* gsv, const QdbHandle* db, FieldId field) {
  // Field ids are positions in the schema's table: with 5 fields, 0 to 4 are valid. The pointer
  // returned leads into that table and lasts no longer than it does.
  if (field >= 0 && field < std::ssize(db->schema->fields)) return &db->schema->fields[field];
  ReportError(gsv, msg::kQdbBadFieldId, db->name, field);
  return nullptr;
}

}  // namespace zum
