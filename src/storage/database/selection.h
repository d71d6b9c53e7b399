// Selection: which records of a range stand to an operand as a field operator says. Bit i is record `first` + i; the
// bits that fill up the last byte mean nothing.
#pragma once

#include <cstdint>
#include <span>

#include "core/ranges/bit_vector.h"
#include "core/values/operator.h"
#include "storage/database/field_index.h"

namespace zum {

/// As the end of a selection: the end of the table.
inline constexpr RecNo kQdbLastRecord = -1;

/// Reads `text` as a value of the field's type. A text value borrows it. `entry` may be null.
[[nodiscard]] StatusCode QDBF_parse_operand(GlobalState* gsv, QdbHandle* db, FieldId field, TopicOp op,
                                            const char* text, const QdbFieldEntry** entry, QdbValue* out);

/// Combines the matches of [first, end), which stops at the table's end, into `bits`. `work` must hold the field's
/// size, and should hold its longest value. Fails for a table without records. A scan lets other tasks run, and fails
/// when its own is to end.
[[nodiscard]] StatusCode QDBF_select(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo first, RecNo end, TopicOp op,
                                     const char* operand, std::uint8_t* bits, std::span<std::uint8_t> work,
                                     BitOp combination = BitOp::kCopy);
/// Adds the matches of a range within the table to `bits`, in one go.
[[nodiscard]] StatusCode QDBF_select_raw(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo first, RecNo end,
                                         TopicOp op, const QdbValue& operand, std::uint8_t* bits,
                                         std::span<std::uint8_t> work);

/// Without reading the records: `kOk` and whether all of them match, or none; else `kQdbUndecided`.
[[nodiscard]] StatusCode QDBF_may_match(GlobalState* gsv, QdbHandle* db, FieldId field, TopicOp op, const char* operand,
                                        bool* all);

}  // namespace zum
