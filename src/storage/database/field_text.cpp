// Values of every type as text.

#include <algorithm>
#include <cstring>

#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "messages/database_fields.h"
#include "storage/database/fields.h"
#include "storage/database/handle.h"
#include "storage/database/special_drivers.h"
#include "storage/database/value_text.h"
#include "storage/dates/date_format.h"

namespace zum {
namespace {

constexpr std::string_view kHexPrefix = "0x";

StatusCode FormatInteger(GlobalState* gsv, QdbHandle* db, const QdbField& field, RecNo record, std::span<char> out) {
  std::uint32_t value = 0;
  ZUM_TRY(QDBF_get_int(gsv, db, field.id, record, &value));
  // A date that is not set has a text too, "Invalid Date".
  const QdbValueType type = field.type.value_type;
  if (type == QdbValueType::kDate) {
    DT_format(gsv, nullptr, value, out.data(), out.size());
  } else if (type == QdbValueType::kXdate) {
    DT_xformat(gsv, nullptr, value, out.data(), out.size());
  } else if (field.flags.has(QdbFieldFlag::kHexData)) {
    // Two digits for each byte of the field: 255 in a two-byte field becomes 0x00FF.
    STR_snprintf(gsv, out.data(), out.size(), "0x%0*.*lX", 2 * field.size, 2 * field.size, value);
  } else {
    STR_snprintf(gsv, out.data(), out.size(), type == QdbValueType::kSigned ? "%ld" : "%lu", value);
  }
  return kOk;
}

StatusCode FormatFloat(GlobalState* gsv, QdbHandle* db, const QdbField& field, RecNo record, std::span<char> out) {
  Qfloat value;
  ZUM_TRY(QDBF_read(gsv, db, field.id, record, value.bytes.data(), kQdbFloatBytes));
  QFLOAT_format(gsv, value, out.data(), out.size());
  return kOk;
}

// Works in place: the raw bytes are read into the front of `out` and spread out into digits there.
// A value too long for the buffer is cut to whole bytes, without an error.
StatusCode FormatHexBytes(GlobalState* gsv, QdbHandle* db, const QdbField& field, RecNo record, std::span<char> out) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  const std::int32_t size = QDBF_size(gsv, db, field.id, record);
  if (size < 0) return kFailed;
  // Prefix and NUL take three bytes and each value byte takes two, so a buffer of 11 shows four
  // bytes. FormatValue lets in only buffers of three or more; with less, the subtraction would
  // wrap.
  const std::int32_t count = std::min(size, static_cast<std::int32_t>((out.size() - kHexPrefix.size() - 1) / 2));
  // One byte more, for the drivers that end what they read with a NUL.
  ZUM_TRY(QDBF_read(gsv, db, field.id, record, out.data(), count + 1));

  // From the last byte to the first, so that no digit lands on a byte that is still to come.
  char* digits = out.data() + kHexPrefix.size();
  digits[2 * count] = '\0';
  for (std::int32_t i = count - 1; i >= 0; --i) {
    // Byte i lies at out[i] and its digits go to out[2i + 2] and out[2i + 3], both above i. A byte
    // of 0xAB is 171, which gives the digits 10 and 11.
    const std::uint8_t byte = ByteOf(out[i]);
    digits[2 * i] = kDigits[byte / kDigits.size()];
    digits[2 * i + 1] = kDigits[byte % kDigits.size()];
  }
  // This comes last, since out[0] and out[1] hold raw bytes until the loop has converted them.
  kHexPrefix.copy(out.data(), kHexPrefix.size());
  return kOk;
}

StatusCode ReadText(GlobalState* gsv, QdbHandle* db, const QdbField& field, RecNo record, std::span<char> out,
                    QdbTextOptions options) {
  // An outside driver may not end its text.
  if (field.type.kind == QdbStorageKind::kExternal) std::fill(out.begin(), out.end(), '\0');
  ZUM_TRY(QDBF_read(gsv, db, field.id, record, out.data(), static_cast<std::int32_t>(out.size())));
  // A text that fills the buffer loses its last character to this. There is always a last byte, as
  // QDBF_get_text turns away lengths of zero and less.
  out.back() = '\0';
  if (options.has(QdbTextOption::kOneLine)) {
    const auto breaks_line = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
    std::replace_if(out.data(), out.data() + std::strlen(out.data()), breaks_line, ' ');
  }
  return kOk;
}

StatusCode FormatValue(GlobalState* gsv, QdbHandle* db, const QdbField& field, RecNo record, std::span<char> out,
                       QdbTextOptions options) {
  // The order matters: a dispatch field goes to its own routine whatever its value type, and
  // integers come before the hex test because FormatInteger writes hex in its own way. Hex bytes
  // need room beyond the prefix; a smaller buffer gets the raw text.
  if (field.type.kind == QdbStorageKind::kDispatch) {
    return QDRV_dsp_file(gsv, db, field.id, record, out.data(), static_cast<std::int32_t>(out.size()));
  }
  if (QdbIsInteger(field.type.value_type)) return FormatInteger(gsv, db, field, record, out);
  if (field.type.value_type == QdbValueType::kFloat) return FormatFloat(gsv, db, field, record, out);
  if (field.flags.has(QdbFieldFlag::kHexData) && out.size() > kHexPrefix.size()) {
    return FormatHexBytes(gsv, db, field, record, out);
  }
  return ReadText(gsv, db, field, record, out, options);
}

}  // namespace

StatusCode QDBF_write_string(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, const char* text) {
  if (text == nullptr) text = "";
  // The NUL counts as part of the value, so "abc" is written as four bytes and a null or empty
  // text as one.
  return QDBF_write(gsv, db, field, record, text, static_cast<std::int32_t>(std::strlen(text) + 1));
}

StatusCode QDBF_get_text(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, char* buffer,
                         std::int32_t length, QdbTextOptions options) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  // With no room even for a NUL, the call only tells whether the field exists.
  if (length <= 0) return entry != nullptr ? kOk : kFailed;
  const std::span out(buffer, static_cast<std::size_t>(length));
  if (entry != nullptr && FormatValue(gsv, db, *entry->field, record, out, options) == kOk) return kOk;
  *buffer = '\0';
  return kFailed;
}

// For types other than text, a string that cannot be parsed is reported but does not stop the
// write, and kQdbZeroStored then tells the caller. Null and empty text count as understood and
// bring no such report. If the write itself fails, its code is returned instead.
StatusCode QDBF_set_text(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo record, const char* text) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  if (entry == nullptr) return kFailed;
  const QdbValueType type = entry->field->type.value_type;
  if (type == QdbValueType::kText) return QDBF_write_string(gsv, db, field, record, text);

  const bool is_float = type == QdbValueType::kFloat;
  QdbValue value;
  const bool understood = text == nullptr || *text == '\0' || QdbParseValue(gsv, type, text, &value) == kOk;
  if (!understood) ReportError(gsv, is_float ? msg::kFieldBadFloat : msg::kFieldBadDate, text, entry->field->name);
  ZUM_TRY(is_float ? QDBF_write(gsv, db, field, record, value.real.bytes.data(), kQdbFloatBytes)
                   : QDBF_set_int(gsv, db, field, record, value.number));
  return understood ? kOk : kQdbZeroStored;
}

}  // namespace zum
