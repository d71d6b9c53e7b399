// The routines that serve the fields of one storage kind. Callers outside the database use "fields.h".
#pragma once

#include <cstdint>
#include <span>

#include "core/values/operator.h"
#include "storage/database/handle.h"
#include "storage/streams/file_stream.h"

namespace zum {

/// A null slot stands for the default driver's. Ranges are [first, end). Lengths are never negative. A write to the
/// record after the last appends one.
struct QdbFieldDriver {
  using Size = StatusCode(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record,
                          std::int32_t* length);
  using Read = StatusCode(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, void* buffer,
                          std::int32_t length);
  using Write = StatusCode(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, const void* data,
                           std::int32_t length);
  using ReadRange = StatusCode(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo first, RecNo end,
                               void* buffer, std::int32_t length);
  using WriteRange = StatusCode(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo first, RecNo end,
                                const void* data, std::int32_t length);
  using OpenStream = StatusCode(GlobalState* gsv, Dstr** out, QdbHandle* db, const QdbFieldEntry& entry, RecNo record,
                                DstrFileMode mode);
  using WriteStream = StatusCode(GlobalState* gsv, Dstr* source, QdbHandle* db, const QdbFieldEntry& entry,
                                 RecNo record);
  /// Sets bit `record - first` for each record that matches, and clears none. `work` holds at least the field's size.
  using Select = StatusCode(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo first, RecNo end,
                            TopicOp op, const QdbValue& operand, std::uint8_t* bits, std::span<std::uint8_t> work);

  Size* size = nullptr;
  Read* read = nullptr;
  Write* write = nullptr;
  ReadRange* read_range = nullptr;
  WriteRange* write_range = nullptr;
  OpenStream* open_stream = nullptr;
  WriteStream* write_stream = nullptr;
  Read* read_huge = nullptr;
  Write* write_huge = nullptr;
  Select* select = nullptr;
};

extern const QdbFieldDriver kDefaultFieldDriver;
extern const QdbFieldDriver kConstantFieldDriver;
extern const QdbFieldDriver kFixedFieldDriver;
extern const QdbFieldDriver kVariableFieldDriver;
extern const QdbFieldDriver kDispatchFieldDriver;
extern const QdbFieldDriver kCompoundFieldDriver;
extern const QdbFieldDriver kIndirectFieldDriver;
extern const QdbFieldDriver kExternalFieldDriver;
extern const QdbFieldDriver kAutomaticFieldDriver;
extern const QdbFieldDriver kWormFieldDriver;

const QdbFieldDriver& QdbDriverOf(QdbStorageKind kind);

/// The routine that serves the field in `slot`: `QdbSlot(entry, &QdbFieldDriver::select)(gsv, db, entry, ...)`.
template <typename Routine>
Routine* QdbSlot(const QdbFieldEntry& entry, Routine* QdbFieldDriver::*slot) {
  Routine* own = QdbDriverOf(entry.field->type.kind).*slot;
  return own != nullptr ? own : kDefaultFieldDriver.*slot;
}

/// Sets the bits of `count` records, in whole bytes.
void QdbSelectAll(std::uint8_t* bits, std::int32_t count);

/// Where the value of a variable-width field lies in its data file. Any output may be null.
[[nodiscard]] StatusCode QDRV_var_locate(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record,
                                         std::int64_t* position, std::int32_t* length, ChannelHandle* channel);

/// Reads the values of a variable-width field for `QDBF_read_values` in one read when they lie close together in the
/// data file, and tells whether it did. It reports nothing: values it does not read are left to be read one by one.
[[nodiscard]] bool QDRV_var_read_values(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo first,
                                        std::span<const std::int32_t> lengths, std::span<char> out);

/// Reports an error that takes the database's name, the field's name and up to two numbers, and returns its code.
/// Without an `entry` the field is named by its id.
StatusCode QDBF_report(GlobalState* gsv, MessageCode code, const QdbHandle* db, const QdbFieldEntry* entry,
                       FieldId field, std::int32_t first_number, std::int32_t second_number = 0);

}  // namespace zum
