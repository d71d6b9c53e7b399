// What callers may ask of the fields whose values lie in no column of their own.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "storage/database/types.h"
#include "storage/paths/path_buffer.h"

namespace zum {

struct QdbFieldEntry;

/// Where the value of a dispatch field lies.
struct QdbDispatchPlace {
  std::int32_t position = 0;
  std::int32_t length = 0;
  PathBuffer path;  ///< Empty when the record names no file; the best guess when there is no such file.
};

[[nodiscard]] StatusCode QDRV_dsp_locate(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record,
                                         QdbDispatchPlace* out);

// Both give `kFailed`, unreported, for a field of another kind.
/// The path of `QDRV_dsp_locate`, cut to the buffer.
[[nodiscard]] StatusCode QDRV_dsp_file(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, char* buffer,
                                       std::int32_t length);
/// The columns that locate the value. Any output may be null.
[[nodiscard]] StatusCode QDRV_dsp_fields(GlobalState* gsv, const QdbHandle* db, FieldId field, FieldId* size_id,
                                         FieldId* offset_id, FieldId* file_name_id);

/// The field that holds the values of an indirect field; `kNoField` for other kinds.
[[nodiscard]] StatusCode QDBF_indirect_target(GlobalState* gsv, const QdbHandle* db, FieldId field, FieldId* out);

/// The value of an automatic field: a part of the path of the database or of its descriptor.
std::string_view QDRV_aut_value(GlobalState* gsv, const QdbHandle* db, const QdbFieldEntry& entry);

using QdbExternalKey = std::array<char, 256>;

/// The key by which the driver of an external field knows the record. In the field's template, "${$FIELDNAME}" is its
/// name, "${$RECNO}" the record's number, and any other variable a field of the record.
[[nodiscard]] StatusCode QDRV_ext_key(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record,
                                      QdbExternalKey* out);

// The entries of a "QDBFIELD" driver. Each answers 0 for success. Numbers and dates travel as NUL-terminated text,
// dates as "yyyymmddhhmmss", and are written with a length of 0.
using QdbExternalSize = std::int16_t (*)(void* app_data, const char* key, std::int32_t* size);
using QdbExternalRead = std::int16_t (*)(void* app_data, const char* key, void* buffer, std::int32_t length);
using QdbExternalWrite = std::int16_t (*)(void* app_data, const char* key, const void* data, std::int32_t length);
/// Selects the records whose `field` holds one of the `keys`.
using QdbExternalReport = std::int16_t (*)(void* context, const char* field, const char* const* keys,
                                           std::int32_t key_count);
/// Selects among `count` records from `first` on, whose first has `key`: in `bits`, or through `report`.
using QdbExternalFilter = std::int16_t (*)(void* app_data, const char* key, const char* op, const char* operand,
                                           std::uint8_t* bits, std::int32_t count, std::int32_t first,
                                           QdbExternalReport report, void* context);

}  // namespace zum
