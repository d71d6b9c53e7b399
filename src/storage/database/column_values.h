// Typed values and order columns, as searches, indexes and bounds read and write them.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/function_ref.h"
#include "storage/database/handle.h"

namespace zum {

/// Whether all records share the field's one value.
inline bool QdbHoldsOneValue(const QdbField& field) {
  using enum QdbStorageKind;
  return field.type.kind == kConstant || field.type.kind == kAutomatic || field.type.kind == kWorm;
}

/// A value that owns its text, and keeps a NUL after it.
class QdbHeldValue {
 public:
  QdbHeldValue() = default;
  explicit QdbHeldValue(const QdbValue& value) { assign(value); }
  QdbHeldValue(const QdbHeldValue&) = delete;
  QdbHeldValue& operator=(const QdbHeldValue&) = delete;

  const QdbValue& get() const { return value_; }

  void assign(const QdbValue& value);
  /// Takes `value` as `field` would store it: a text is cut to a fixed width.
  void assign_as_stored(const QdbField& field, QdbValue value);
  /// Takes the whole value of a record, however long.
  [[nodiscard]] StatusCode read(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record);

 private:
  [[nodiscard]] StatusCode read_text(GlobalState* gsv, QdbHandle* db, const QdbField& field, RecNo record);

  std::string bytes_;
  QdbValue value_{""};
};

/// Stores a value of the field's type. A text must be followed by a NUL.
[[nodiscard]] StatusCode QdbWriteValue(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record,
                                       const QdbValue& value);

/// The record that an entry of an order column names.
[[nodiscard]] StatusCode QdbOrderEntry(GlobalState* gsv, QdbHandle* db, FieldId order, std::int32_t position,
                                       RecNo* out);

/// Visits the integers of the records [first, end) in order, until an answer is not `kOk`; that is returned.
[[nodiscard]] StatusCode QdbEachInteger(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo first, RecNo end,
                                        FunctionRef<StatusCode(RecNo record, std::int32_t value)> visit);

/// The entry among the first `count` of an order column that names `record`. May answer `kQdbNotFound`.
[[nodiscard]] StatusCode QdbOrderPosition(GlobalState* gsv, QdbHandle* db, FieldId order, std::int32_t count,
                                          RecNo record, std::int32_t* out);

enum class QdbRunEdge : bool { kLower, kUpper };

/// Where the entries equal to `key` start or end in the field's index; where they would, when there are none.
[[nodiscard]] StatusCode QdbIndexEdge(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry,
                                      const QdbHeldValue& key, QdbRunEdge edge, std::int32_t* out);

}  // namespace zum
