#include "storage/dates/date_parser.h"

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/characters.h"
#include "core/dates/clock.h"
#include "core/dates/date_state.h"
#include "core/runtime/message.h"
#include "core/strings/collation.h"
#include "messages/date_texts.h"
#include "messages/general.h"
#include "storage/dates/date_patterns.h"
#include "storage/dates/date_words.h"
#include "storage/lexer/date_lexers.h"
#include "storage/lexer/lexer.h"

namespace zum {
namespace {

constexpr std::pair<const char*, DateOrder> kOrders[] = {{"MDY", DateOrder::kMdy},
                                                         {"DMY", DateOrder::kDmy},
                                                         {"YMD", DateOrder::kYmd},
                                                         {"USA", DateOrder::kUsa},
                                                         {"EUR", DateOrder::kEur}};

/// In minutes east of UTC.
constexpr std::pair<std::string_view, std::int32_t> kZones[] = {{"GMT", 0},    {"EDT", -240}, {"EST", -300},
                                                                {"CDT", -300}, {"CST", -360}, {"MDT", -360},
                                                                {"MST", -420}, {"PDT", -420}, {"PST", -480}};

struct RelativeWord {
  MessageCode word;
  int days;
  bool at_midnight;
};

constexpr RelativeWord kRelativeWords[] = {{msg::kDateYesterday, -1, true},
                                           {msg::kDateToday, 0, true},
                                           {msg::kDateNow, 0, false},
                                           {msg::kDateTomorrow, 1, true}};

/// Reads "+n" or "-n"; anything else is 0.
std::int64_t SignedDays(std::string_view text) {
  if (text.starts_with('+')) return LeadingNumber(text.substr(1));
  return text.starts_with('-') ? -LeadingNumber(text.substr(1)) : 0;
}

/// Sorts the tokens of one text: times and zones go straight into the parts, the rest become items for the patterns.
class DateReader {
 public:
  /// Fetches the month names now, since reading the message database may let another task at the shared lexer.
  DateReader(GlobalState* gsv, DateParts* parts) : gsv_(gsv), parts_(parts) {
    for (int month = 0; month < kMonthsPerYear; ++month)
      months_[month] = DateWord(gsv, msg::kDateJanuary, month);
  }

  StatusCode read_line(std::string_view upper_text) {
    constexpr std::size_t kMaxItems = 63;
    Lexer* lexer = UTL_date_input_lexer(gsv_);
    if (lexer == nullptr || LEX_reset(gsv_, lexer, upper_text) != kOk) return kFailed;
    while (items_.size() < kMaxItems) {
      std::string_view text;
      const int token = LEX_match(gsv_, lexer, &text);
      if (token == kEnd || token == ToNumber(DateInputToken::kNewline)) break;
      if (token < 0) return kFailed;
      take(static_cast<DateInputToken>(token), text);
    }
    return kOk;
  }

  StatusCode finish() {
    const bool compact = items_.size() == 1 && items_[0].kind == DateItem::Kind::kNumber;
    ZUM_TRY(compact ? DT_parse_compact(items_[0].digits, parts_)
                    : ApplyDatePattern(gsv_->dates->input_order, items_, has_time_, parts_));
    constexpr int kHalfDay = kHoursPerDay / 2;
    if (afternoon_.has_value() && parts_->hour <= kHalfDay) {
      parts_->hour = parts_->hour % kHalfDay + (*afternoon_ ? kHalfDay : 0);
    }
    return kOk;
  }

 private:
  void take(DateInputToken token, std::string_view text) {
    switch (token) {
      case DateInputToken::kNumber:
        items_.push_back({DateItem::Kind::kNumber, LeadingNumber(text), std::string(text)});
        break;
      case DateInputToken::kWord:
        take_word(text);
        break;
      case DateInputToken::kTime:
        take_time(text);
        break;
      case DateInputToken::kAmPm:
        afternoon_ = text == "PM";
        break;
      case DateInputToken::kZulu:
        items_.push_back({DateItem::Kind::kZulu});
        break;
      case DateInputToken::kZoneOffset:
        take_zone_offset(text.substr(1));
        break;
      default:
        break;
    }
  }

  void take_word(std::string_view word) {
    constexpr std::size_t kShortestMonthName = 3;
    if (word.size() < kShortestMonthName) return;
    for (int month = 0; month < kMonthsPerYear; ++month) {
      if (months_[month] != nullptr && StartsWithIgnoringCase(gsv_, months_[month], word)) {
        items_.push_back({DateItem::Kind::kMonthName, month + 1});
        return;
      }
    }
    for (const auto& [name, offset] : kZones) {
      if (word == name) set_zone(offset);
    }
  }

  void take_time(std::string_view text) {
    has_time_ = true;
    for (std::int32_t* field : {&parts_->hour, &parts_->minute, &parts_->second}) {
      *field = LeadingNumber(text);
      const std::size_t colon = text.find(':');
      if (colon == std::string_view::npos) return;
      text.remove_prefix(colon + 1);
    }
  }

  /// "+hhmm" or "-hhmm".
  void take_zone_offset(std::string_view text) {
    const std::int32_t hhmm = LeadingNumber(text.substr(1));
    const std::int32_t minutes = hhmm / 100 * kMinutesPerHour + hhmm % 100;
    set_zone(text[0] == '-' ? -minutes : minutes);
  }

  void set_zone(std::int32_t offset) {
    parts_->own_offset = offset;
    parts_->has_own_offset = true;
  }

  GlobalState* gsv_;
  DateParts* parts_;
  std::array<const char*, kMonthsPerYear> months_{};
  std::vector<DateItem> items_;
  bool has_time_ = false;
  std::optional<bool> afternoon_;
};

}  // namespace

StatusCode DT_set_datefmt(GlobalState* gsv, const char* name) {
  for (const auto& [order_name, order] : kOrders) {
    if (name == nullptr ? order == DateOrder::kMdy : Stricmp(gsv, name, order_name) == 0) {
      gsv->dates->input_order = order;
      return kOk;
    }
  }
  return ReportFailure(gsv, msg::kUnknownDateOrder, name);
}

StatusCode DT_relative(GlobalState* gsv, const char* text, DATE* out) {
  *out = kNoDate;
  if (text == nullptr) return kFailed;
  for (const RelativeWord& relative : kRelativeWords) {
    const char* stored = DateWord(gsv, relative.word, 0);
    const std::string_view word = stored != nullptr ? stored : "";
    if (word.empty() || !StartsWithIgnoringCase(gsv, text, word)) continue;

    const DATE now = DT_now(gsv);
    const std::int64_t days = relative.days + SignedDays(text + word.size());
    const std::int64_t date = now + days * kSecondsPerDay - (relative.at_midnight ? SecondsSinceMidnight(gsv, now) : 0);
    if (now == kNoDate || date < 0 || date > std::numeric_limits<DATE>::max()) return kFailed;
    *out = static_cast<DATE>(date);
    return kOk;
  }
  return kFailed;
}

StatusCode DT_parse_parts(GlobalState* gsv, const char* text, DateParts* out) {
  *out = {};
  if (text == nullptr) return kFailed;
  const std::string upper = UpperCase(gsv, text);
  DateReader reader(gsv, out);
  ZUM_TRY(reader.read_line(upper));
  return reader.finish();
}

StatusCode DT_parse(GlobalState* gsv, const char* text, DATE* out) {
  if (DT_relative(gsv, text, out) == kOk) return kOk;
  DateParts parts;
  ZUM_TRY(DT_parse_parts(gsv, text, &parts));
  return DT_join(gsv, parts, out);
}

StatusCode DT_xparse(GlobalState* gsv, const char* text, XDATE* out) {
  *out = kNoDate;
  DateParts parts;
  if (DATE date; DT_relative(gsv, text, &date) == kOk) {
    DT_split(gsv, date, &parts);
  } else {
    ZUM_TRY(DT_parse_parts(gsv, text, &parts));
  }
  return DT_xjoin(gsv, parts, out);
}

}  // namespace zum
