// What a descriptor says of a database: its tables and their fields. All of it lies on the root heap.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/containers/hash_table.h"
#include "storage/database/types.h"

namespace zum {

struct CompElement;
struct DriverHandle;

inline constexpr std::size_t kMaxQdbFileName = 3;

/// A table file or a data file.
struct QdbFileRecord {
  std::array<char, kMaxQdbFileName + 1> name{};  ///< The member's name, or the extension of the separate file.
  std::int32_t offset = 0;                       ///< The bytes at its start that are not interpreted.
  std::int32_t max_file_size = 0;
  bool packed = false;  ///< Stored in the container.
  int priority = 0;
};

/// The options `driver-spec` and `driver-args`. Either may be null.
struct QdbExternalDriver {
  DriverHandle* driver = nullptr;  ///< Its `entries` are those of `QdbExternalEntry`.
  const char* key_template = nullptr;
};

enum class QdbExternalEntry { kSize, kRead, kWrite, kFilter };

enum class QdbAutoKind { DBNAME, DBPATH, MIRNNAME, MIRNPATH, DBROOT, MIRNROOT };

/// Its `key` is its name. Members that its storage kind has no use for keep their defaults.
struct QdbField : HashEntry {
  QdbField* next = nullptr;  ///< In its table.
  const char* name = nullptr;
  FieldId id = kNoField;
  std::int32_t size = 0;  ///< Of every value, where that is fixed; else 0.
  QdbType type;
  QdbFieldFlags flags;

  // Its derived fields.
  FieldId index_id = kNoField;      ///< _IX
  FieldId min_id = kNoField;        ///< _MI
  FieldId max_id = kNoField;        ///< _MX
  FieldId offset_id = kNoField;     ///< _OF
  FieldId size_id = kNoField;       ///< _SZ
  FieldId file_name_id = kNoField;  ///< _FN
  FieldId record_id = kNoField;     ///< _RN

  const void* constant = nullptr;  ///< `size` bytes.
  std::int32_t record_offset = 0;  ///< Of a fixed-width field within its record.
  QdbFileRecord file;              ///< Of a variable-width field; a dispatch field has one without a name.
  int ordinal = 0;                 ///< Of a variable-width field among those of the schema.
  CompElement* elements = nullptr;
  const char* target_name = nullptr;  ///< Of an indirect field.
  FieldId target_id = kNoField;
  QdbAutoKind auto_kind = QdbAutoKind::DBNAME;
  QdbExternalDriver own_external;
  QdbExternalDriver external;  ///< In use: the field's own, else its table's, else the schema's.
};

struct QdbDataTable {
  QdbDataTable* next = nullptr;
  QdbField* fields = nullptr;
  int index = 0;
  std::int32_t num_records = 0;  ///< 0: as many as the file holds.
  std::int32_t max_records = 0;  ///< 0: no limit.
  std::int32_t record_width = 0;
  QdbFileRecord file;
  QdbExternalDriver external;
};

struct QdbFieldEntry {
  QdbDataTable* table = nullptr;
  QdbField* field = nullptr;
};

enum class QdbSchemaFlag : std::uint8_t { kPacked = 1, kFieldTable = 2, kEncrypt = 4, kCollection = 8 };
ZUM_FLAG_SET(QdbSchemaFlags, QdbSchemaFlag)

// The field table of a packed schema has one record for each field.
inline constexpr char kQdbFieldTableName[] = "$$f";
inline constexpr char kQdbFieldValuesName[] = "$$v";
inline constexpr FieldId kQdbStateField = 0;  ///< _DDFLAG: the field's `QdbFieldState`.
inline constexpr FieldId kQdbValueField = 1;  ///< _DDVALUE: the one value of a `QdbStorageKind::kWorm` field.

/// Shared by every handle that uses the descriptor.
struct QdbSchema {
  std::span<QdbFieldEntry> fields;  ///< By `FieldId`.
  HashTable* fields_by_name = nullptr;
  QdbDataTable* tables = nullptr;
  QdbHandle* owner = nullptr;  ///< The handle that it was loaded into, which lives as long as it does.
  int table_count = 0;
  int varwidth_count = 0;
  QdbSchemaFlags flags;
  int priority = 0;
  QdbExternalDriver external;
  int use_count = 0;  ///< The handles that share it, and the opens by `QDB_open_descriptor`.
};

/// A new field at the end of `table`, with a copy of `name`; null, after a report, when memory has run out.
QdbField* QdbAppendField(GlobalState* gsv, QdbDataTable* table, std::string_view name, QdbType type,
                         std::int32_t size = 0);
/// The field of that name, in any case, in any table; null when there is none. The schema need not be numbered yet.
QdbField* QdbFieldNamed(GlobalState* gsv, const QdbSchema& schema, const char* name);
/// Frees a schema, complete or not. A null one is ignored.
void QdbFreeSchema(GlobalState* gsv, QdbSchema* schema);

}  // namespace zum
