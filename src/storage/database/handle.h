// The record behind an open database. Only the database's own modules look inside.
#pragma once

#include <cstdint>
#include <span>

#include "storage/channels/channel_types.h"
#include "storage/database/schema.h"
#include "storage/paths/path_buffer.h"

namespace zum {

struct QdbTableState {
  std::int32_t count = 0;
  std::int32_t max_records = 0;
  ChannelHandle channel = kNoChannel;
};

struct QdbHandle {
  QdbTableState& state_of(const QdbDataTable& table) const { return tables[table.index]; }
  ChannelHandle& data_file_of(const QdbField& field) const { return data_files[field.ordinal]; }

  QdbSchema* schema = nullptr;
  PathBuffer path;
  const char* name = nullptr;  ///< The last component of `path`.
  // A descriptor-only handle has neither table states nor data files. A channel that is not open is `kNoChannel`.
  std::span<QdbTableState> tables;      ///< By table index.
  std::span<ChannelHandle> data_files;  ///< By the ordinal of the variable-width field.
  ChannelHandle container = kNoChannel;
  bool members_cannot_grow = false;  ///< The container was written by `QDB_pack`.
  QdbOpenFlags flags;
  int key_depth = 0;  ///< The keys of external fields that are being made, each for a part of the one before.
  int use_count = 1;
  int descriptor_opens = 0;  ///< Those of its uses that count as uses of the schema too.
};

/// A handle without schema or files, to be ended with `QDB_close`; null after a reported failure.
[[nodiscard]] QdbHandle* QDB_new_handle(GlobalState* gsv, std::string_view path, QdbOpenFlags flags);

/// Null, after a report, when the database has no such field.
const QdbFieldEntry* QDB_field_entry(GlobalState* gsv, const QdbHandle* db, FieldId field);

}  // namespace zum
