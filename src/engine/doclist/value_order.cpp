// The order of typed field values, for sorting.

#include "core/base/characters.h"
#include "engine/doclist/access.h"

namespace zum {
namespace {

/// Values of different classes order by their class.
enum class ValueClass { kUnknown, kText, kFloat, kInteger, kDate, kXdate };

/// In a text's type byte: the text lies outside its table, so that what was read is only a file's name.
constexpr std::uint8_t kOutsideText = 0x04;

// Signed and unsigned share a class, so they compare by number. A type not listed falls through to
// `kUnknown`.
ValueClass ClassOf(QdbValueType type) {
  switch (type) {
    case QdbValueType::kText:
      return ValueClass::kText;
    case QdbValueType::kFloat:
      return ValueClass::kFloat;
    case QdbValueType::kSigned:
    case QdbValueType::kUnsigned:
      return ValueClass::kInteger;
    case QdbValueType::kDate:
      return ValueClass::kDate;
    case QdbValueType::kXdate:
      return ValueClass::kXdate;
  }
  return ValueClass::kUnknown;
}

template <typename T>
int Order(T a, T b) {
  // Gives -1, 0 or 1 without a subtraction of the values, which could overflow.
  return (a > b) - (a < b);
}

QdbValueType TypeOf(const DlstTypedValue& value) { return QdbType::from_bits(value.type).value_type; }

// A signed value is read as 32 bits, so 0xFFFFFFFF counts as -1 and sorts below an unsigned 0. The
// 64-bit result has room for both ranges.
std::int64_t NumberOf(const DlstTypedValue& value) {
  if (TypeOf(value) == QdbValueType::kSigned) return static_cast<std::int32_t>(value.number);
  return value.number;
}

// A float is held as raw bytes in `text`, not in `number`.
Qfloat FloatOf(const DlstTypedValue& value) {
  return QdbStoredValue(QdbValueType::kFloat, value.text.data(), kQdbFloatBytes).real;
}

int CompareTexts(GlobalState* gsv, const DlstTypedValue& a, const DlstTypedValue& b) {
  const bool a_outside = (a.type & kOutsideText) != 0;
  const bool b_outside = (b.type & kOutsideText) != 0;
  // Two outside texts cannot be ordered, as only file names were read. A single one sorts before
  // any text that was read.
  if (a_outside && b_outside) return kNotComparable;
  if (a_outside || b_outside) return a_outside ? -1 : 1;
  return Order(Strcmp(gsv, a.text.data(), b.text.data()), 0);
}

}  // namespace

int DlstValueCompare(GlobalState* gsv, const DlstTypedValue& a, const DlstTypedValue& b) {
  const ValueClass a_class = ClassOf(TypeOf(a));
  const ValueClass b_class = ClassOf(TypeOf(b));
  if (a_class == ValueClass::kUnknown || b_class == ValueClass::kUnknown) return kNotComparable;
  // The order of the enumerators decides: a text sorts before an integer, whatever they hold.
  if (a_class != b_class) return Order(a_class, b_class);
  if (a_class == ValueClass::kText) return CompareTexts(gsv, a, b);
  if (a_class == ValueClass::kFloat) return Order(QFLOAT_compare(FloatOf(a), FloatOf(b)), 0);
  return Order(NumberOf(a), NumberOf(b));
}

}  // namespace zum
