// Dates written as text. A format is a template of `UTL_expand` with these variables:
//
//   yyyy yy anno     year: four digits, two, Roman          hh24 hh hh12   hour
//   mm m0 mon month  month: two digits, bare, short, full   mi ss          minute, second
//   dd d0 ddd        day: two digits, bare, of the year     am ap          the long and short word for AM or PM
//   w dy day         weekday: number, short, full           q              quarter
//   gmt              prints nothing, and puts the rest of the format into UTC
//
// "$MON" prints its word in capitals, "$Mon" capitalised, and "$mon" as the message database has it. A null format
// means the preference `date_export`, else the installation's default. Results are those of `UTL_expand`.
#pragma once

#include <cstddef>
#include <span>

#include "core/base/status.h"
#include "core/dates/date.h"
#include "core/language/expand.h"

namespace zum {

/// The format of logs and stamps.
inline constexpr char kLogDateFormat[] = "$Dy $Mon $dd $hh24:$mi:$ss $yyyy";

// For a date of 0, both write "Invalid Date" and fail.
StatusCode DT_format(GlobalState* gsv, const char* format, DATE date, char* out, std::size_t size);
StatusCode DT_xformat(GlobalState* gsv, const char* format, XDATE date, char* out, std::size_t size);
/// `DT_format` with variables of the caller's, which go before the date's own.
StatusCode DT_format_with(GlobalState* gsv, const char* format, DATE date, char* out, std::size_t size,
                          std::span<ExpandVariable> variables);

/// Formats parts that `DT_split` or `DT_xsplit` gave.
StatusCode DT_expand_format(GlobalState* gsv, const char* format, const DateParts& parts, char* out, std::size_t size,
                            std::span<ExpandVariable> variables = {});

/// The current time in `kLogDateFormat`, valid until the next call; null before `DT_init`.
const char* DT_now_text(GlobalState* gsv);

/// Lets a changed preference `date_export` take effect.
void DT_reset_export_format(GlobalState* gsv);

}  // namespace zum
