// Opening, creating and closing record databases: tables of typed fields, laid out by a descriptor file.
//
//     ScopedQdb db(gsv);
//     ZUM_TRY(db.open(path, QdbOpenFlag::kUpdate));
//     ZUM_TRY(QDBN_write_string(gsv, db.get(), "TITLE", record, title));  // "storage/database/fields.h"
//     return db.close();
//
// A routine that fails has reported why, and leaves its `out` handle null.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "storage/channels/channel_types.h"
#include "storage/database/types.h"

namespace zum {

[[nodiscard]] StatusCode QDB_open(GlobalState* gsv, QdbHandle** out, const char* name, QdbOpenFlags flags = {});

/// What `QDB_create` does with a database that is there already.
enum class QdbExisting : bool { kReplace, kOpenForUpdate };

/// `descriptor` is a path, relative to the new database unless it is absolute, or a bare name on the common path, where
/// up to three characters are the extension of "zum10". The database remembers it in that form.
[[nodiscard]] StatusCode QDB_create(GlobalState* gsv, QdbHandle** out, const char* path, QdbExisting existing,
                                    QdbOpenFlags flags, const char* descriptor);
/// Creates an empty database and closes it.
[[nodiscard]] StatusCode QDB_make(GlobalState* gsv, const char* path, const char* descriptor);
/// Opens the files of `data_path`, for reading, against a descriptor of the caller's choice.
[[nodiscard]] StatusCode QDB_open_as(GlobalState* gsv, QdbHandle** out, const char* data_path,
                                     const char* descriptor_path);
/// Opens a descriptor by itself: it has fields and types, but no records.
[[nodiscard]] StatusCode QDB_open_descriptor(GlobalState* gsv, QdbHandle** out, const char* name);

// These three give up one use of the handle even when they fail. A null handle is ignored.
/// Writes the changes.
StatusCode QDB_close(GlobalState* gsv, QdbHandle* db);
/// Deletes the files that no other handle has open; the wrapper of an unpacked database only with `unlink_main_file`.
StatusCode QDB_delete(GlobalState* gsv, QdbHandle* db, bool unlink_main_file = true);
/// Closes every file with `code`.
StatusCode QDB_close_mode(GlobalState* gsv, QdbHandle* db, ControlFlags code);

void QDB_set_flag(GlobalState* gsv, QdbHandle* db, QdbOpenFlags flags, bool on);

std::int32_t QDB_field_count(GlobalState* gsv, const QdbHandle* db);
const char* QDB_path(GlobalState* gsv, const QdbHandle* db);
/// The last component of the path.
const char* QDB_name(GlobalState* gsv, const QdbHandle* db);
/// The database that holds the descriptor, which may be `db` itself.
QdbHandle* QDB_schema_owner(GlobalState* gsv, const QdbHandle* db);

/// Sets to 1 the byte of every field that is no independent column of its records. `marks` has one for each field.
void QDB_mark_derived(GlobalState* gsv, const QdbHandle* db, std::span<std::uint8_t> marks);

/// Closes its database at the end of the scope. A writer calls `close`, to learn whether its changes were written.
class ScopedQdb {
 public:
  explicit ScopedQdb(GlobalState* gsv, QdbHandle* db = nullptr) : gsv_(gsv), db_(db) {}
  ~ScopedQdb() { close(); }
  ScopedQdb(const ScopedQdb&) = delete;
  ScopedQdb& operator=(const ScopedQdb&) = delete;

  [[nodiscard]] StatusCode open(const char* name, QdbOpenFlags flags = {}) {
    return QDB_open(gsv_, out(), name, flags);
  }
  [[nodiscard]] StatusCode create(const char* path, const char* descriptor, QdbOpenFlags flags = {}) {
    return QDB_create(gsv_, out(), path, QdbExisting::kReplace, flags, descriptor);
  }
  /// Where another open routine may put its handle. A database that is still held is closed first.
  QdbHandle** out() {
    close();
    return &db_;
  }

  StatusCode close() { return QDB_close(gsv_, release()); }
  [[nodiscard]] QdbHandle* release() { return std::exchange(db_, nullptr); }

  QdbHandle* get() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }

 private:
  GlobalState* gsv_;
  QdbHandle* db_;
};

}  // namespace zum
