/*
 * Turns dates into text by expanding a template. The public entries split a packed date into parts
 * and end in `DT_expand_format`, which gives `UTL_expand` a lookup that is asked for variables by
 * name. That lookup tries the UTC switch, the Roman year, the numbers and then the words. A null
 * template is replaced by one cached in `gsv->dates`, which stays until `DT_reset_export_format`
 * drops it.
 */
#include "storage/dates/date_format.h"

#include <optional>
#include <string>
#include <utility>

#include "core/base/characters.h"
#include "core/dates/clock.h"
#include "core/dates/date_state.h"
#include "core/runtime/format.h"
#include "core/runtime/heap.h"
#include "core/runtime/message_text.h"
#include "core/runtime/services.h"
#include "core/strings/collation.h"
#include "core/strings/strings.h"
#include "messages/date_texts.h"
#include "storage/dates/date_words.h"
#include "storage/lexer/date_lexers.h"

namespace zum {
namespace {

using enum DateFormatToken;

constexpr int kNoon = 12;

/// The token that `name` begins with. The rest of the name does not count.
DateFormatToken FirstToken(GlobalState* gsv, const char* name) { return UTL_date_format_token(UpperCase(gsv, name)); }

struct PaddedNumber {
  std::int32_t value;
  int digits;  ///< At least.
};

// Month and day of the year count from 0 in `parts` and are raised by one here, while the day of
// the month is printed as it stands. An empty result sends the caller on to the words.
std::optional<PaddedNumber> NumberFor(DateFormatToken token, const DateParts& parts) {
  constexpr int kMonthsPerQuarter = 3;
  // clang-format off
  switch (token) {
    case kYyyy: return {{parts.year % 10000, 4}};
    case kYy:   return {{parts.year % 100, 2}};
    // December is month 11, and 11 / 3 + 1 gives quarter 4.
    case kQ:    return {{parts.month / kMonthsPerQuarter + 1, 1}};
    case kMm:   return {{parts.month + 1, 2}};
    case kM0:   return {{parts.month + 1, 1}};
    case kDdd:  return {{parts.day_of_year + 1, 3}};
    case kDd:   return {{parts.day, 2}};
    case kD0:   return {{parts.day, 1}};
    case kW:    return {{parts.weekday, 1}};
    case kHh24: return {{parts.hour, 2}};
    // Hours 0 and 12 both leave remainder 0 and print as 12; hour 15 prints as 03.
    case kHh12: return {{parts.hour % kNoon == 0 ? kNoon : parts.hour % kNoon, 2}};
    case kMi:   return {{parts.minute, 2}};
    case kSs:   return {{parts.second, 2}};
    default:    return std::nullopt;
  }
  // clang-format on
}

const char* WordFor(GlobalState* gsv, DateFormatToken token, const DateParts& parts) {
  // clang-format off
  switch (token) {
    case kMonth: return DateWord(gsv, msg::kDateJanuary, parts.month);
    case kMon:   return DateWord(gsv, msg::kDateShortJanuary, parts.month);
    case kDay:   return DateWord(gsv, msg::kDateSunday, parts.weekday);
    case kDy:    return DateWord(gsv, msg::kDateShortSunday, parts.weekday);
    // The division gives 0 for hours 0 to 11 and 1 for hours 12 to 23, which selects the word.
    case kAm:    return DateWord(gsv, msg::kDateAm, parts.hour / kNoon);
    case kAp:    return DateWord(gsv, msg::kDateShortAm, parts.hour / kNoon);
    default:     return nullptr;
  }
  // clang-format on
}

/// Gives `word` the capitals that the variable's name was written with.
void CapitalizeLike(GlobalState* gsv, const char* name, char* word) {
  // An upper-case first letter is not the terminator, so reading `name[1]` below stays within the
  // string.
  if (!IsUpper(gsv, name[0])) return;
  if (IsUpper(gsv, name[1])) {
    STR_upcase(gsv, word);
  } else {
    word[0] = ToUpper(gsv, word[0]);
  }
}

/// Writes the value of a date variable, and fails for any other name. "gmt" changes `parts`.
StatusCode DT_format_token(GlobalState* gsv, DateParts& parts, const char* name, char* out, std::size_t room) {
  // Matching works on an upper-case form; `name` keeps its own spelling, which later decides the
  // capitals.
  const DateFormatToken token = FirstToken(gsv, name);
  if (token == kGmt) {
    // `parts` belongs to the whole expansion, so variables looked up after this one see UTC, while
    // text already written keeps the earlier time.
    parts = DateInUtc(gsv, parts);
    STR_copy(gsv, out, "", room);
  } else if (token == kAnno) {
    STR_snprintf(gsv, out, room, IsUpper(gsv, name[0]) ? "%R" : "%r", parts.year);
  } else if (const std::optional<PaddedNumber> number = NumberFor(token, parts)) {
    // The width is a minimum filled with zeros: 2005 under `yy` becomes 5 and prints as "05".
    STR_snprintf(gsv, out, room, "%0*d", number->digits, number->value);
  } else if (const char* word = WordFor(gsv, token, parts)) {
    // Capitals are changed in the copy in `out`, never in the word that `WordFor` returned.
    if (STR_copy(gsv, out, word, room) > 0) CapitalizeLike(gsv, name, out);
  } else {
    return kFailed;
  }
  return kOk;
}

/// Null when there is none to be had.
const char* ExportFormat(GlobalState* gsv) {
  // A reference to the cache slot, so the assignment below fills it. If that yields null, the next
  // call tries again.
  const char*& format = gsv->dates->export_format;
  if (format == nullptr) {
    const ConfigServices* config = gsv->config_services;
    const char* preferred = config != nullptr ? config->preference_text(gsv, "date_export") : nullptr;
    format =
        preferred != nullptr ? HEAP_strdup(gsv, gsv->root_heap, preferred) : MSG_text_dup(gsv, msg::kDefaultDateFormat);
  }
  return format;
}

StatusCode RefuseDate(GlobalState* gsv, char* out, std::size_t size) {
  STR_copy(gsv, out, "Invalid Date", size);
  return kFailed;
}

}  // namespace

StatusCode DT_expand_format(GlobalState* gsv, const char* format, const DateParts& parts, char* out, std::size_t size,
                            std::span<ExpandVariable> variables) {
  if (format == nullptr) format = ExportFormat(gsv);
  if (format == nullptr) return RefuseDate(gsv, out, size);
  // A copy, because "gmt" rewrites the parts: the caller's stay untouched, and each expansion
  // starts from the time it was given.
  DateParts shown = parts;
  const auto lookup = [&](const char* name, char* value, std::size_t room) {
    return DT_format_token(gsv, shown, name, value, room);
  };
  return UTL_expand(gsv, format, out, size, {.variables = variables, .lookup = lookup});
}

StatusCode DT_format_with(GlobalState* gsv, const char* format, DATE date, char* out, std::size_t size,
                          std::span<ExpandVariable> variables) {
  if (date == kNoDate) return RefuseDate(gsv, out, size);
  DateParts parts;
  DT_split(gsv, date, &parts);
  return DT_expand_format(gsv, format, parts, out, size, variables);
}

StatusCode DT_format(GlobalState* gsv, const char* format, DATE date, char* out, std::size_t size) {
  return DT_format_with(gsv, format, date, out, size, {});
}

StatusCode DT_xformat(GlobalState* gsv, const char* format, XDATE date, char* out, std::size_t size) {
  if (date == kNoDate) return RefuseDate(gsv, out, size);
  DateParts parts;
  DT_xsplit(gsv, date, &parts);
  return DT_expand_format(gsv, format, parts, out, size);
}

const char* DT_now_text(GlobalState* gsv) {
  if (gsv->dates == nullptr) return nullptr;
  auto& text = gsv->dates->now_text;
  DT_format(gsv, kLogDateFormat, DT_now(gsv), text.data(), text.size());
  return text.data();
}

void DT_reset_export_format(GlobalState* gsv) {
  // The slot is emptied as its string is freed, so the next null format loads the preference again
  // instead of using freed memory.
  HEAP_free(gsv, gsv->root_heap, std::exchange(gsv->dates->export_format, nullptr));
}

}  // namespace zum
