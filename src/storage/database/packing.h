// Packing and renaming a database with all its files.
#pragma once

#include "storage/channels/channel_types.h"
#include "storage/database/types.h"

namespace zum {

/// Writes a database of a packed schema into one container whose members cannot grow. Files for which that has no room,
/// or which the descriptor keeps out, lie beside it. With a null `target` the result replaces the source. After a
/// failure the source, and an older target, are as they were.
[[nodiscard]] StatusCode QDB_pack(GlobalState* gsv, const char* source, const char* target = nullptr);

/// Copies `source` to the separate file `name` of the database at `target`. A failure leaves an older file as it was.
[[nodiscard]] StatusCode QDB_copy_file_raw(GlobalState* gsv, ChannelHandle source, const char* target,
                                           const char* name);

/// Closes the handle, whatever happens, and gives the database another name in its directory. A separate file that
/// another handle has open keeps its name. After a failure the database has its old name.
[[nodiscard]] StatusCode QDB_rename(GlobalState* gsv, QdbHandle* db, const char* new_name);

/// `kFailed`, unreported, when the two have a table or data file of the same name that does not begin with '$'.
[[nodiscard]] StatusCode QDB_name_clash(GlobalState* gsv, const QdbHandle* a, const QdbHandle* b);

}  // namespace zum
