// The vocabulary of the record database: field types, flags and values.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/base/flags.h"
#include "core/base/status.h"
#include "core/numbers/qfloat.h"

namespace zum {

struct GlobalState;
struct QdbHandle;

/// A field's place among all fields of a database, from 0. Where it is a result, a negative one is a status.
using FieldId = std::int32_t;
/// A record's place in its table, from 0.
using RecNo = std::int32_t;

inline constexpr FieldId kNoField = -1;

/// Where a field's values live.
enum class QdbStorageKind : std::uint8_t {
  kNone = 0,
  kConstant = 1,   ///< In the descriptor: one value for all records.
  kFixed = 2,      ///< In a column of the table file.
  kVariable = 3,   ///< In a data file, located by the columns _OF and _SZ.
  kDispatch = 4,   ///< In an outside file, located by _FN, _OF and _SZ.
  kCompound = 5,   ///< Nowhere: built from other fields when it is read.
  kIndirect = 6,   ///< In the record of another field that _RN names.
  kExternal = 7,   ///< With a "QDBFIELD" driver.
  kAutomatic = 8,  ///< Nowhere: made from the database's names.
  kWorm = 9,       ///< In the field table: one value for the database.
};

enum class QdbValueType : std::uint8_t {
  kText = 0x00,
  kSigned = 0x10,
  kUnsigned = 0x20,
  kDate = 0x30,
  kFloat = 0x40,
  kXdate = 0x50,
};

/// Whether values of the type are integers of up to four bytes.
constexpr bool QdbIsInteger(QdbValueType type) {
  using enum QdbValueType;
  return type == kSigned || type == kUnsigned || type == kDate || type == kXdate;
}

/// A field's type byte: the storage kind in the low nibble and the value type in the high one.
struct QdbType {
  constexpr QdbType() = default;
  constexpr QdbType(QdbStorageKind storage, QdbValueType value = QdbValueType::kText)
      : kind(storage), value_type(value) {}

  static constexpr QdbType from_bits(int bits) {
    return {static_cast<QdbStorageKind>(bits & 0x0F), static_cast<QdbValueType>(bits & 0xF0)};
  }
  constexpr std::uint8_t bits() const { return ToNumber(kind) | ToNumber(value_type); }
  friend constexpr bool operator==(QdbType, QdbType) = default;

  QdbStorageKind kind = QdbStorageKind::kNone;
  QdbValueType value_type = QdbValueType::kText;
};

using QdbTypeName = std::array<char, 16>;

/// Writes a name such as "FIX-text" into `buffer` and returns it.
const char* QDB_type_name(GlobalState* gsv, QdbType type, QdbTypeName* buffer);

enum class QdbFieldFlag : std::uint8_t {
  kMinMax = 0x04,
  kNoCache = 0x08,  ///< Only reported back, by `QDBF_is_nocache`.
  kNoFast = 0x10,   ///< Whether the values lie in record order is not tracked.
  kCaseSensitive = 0x20,
  kIndexed = 0x40,
  kHexData = 0x80,  ///< Shown as hexadecimal text.
};
ZUM_FLAG_SET(QdbFieldFlags, QdbFieldFlag)

/// The flags of a field whose writes need upkeep.
inline constexpr QdbFieldFlags kQdbOrderFlags = QdbFieldFlag::kIndexed | QdbFieldFlag::kMinMax;

/// What the field table says of a field.
enum class QdbStateBit : std::uint8_t {
  kStale = 1,       ///< Its index and bounds are not to be used until they are rebuilt.
  kRunMarks = 2,    ///< Its index column carries valid marks on runs of equal values.
  kOutOfOrder = 4,  ///< Its variable-width values are not all NUL-terminated and back to back in record order.
};
ZUM_FLAG_SET(QdbFieldState, QdbStateBit)

enum class QdbOpenFlag : std::uint32_t {
  // How the name is looked for; the numbers are those of `FindType`. With none of them it is taken as it stands.
  kFindBeside = 1,
  kFindData = 2,
  kFindNear = 3,
  kFindHome = 4,
  kFindCommon = 5,

  // Bits 4 to 7 are the files' `OpenMode`. With neither of these they are opened for reading.
  kUpdate = 0x10,
  kCreate = 0x20,

  kDeferIndexes = 0x100,      ///< A write marks its field stale and leaves index and bounds alone.
  kWriteOnDemand = 0x200,     ///< A file is switched to update mode when it is written.
  kRegister = 0x400,          ///< The handle is registered under its path.
  kSequential = 0x800,        ///< The files' blocks age four times as fast in the cache.
  kLarge = 0x1000,            ///< Tables are separate files even when packed, and data files may reach 2 GB.
  kStyleDescriptor = 0x2000,  ///< The descriptor is that of the collection's style, whatever the marker says.
  kScratch = 0x4000,          ///< The files are the temporary stuff of a build, which nobody syncs to the disk.

  // Set by the database itself.
  kDescriptorOnly = 0x200000,
  kSharedSchema = 0x400000,
  kRetained = 0x800000,
};
ZUM_FLAG_SET(QdbOpenFlags, QdbOpenFlag)

/// A value to compare or to search for. The field's value type tells which member counts. A text is borrowed.
struct QdbValue {
  constexpr QdbValue() = default;
  constexpr QdbValue(std::string_view value) : text(value) {}
  constexpr QdbValue(const char* value) : text(value) {}
  constexpr QdbValue(std::int32_t value) : number(value) {}
  constexpr QdbValue(std::uint32_t value) : number(static_cast<std::int32_t>(value)) {}
  constexpr QdbValue(const Qfloat& value) : real(value) {}

  constexpr std::uint32_t unsigned_number() const { return static_cast<std::uint32_t>(number); }

  std::string_view text;    ///< Without a NUL.
  std::int32_t number = 0;  ///< Integers and dates.
  Qfloat real;
};

/// The value that `length` stored bytes stand for. A text ends at its first NUL.
QdbValue QdbStoredValue(QdbValueType type, const void* bytes, std::int32_t length);

inline constexpr std::int32_t kQdbIntBytes = 4;
inline constexpr std::int32_t kQdbFloatBytes = 8;

/// The little-endian integer of 1 to 4 bytes; 0 for any other width.
std::int32_t QDB_int_load(const void* bytes, std::int32_t width, bool is_unsigned);
/// Stores the low `width` bytes. Fails, without a report, when the value does not fit them.
[[nodiscard]] StatusCode QDB_int_store(void* bytes, std::int32_t value, std::int32_t width, bool is_unsigned);

}  // namespace zum
