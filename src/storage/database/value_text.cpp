/*
 * Dispatches on the value type: floats, dates and integers each go to their own parser, and any
 * other type keeps the text pointer itself.
 */
#include "storage/database/value_text.h"

#include "core/strings/strings.h"
#include "storage/dates/date_parser.h"

namespace zum {

StatusCode QdbParseValue(GlobalState* gsv, QdbValueType type, const char* text, QdbValue* out) {
  *out = {};
  if (type == QdbValueType::kFloat) return QFLOAT_parse(gsv, text, &out->real);
  if (type == QdbValueType::kDate || type == QdbValueType::kXdate) {
    std::uint32_t date = kNoDate;
    // Parsing into a local leaves `*out` cleared when `ZUM_TRY` returns early.
    ZUM_TRY(type == QdbValueType::kDate ? DT_parse(gsv, text, &date) : DT_xparse(gsv, text, &date));
    *out = date;
  } else {
    *out = QdbIsInteger(type) ? QdbValue(STR_atoi(text)) : QdbValue(text);
  }
  return kOk;
}

}  // namespace zum
