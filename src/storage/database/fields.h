// Reading and writing the values of a record database. The QDBF routines take a field's id, the QDBN routines its name.
//
// Every failure is reported. A routine that returns a size, a count or an id returns a negative status when it fails.
// Ranges of records are [first, end). A write to the record after the last of its table appends a record.
#pragma once

#include <cstdint>
#include <span>

#include "core/values/operator.h"
#include "storage/database/types.h"
#include "storage/streams/file_stream.h"

namespace zum {

// Bytes.

[[nodiscard]] std::int32_t QDBF_size(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record);
/// Reads at most `length` bytes of the value. A stored value that leaves room is followed by a NUL.
[[nodiscard]] StatusCode QDBF_read(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, void* buffer,
                                   std::int32_t length);
/// Pads or cuts the value of a fixed-width field to its width, and keeps the field's index and bounds current.
[[nodiscard]] StatusCode QDBF_write(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, const void* data,
                                    std::int32_t length);
/// Reads the values back to back, as far as the buffer reaches. An empty variable-width value gives one NUL.
[[nodiscard]] StatusCode QDBF_read_range(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo first, RecNo end,
                                         void* buffer, std::int32_t length);
/// Reads the value of each record `first + i` as `QDBF_read` of `lengths[i]` bytes would, the room after a shorter
/// value cleared, one after the other into `out`, which holds the sum of `lengths`. The values of a variable-width
/// field that lie close together are read from the file at once; a record of length 0 is not looked at. A failure is
/// reported as the reads one by one report it, with the record that fails.
[[nodiscard]] StatusCode QDBF_read_values(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo first,
                                          std::span<const std::int32_t> lengths, std::span<char> out);
/// Writes consecutive fixed-width values. The field's index and bounds become stale.
[[nodiscard]] StatusCode QDBF_write_range(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo first, RecNo end,
                                          const void* data, std::int32_t length);
/// The stream must be freed before the database is closed.
[[nodiscard]] StatusCode QDBF_open_stream(GlobalState* gsv, Dstr** out, QdbHandle* db, FieldId field, RecNo record,
                                          DstrFileMode mode);
/// Stores the characters of `source`, up to its end. The field's index and bounds become stale.
[[nodiscard]] StatusCode QDBF_write_stream(GlobalState* gsv, Dstr* source, QdbHandle* db, FieldId field, RecNo record);
/// Adds nothing after a variable-width value.
[[nodiscard]] StatusCode QDBF_read_huge(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, void* buffer,
                                        std::int32_t length);
/// `QDBF_write`, except that a value longer than `kMaxPlainValue` makes the field's index and bounds stale.
[[nodiscard]] StatusCode QDBF_write_huge(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, const void* data,
                                         std::int32_t length);

inline constexpr std::int32_t kMaxPlainValue = 0x7FFF;

// Both read the whole value, and a NUL after it, into a new block of the root heap. An empty value gives null and 0.
// `length` may be null.
[[nodiscard]] StatusCode QDBF_read_alloc(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, char** out,
                                         std::int32_t* length);
[[nodiscard]] StatusCode QDBF_read_alloc_huge(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, char** out,
                                              std::int32_t* length);
void QDBF_free_value(GlobalState* gsv, const void* value);
inline void QDBF_free_value_huge(GlobalState* gsv, const void* value) { QDBF_free_value(gsv, value); }

// Integers and dates.

[[nodiscard]] StatusCode QDBF_get_int(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, std::int32_t* out);
[[nodiscard]] inline StatusCode QDBF_get_int(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record,
                                             std::uint32_t* out) {
  return QDBF_get_int(gsv, db, field, record, reinterpret_cast<std::int32_t*>(out));
}
/// The integers of the records [first, end), as `QDBF_get_int` gives them, read a stretch of records at a time.
[[nodiscard]] StatusCode QDBF_get_ints(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo first, RecNo end,
                                       std::span<std::int32_t> out);
/// Fails, and changes nothing, when the value does not fit the field.
[[nodiscard]] StatusCode QDBF_set_int(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, std::int32_t value);

/// Whether `stored` stands to `operand` as `op` says.
bool QDBF_compare(GlobalState* gsv, QdbValueType type, TopicOp op, const QdbValue& stored, const QdbValue& operand);

// Text. A null text is the empty one.

/// Writes the text with its NUL.
[[nodiscard]] StatusCode QDBF_write_string(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record,
                                           const char* text);

enum class QdbTextOption : std::uint8_t {
  kOneLine = 2,  ///< Tabs and line ends become blanks.
};
ZUM_FLAG_SET(QdbTextOptions, QdbTextOption)

/// The value of any type as a NUL-terminated text, cut to the buffer; for a dispatch field, the name of its file.
/// A failure leaves the empty text.
[[nodiscard]] StatusCode QDBF_get_text(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, char* buffer,
                                       std::int32_t length, QdbTextOptions options = {});

/// The answer of `QDBF_set_text` when it has reported a text that is no date or number, and has stored 0.
inline constexpr StatusCode kQdbZeroStored = 1;

/// Stores the value that `text` stands for in the field's type.
[[nodiscard]] StatusCode QDBF_set_text(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, const char* text);

// Properties.

/// Null for a field that does not exist.
const char* QDBF_name(GlobalState* gsv, const QdbHandle* db, FieldId field);
/// Of kind `QdbStorageKind::kNone` for a field that does not exist.
QdbType QDBF_type(GlobalState* gsv, const QdbHandle* db, FieldId field);
/// 0 unless the field is of fixed width.
std::int32_t QDBF_width(GlobalState* gsv, const QdbHandle* db, FieldId field);
/// The most bytes that one value of the field can be given, NUL included; a longer value is refused. A fixed-width
/// field takes any value and keeps its width; -2 for a field that does not exist.
std::int32_t QDBF_longest_value(GlobalState* gsv, const QdbHandle* db, FieldId field);
/// The records in the field's table.
std::int32_t QDBF_count(GlobalState* gsv, const QdbHandle* db, FieldId field);
/// 0 when the table has no limit.
std::int32_t QDBF_max_records(GlobalState* gsv, const QdbHandle* db, FieldId field);
/// False for a field that does not exist.
bool QDBF_is_nocache(GlobalState* gsv, const QdbHandle* db, FieldId field);

// Columns.

/// Appends records with an empty value until the field's table has `count`.
[[nodiscard]] StatusCode QDBF_grow(GlobalState* gsv, QdbHandle* db, FieldId field, std::int32_t count);
/// The same, but a variable-width field gets the empty text with its NUL.
[[nodiscard]] StatusCode QDBF_grow_blank(GlobalState* gsv, QdbHandle* db, FieldId field, std::int32_t count);
/// The records up to and including the last whose integer is not negative.
[[nodiscard]] std::int32_t QDBF_used_count(GlobalState* gsv, QdbHandle* db, FieldId field);
/// Copies values to consecutive records from `target_start` on. `skip` has a bit for each source record from record 0,
/// set for those to pass over.
[[nodiscard]] StatusCode QDBF_copy(GlobalState* gsv, QdbHandle* target, FieldId target_field, RecNo target_start,
                                   QdbHandle* source, FieldId source_field, RecNo first, RecNo end,
                                   const std::uint8_t* skip = nullptr);
/// Moves `count` values of a fixed-width field. The two ranges may overlap.
[[nodiscard]] StatusCode QDBF_move(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo from, RecNo to,
                                   std::int32_t count);

// By name, in any case.

/// `msg::kQdbNoSuchField`, without a report, when there is no such field or either argument is null.
FieldId QDBN_find_field(GlobalState* gsv, const QdbHandle* db, const char* name);
/// The same with a report.
FieldId QDBN_field_id(GlobalState* gsv, const QdbHandle* db, const char* name);

std::int32_t QDBN_count(GlobalState* gsv, const QdbHandle* db, const char* name);
[[nodiscard]] std::int32_t QDBN_size(GlobalState* gsv, QdbHandle* db, const char* name, RecNo record);
[[nodiscard]] StatusCode QDBN_read(GlobalState* gsv, QdbHandle* db, const char* name, RecNo record, void* buffer,
                                   std::int32_t length);
[[nodiscard]] StatusCode QDBN_write(GlobalState* gsv, QdbHandle* db, const char* name, RecNo record, const void* data,
                                    std::int32_t length);
[[nodiscard]] StatusCode QDBN_read_range(GlobalState* gsv, QdbHandle* db, const char* name, RecNo first, RecNo end,
                                         void* buffer, std::int32_t length);
[[nodiscard]] StatusCode QDBN_write_string(GlobalState* gsv, QdbHandle* db, const char* name, RecNo record,
                                           const char* text);
[[nodiscard]] StatusCode QDBN_get_int(GlobalState* gsv, QdbHandle* db, const char* name, RecNo record,
                                      std::int32_t* out);
[[nodiscard]] inline StatusCode QDBN_get_int(GlobalState* gsv, QdbHandle* db, const char* name, RecNo record,
                                             std::uint32_t* out) {
  return QDBN_get_int(gsv, db, name, record, reinterpret_cast<std::int32_t*>(out));
}
[[nodiscard]] StatusCode QDBN_set_int(GlobalState* gsv, QdbHandle* db, const char* name, RecNo record,
                                      std::int32_t value);
[[nodiscard]] StatusCode QDBN_get_text(GlobalState* gsv, QdbHandle* db, const char* name, RecNo record, char* buffer,
                                       std::int32_t length, QdbTextOptions options = {});
[[nodiscard]] StatusCode QDBN_set_text(GlobalState* gsv, QdbHandle* db, const char* name, RecNo record,
                                       const char* text);

}  // namespace zum
