// Operations on all files of an open database. A descriptor-only handle has none, and each of them succeeds for it.
#pragma once

#include <cstdint>

#include "core/base/function_ref.h"
#include "storage/channels/channel_types.h"
#include "storage/database/types.h"

namespace zum {

using QdbFileOperation = FunctionRef<StatusCode(ChannelHandle* channel)>;

enum class QdbWalkOption : std::uint8_t {
  kRecount = 1,    ///< After its file's turn, a table's record count is derived anew.
  kContainer = 2,  ///< The container has the last turn.
};
ZUM_FLAG_SET(QdbWalkOptions, QdbWalkOption)

/// Applies `operation` to every open data file and table file, also after it has failed.
[[nodiscard]] StatusCode QDB_each_file(GlobalState* gsv, QdbHandle* db, QdbFileOperation operation,
                                       QdbWalkOptions options);
/// The same for one field's data file and the file of its table.
[[nodiscard]] StatusCode QDB_each_field_file(GlobalState* gsv, QdbHandle* db, FieldId field, QdbFileOperation operation,
                                             QdbWalkOptions options);

// `QCT_control` of the files. Refreshing and emptying derive the record counts anew.
[[nodiscard]] StatusCode QDB_control(GlobalState* gsv, QdbHandle* db, ControlFlags code);
[[nodiscard]] StatusCode QDBF_control(GlobalState* gsv, QdbHandle* db, FieldId field, ControlFlags code);

/// Closes every file, and the container last.
StatusCode QDB_close_files(GlobalState* gsv, QdbHandle* db, ControlFlags code);
[[nodiscard]] StatusCode QDB_set_file_flags(GlobalState* gsv, QdbHandle* db, OpenMode mode, ChannelFlags flags,
                                            FlagChange change);

[[nodiscard]] StatusCode QDB_flush(GlobalState* gsv, QdbHandle* db, ControlFlags extra = {});
/// Leaves no records but the blank ones of the tables that fix their number.
[[nodiscard]] StatusCode QDB_empty(GlobalState* gsv, QdbHandle* db);
/// Empties the field's whole table.
[[nodiscard]] StatusCode QDBF_empty(GlobalState* gsv, QdbHandle* db, FieldId field);

// These write the handle's own changes, and then see those of other writers.
[[nodiscard]] StatusCode QDB_refresh(GlobalState* gsv, QdbHandle* db);
[[nodiscard]] StatusCode QDBF_refresh(GlobalState* gsv, QdbHandle* db, FieldId field);
/// For the fields whose names match a wildcard pattern, in any case.
[[nodiscard]] StatusCode QDB_refresh_matching(GlobalState* gsv, QdbHandle* db, const char* pattern);

/// Closes the operating system's files, which are opened again on demand.
StatusCode QDB_close_os_handles(GlobalState* gsv, QdbHandle* db);
/// The same, after dropping the files' cached blocks. Changes that have not been flushed are lost.
StatusCode QDB_release_os_handles(GlobalState* gsv, QdbHandle* db);

/// Holds all further changes in the block cache, which must have room for them.
[[nodiscard]] StatusCode QDB_retain(GlobalState* gsv, QdbHandle* db);

enum class QdbRetained : bool { kAbandon, kCommit };

/// Writes or forgets the changes since `QDB_retain`. The holding ends even when that fails.
[[nodiscard]] StatusCode QDB_unretain(GlobalState* gsv, QdbHandle* db, QdbRetained outcome);

}  // namespace zum
