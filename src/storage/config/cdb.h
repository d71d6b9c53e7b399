// A configuration file in memory: loading, editing and freeing it. Most modules need this header alone:
//
//     ScopedCdb file(gsv);
//     ZUM_TRY(file.load(path, msg::kZoneFileKind, kSchema, "zonespec"));
//     for (const CdbEntry& entry : file.record().entries()) { ... }
#pragma once

#include <cstddef>
#include <string_view>

#include "core/base/status.h"
#include "storage/config/entry.h"
#include "storage/config/schema.h"

namespace zum {

struct Heap;
struct OutputStream;

/// The container of the top-level entries. Every entry, name and value lives on its heap until `CDB_free`.
struct CDB : CdbEntry {
  Heap* heap = nullptr;
  OutputStream* usage = nullptr;  ///< Opened by a $USAGE directive and written by `CDB_check`.
  bool usage_shows_hidden = false;
  const char* main_file = nullptr;  ///< The very `file` pointer of the entries that the last read took from its path.
};

/// An empty object, whose heap is named after `path`.
[[nodiscard]] StatusCode CDB_new(GlobalState* gsv, const char* path, CDB** out);
/// A null object is ignored. Fails when the usage file cannot be finished; the object is freed all the same.
StatusCode CDB_free(GlobalState* gsv, CDB* cdb);

/// Reads the file and checks it against `keywords`. The text of `kind`, which takes no arguments, names the kind of
/// file in messages. With a `name`, the file must hold a top-level record of that name, and `first` receives it.
/// On failure `out` is null.
[[nodiscard]] StatusCode CDB_load(GlobalState* gsv, const char* path, MessageCode kind, CdbSchema keywords,
                                  const char* name, CDB** out, CdbEntry** first = nullptr);

inline CdbEntry* CDB_root(CDB* cdb) { return cdb; }

/// Owns a `CDB` for the length of a scope.
class ScopedCdb {
 public:
  explicit ScopedCdb(GlobalState* gsv) : gsv_(gsv) {}
  ~ScopedCdb() { CDB_free(gsv_, cdb_); }
  ScopedCdb(const ScopedCdb&) = delete;
  ScopedCdb& operator=(const ScopedCdb&) = delete;

  [[nodiscard]] StatusCode create(const char* path) {
    CDB_free(gsv_, release());
    return CDB_new(gsv_, path, &cdb_);
  }
  [[nodiscard]] StatusCode load(const char* path, MessageCode kind, CdbSchema keywords, const char* name = nullptr) {
    CDB_free(gsv_, release());
    return CDB_load(gsv_, path, kind, keywords, name, &cdb_, &record_);
  }

  CDB* get() const { return cdb_; }
  CDB* operator->() const { return cdb_; }
  /// The record that `load` was asked for by name.
  CdbEntry& record() const { return *record_; }
  [[nodiscard]] CDB* release() {
    CDB* cdb = cdb_;
    cdb_ = nullptr;
    return cdb;
  }

 private:
  GlobalState* gsv_;
  CDB* cdb_ = nullptr;
  CdbEntry* record_ = nullptr;
};

[[nodiscard]] void* CDB_alloc(GlobalState* gsv, CDB* cdb, std::size_t size);
[[nodiscard]] void* CDB_realloc(GlobalState* gsv, CDB* cdb, void* block, std::size_t size);
[[nodiscard]] char* CDB_strdup(GlobalState* gsv, CDB* cdb, std::string_view text);
void CDB_free_mem(GlobalState* gsv, CDB* cdb, const void* block);

// The editing routines fail without a report.

/// A new entry, not yet valid, in front of the one that `list` points at: give `&container->nested` for the head of a
/// container, or `CdbListEnd(container)` to append. The name is not copied. Null when memory runs out.
[[nodiscard]] CdbEntry* CDB_new_entry(GlobalState* gsv, CDB* cdb, CdbEntry** list, const char* name, CdbId id);
/// The link that follows the last nested entry.
CdbEntry** CdbListEnd(CdbEntry* container);
/// Fails when the entry is not in the container.
[[nodiscard]] StatusCode CDB_unlink(CdbEntry* container, const CdbEntry* entry);

/// Gives the entry `count` - 1 empty values, for `count` includes the name. An entry without values becomes valid.
[[nodiscard]] StatusCode CDB_set_nargs(GlobalState* gsv, CDB* cdb, CdbEntry* entry, int count);
/// Sets an item in its parsed form and makes the entry valid. A text is not copied.
[[nodiscard]] StatusCode CDB_set_arg(CdbEntry* entry, int item, CdbValue value);
/// Sets the text of a value, without copying it, and leaves the entry to be checked again. The text ends with a NUL.
[[nodiscard]] StatusCode CDB_set_arg_text(CdbEntry* entry, int item, std::string_view text);
/// Sets the text of a value to a copy of `text`. With `keywords` the entry is checked at once, and keeps its old value
/// when the new one is refused; without them it is left to be checked.
[[nodiscard]] StatusCode CDB_replace_arg(GlobalState* gsv, CDB* cdb, CdbEntry* entry, int item, std::string_view text,
                                         CdbSchema keywords = {});

}  // namespace zum
