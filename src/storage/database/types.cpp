/*
 * Turns stored bytes into values and back, and field types into short names. QdbStoredValue picks
 * the reading by value type and leaves integers to QDB_int_load, which QDB_int_store also uses to
 * check what it has written.
 */
#include "storage/database/types.h"

#include <algorithm>
#include <cstring>

#include "core/base/bytes.h"
#include "core/runtime/format.h"

namespace zum {
namespace {

// The position is the number of the storage kind. The suffixes below go by the high nibble, so
// kFloat, 0x40, finds entry 4.
constexpr std::array kKindNames = {"   ", "CON", "FIX", "VAR", "DSP", "CMP", "IND", "EXT", "AUT", "WRM"};
constexpr std::array kValueTypeSuffixes = {"-text", "-sign", "-unsg", "-date", "-floa", "-xdat"};

constexpr bool IsIntWidth(std::int32_t width) { return width >= 1 && width <= kQdbIntBytes; }

}  // namespace

const char* QDB_type_name(GlobalState* gsv, QdbType type, QdbTypeName* buffer) {
  const std::size_t kind = ToNumber(type.kind);
  const std::size_t value_type = ToNumber(type.value_type) >> 4;
  STR_snprintf(gsv, buffer->data(), buffer->size(), "%s%s", kKindNames[kind < kKindNames.size() ? kind : 0],
               value_type < kValueTypeSuffixes.size() ? kValueTypeSuffixes[value_type] : "     ");
  return buffer->data();
}

QdbValue QdbStoredValue(QdbValueType type, const void* bytes, std::int32_t length) {
  if (length <= 0) return {};
  if (QdbIsInteger(type)) return QDB_int_load(bytes, std::min(length, kQdbIntBytes), type != QdbValueType::kSigned);
  if (type == QdbValueType::kFloat) {
    Qfloat real;
    std::memcpy(real.bytes.data(), bytes, std::min(length, kQdbFloatBytes));
    return real;
  }
  const std::string_view text(static_cast<const char*>(bytes), length);
  // Without a NUL the whole length is the text.
  return text.substr(0, text.find('\0'));
}

std::int32_t QDB_int_load(const void* bytes, std::int32_t width, bool is_unsigned) {
  if (!IsIntWidth(width)) return 0;
  const std::uint32_t value = LoadUnsigned(static_cast<const std::uint8_t*>(bytes), width);
  const std::uint32_t sign_bit = is_unsigned ? 0 : 1U << (8 * width - 1);
  // Extends the sign: the single byte 0xFF gives 0x7F - 0x80 = -1. For unsigned values the sign
  // bit is 0 and nothing changes.
  return static_cast<std::int32_t>((value ^ sign_bit) - sign_bit);
}

StatusCode QDB_int_store(void* bytes, std::int32_t value, std::int32_t width, bool is_unsigned) {
  auto* out = static_cast<std::uint8_t*>(bytes);
  if (!IsIntWidth(width)) {
    *out = 0;
    return kFailed;
  }
  StoreUnsigned(out, width, static_cast<std::uint32_t>(value));
  // Reading back shows whether the value fitted. 300 in one byte comes back as 44 and fails, but
  // the byte is already written.
  return QDB_int_load(out, width, is_unsigned) == value ? kOk : kFailed;
}

}  // namespace zum
