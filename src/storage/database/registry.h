// The databases that an instance knows by path, through which a descriptor is loaded once and shared.
#pragma once

#include <string_view>

#include "storage/database/types.h"

namespace zum {

struct QdbRegistration {
  QdbRegistration* next = nullptr;
  const char* path = nullptr;
  QdbHandle* handle = nullptr;
};

struct QdbRegistry {
  QdbRegistration* newest = nullptr;
};

/// Makes the registry, on the root heap, or empties it.
[[nodiscard]] StatusCode QDB_registry_init(GlobalState* gsv);
/// Null unless exactly this path is registered.
QdbHandle* QDB_registry_find(GlobalState* gsv, std::string_view path);
/// Fails when the path is registered already.
[[nodiscard]] StatusCode QDB_registry_add(GlobalState* gsv, QdbHandle* db, std::string_view path);
/// Does nothing for a handle that is not registered.
void QDB_registry_remove(GlobalState* gsv, const QdbHandle* db);
/// Closes the descriptors that nothing uses, so that their files are read again when they are next needed.
StatusCode QDB_registry_purge(GlobalState* gsv);

/// Finds or loads the descriptor `name` of the database at `reference`, which may be null. A handle that was
/// registered already gains `added_uses`; a new one has one use.
[[nodiscard]] StatusCode QDB_load_descriptor(GlobalState* gsv, QdbHandle** out, const char* reference, const char* name,
                                             int added_uses);

enum class QdbFieldTable : bool { kOmit, kAdd };

/// Loads the descriptor at `path`, which is not searched for, and registers it as `key`.
[[nodiscard]] StatusCode QdbLoadDescriptorFile(GlobalState* gsv, QdbHandle** out, const char* path,
                                               std::string_view key, QdbFieldTable field_table);
void QDB_share_schema(GlobalState* gsv, QdbHandle* descriptor, QdbHandle* db);
/// Gives `db` the schema of the descriptor `name`.
[[nodiscard]] StatusCode QDB_attach_descriptor(GlobalState* gsv, QdbHandle* db, const char* name);

}  // namespace zum
