// The tables through which the core calls the layers above it. Start-up points the `GlobalState` at them; while one is
// null, whatever needs it fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/base/status.h"

namespace zum {

struct ArgOption;
struct ArgValue;
struct CharacterMapTables;
struct GlobalState;
struct LanguageTables;
struct LngRecord;
struct MessageDatabase;
struct OutputStream;
struct StemTable;

/// The record database, as far as the message texts need it.
struct MessageStore {
  /// Opens the database that is found as `name` among the installation's files; null on failure.
  MessageDatabase* (*open)(GlobalState* gsv, const char* name);
  void (*close)(GlobalState* gsv, MessageDatabase* database);
  /// Copies a text field, with any NULs inside it, to the start of the zeroed `out`; a longer one is cut.
  StatusCode (*read)(GlobalState* gsv, MessageDatabase* database, const char* field, std::uint32_t record,
                     std::span<char> out);
};

/// The file routines as drivers see them: a handle is a `ChannelHandle` and 0 is none; modes and origins are the
/// numbers of the channel layer; a negative count or position is a status.
struct DriverFileRoutines {
  std::uint32_t (*open)(GlobalState* gsv, const char* path, int mode);
  StatusCode (*close)(GlobalState* gsv, std::uint32_t handle);
  std::int32_t (*read)(GlobalState* gsv, std::uint32_t handle, void* buffer, std::int32_t length);
  std::int32_t (*write)(GlobalState* gsv, std::uint32_t handle, const void* bytes, std::int32_t length);
  std::int32_t (*seek)(GlobalState* gsv, std::uint32_t handle, std::int32_t offset, int origin);
  StatusCode (*flush)(GlobalState* gsv, std::uint32_t handle);
  StatusCode (*unlink)(GlobalState* gsv, const char* path, int must_exist);
  const char* (*get_tmpdir)(GlobalState* gsv);
  int (*file_exists)(GlobalState* gsv, const char* path);
  StatusCode (*rename)(GlobalState* gsv, const char* from, const char* to);
  std::int32_t (*size)(GlobalState* gsv, std::uint32_t handle);
};

struct FileServices {
  DriverFileRoutines files;
  /// `IO_findfile` among the installation's home directories, where "lng" stands for zum10.lng.
  bool (*find_installed)(GlobalState* gsv, const char* name, std::string* path);
  /// `QDEV_reserve`: takes `count` slots from the open-file cache, or gives them back when it is negative.
  StatusCode (*reserve_slots)(GlobalState* gsv, int count);
  StatusCode (*print_stream)(GlobalState* gsv, OutputStream* stream, std::string_view text);  ///< `OSTR_print`.
  StatusCode (*close_stream)(GlobalState* gsv, OutputStream* stream);                         ///< `OSTR_close`.
};

struct ConfigServices {
  /// `PREF_first_arg`: the text of a preference's first value, or null.
  const char* (*preference_text)(GlobalState* gsv, const char* name);
  /// `ARG_parse`.
  StatusCode (*parse_arguments)(GlobalState* gsv, int* argc, char** argv, int count, const ArgOption* options,
                                ArgValue* values);
};

/// The readers of language and character-map files.
struct TextServices {
  /// `CMAP_read_charmaps`.
  StatusCode (*read_charmaps)(GlobalState* gsv, const char* path, CharacterMapTables** out);
  /// `CHR_read_language`: replaces the `tables` that the file gives, and sets the record's decimal character and either
  /// its stemmer specification or its stem rules.
  StatusCode (*read_language)(GlobalState* gsv, const char* path, LanguageTables* tables, LngRecord* record);
  /// `CHR_free_language`.
  void (*free_language)(GlobalState* gsv, LngRecord* record);
  /// `CHR_stem_rules`.
  int (*stem_by_rules)(GlobalState* gsv, const StemTable* rules, char* out, const char* word, std::size_t size);
};

}  // namespace zum
