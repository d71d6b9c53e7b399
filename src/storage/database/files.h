// A database's files: opening them, and the one way in which field drivers read and write them.
#pragma once

#include <cstdint>
#include <span>

#include "storage/database/handle.h"

namespace zum {

/// Whether a handle that is creating its database empties the file too.
enum class QdbOldContent : bool { kAsHandleSays, kKeep };

// These open a channel in the handle's mode, through the block cache.
[[nodiscard]] StatusCode QDB_open_file(GlobalState* gsv, const QdbHandle* db, ChannelHandle* out, const char* path,
                                       int priority, QdbOldContent content);
[[nodiscard]] StatusCode QDB_open_member(GlobalState* gsv, const QdbHandle* db, ChannelHandle* out, const char* name,
                                         int priority);
[[nodiscard]] StatusCode QDB_open_marker(GlobalState* gsv, const QdbHandle* db, ChannelHandle* out);
/// Opens a table file or a data file: the container's member, or else the separate file.
[[nodiscard]] StatusCode QDB_open_table_file(GlobalState* gsv, const QdbHandle* db, ChannelHandle* out,
                                             const QdbFileRecord& file);

/// Opens an outside file for reading, uncached.
[[nodiscard]] StatusCode QDB_open_plain(GlobalState* gsv, const QdbHandle* db, ChannelHandle* out, const char* path);

/// The path of the separate file `name` of the database at `database_path`.
[[nodiscard]] StatusCode QdbSeparateFilePath(GlobalState* gsv, std::string_view database_path, std::string_view name,
                                             PathBuffer* out);

/// Opens every table file and data file, and counts the records.
[[nodiscard]] StatusCode QDB_open_tables(GlobalState* gsv, QdbHandle* db);
/// The same, after the container of a packed database.
[[nodiscard]] StatusCode QDB_open_files(GlobalState* gsv, QdbHandle* db);

/// Derives the record count from the file's size when it is 0 and the table fixes none. Otherwise checks that the file
/// holds that many records; with `creating`, or while the handle creates, a shorter one is extended.
[[nodiscard]] StatusCode QDB_table_count(GlobalState* gsv, QdbHandle* db, const QdbDataTable& table, bool creating);

// Both move all `length` bytes, through the `_encrypt` transform where the schema asks for it, or fail.
[[nodiscard]] StatusCode QDB_read_bytes(GlobalState* gsv, const QdbHandle* db, ChannelHandle channel,
                                        std::int64_t offset, std::int32_t length, void* buffer);
[[nodiscard]] StatusCode QDB_write_bytes(GlobalState* gsv, const QdbHandle* db, ChannelHandle channel,
                                         std::int64_t offset, std::int32_t length, const void* data);
/// Lengthens the file with zeros when it is shorter than `size`. Reports only what the channel does.
[[nodiscard]] StatusCode QdbEnsureSize(GlobalState* gsv, const QdbHandle* db, ChannelHandle channel, std::int64_t size);

/// Looks whether another writer has lengthened the file to `end`. `kOk` when a read is worth trying again.
[[nodiscard]] StatusCode QDB_resync(GlobalState* gsv, ChannelHandle channel, std::int32_t end);
/// Switches a channel to update mode.
[[nodiscard]] StatusCode QDB_make_writable(GlobalState* gsv, ChannelHandle channel);
/// The same, when the handle was opened to do so before each write.
[[nodiscard]] inline StatusCode QdbPrepareWrite(GlobalState* gsv, const QdbHandle* db, ChannelHandle channel) {
  return db->flags.has(QdbOpenFlag::kWriteOnDemand) ? QDB_make_writable(gsv, channel) : kOk;
}

}  // namespace zum
