// From a descriptor file to a schema. After a failure the handle keeps what was built of it, for `QDB_close` to free.
#pragma once

#include <cstdint>

#include "storage/database/handle.h"

namespace zum {

/// The answer for a wrapper: a descriptor file that only names another descriptor.
inline constexpr StatusCode kQdbWrapper = 1;

/// Reads the handle's file into a complete schema. For a wrapper, `instance_of`, unless null, gets the name.
[[nodiscard]] StatusCode QDB_load_schema(GlobalState* gsv, QdbHandle* db, PathBuffer* instance_of);

// Its steps, in order.

/// Builds the tables and fields that the file declares. Answers as `QDB_load_schema` does.
[[nodiscard]] StatusCode QDB_read_descriptor(GlobalState* gsv, QdbHandle* db, PathBuffer* instance_of);
/// Puts the field table before the others, when the schema is packed.
[[nodiscard]] StatusCode QDB_add_field_table(GlobalState* gsv, QdbHandle* db);
/// Checks every field, adds the derived fields that it needs, and lays out the records.
[[nodiscard]] StatusCode QDB_check_schema(GlobalState* gsv, QdbHandle* db);
/// Numbers tables and fields, and links each field to those that serve it.
[[nodiscard]] StatusCode QDB_index_schema(GlobalState* gsv, QdbHandle* db);

/// The default max-file-size for offsets of `width` bytes. 0 leaves it to the handle that writes.
std::int32_t QDB_size_limit(GlobalState* gsv, const QdbHandle* db, std::int32_t width);

}  // namespace zum
