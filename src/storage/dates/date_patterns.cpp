#include "storage/dates/date_patterns.h"

#include <algorithm>
#include <limits>

#include "core/base/characters.h"

namespace zum {
namespace {

constexpr std::int32_t kCenturyOfShortYears = 1900;
constexpr std::int32_t kLongestMonth = 31;

enum class Role { kDay, kMonth, kMonthName, kYear, kHour, kMinute, kClock, kDayAndUtcClock, kZulu };
using enum Role;
using Pattern = std::span<const Role>;

constexpr Role kMonthDayYear[] = {kMonth, kDay, kYear};
constexpr Role kDayMonthYear[] = {kDay, kMonth, kYear};
constexpr Role kYearMonthDay[] = {kYear, kMonth, kDay};

constexpr Role kDayNameYear[] = {kDay, kMonthName, kYear};
constexpr Role kDayNameYearClock[] = {kDay, kMonthName, kYear, kClock};
constexpr Role kNameDayYear[] = {kMonthName, kDay, kYear};
constexpr Role kNameYear[] = {kMonthName, kYear};
constexpr Role kMonthYear[] = {kMonth, kYear};
constexpr Role kTimeDayMonthYear[] = {kHour, kMinute, kDay, kMonth, kYear};
constexpr Role kDateTimeGroup[] = {kDayAndUtcClock, kZulu, kMonthName, kYear};

Pattern NumericPattern(DateOrder order) {
  if (order == DateOrder::kYmd) return kYearMonthDay;
  return order == DateOrder::kDmy || order == DateOrder::kEur ? kDayMonthYear : kMonthDayYear;
}

bool DT_check_number(const DateItem& number, Role role) {
  const std::size_t digits = number.digits.size();
  switch (role) {
    case kDay:
      return number.value >= 1 && number.value <= kLongestMonth;
    case kMonth:
      return number.value >= 1 && number.value <= kMonthsPerYear;
    case kYear:  // A short year must not look like a day.
      return digits == 4 || (digits == 2 && number.value > kLongestMonth);
    case kHour:
      return number.value <= kHoursPerDay;
    case kMinute:
      return number.value <= kMinutesPerHour;
    case kClock:
      return digits == 4 || digits == 6;
    case kDayAndUtcClock:
      return digits == 6;
    default:
      return false;
  }
}

bool Fits(Role role, const DateItem& item) {
  if (item.kind == DateItem::Kind::kNumber) return DT_check_number(item, role);
  return role == (item.kind == DateItem::Kind::kMonthName ? kMonthName : kZulu);
}

/// Empty when no pattern fits.
Pattern LongestPattern(DateOrder order, std::span<const DateItem> items) {
  const Pattern patterns[] = {NumericPattern(order), kDayNameYear,  kDayNameYearClock,
                              kNameDayYear,          kNameYear,     kMonthYear,
                              kTimeDayMonthYear,     kDateTimeGroup};
  Pattern best;
  for (const Pattern pattern : patterns) {
    if (pattern.size() > best.size() && pattern.size() <= items.size() &&
        std::equal(pattern.begin(), pattern.end(), items.begin(), Fits)) {
      best = pattern;
    }
  }
  return best;
}

/// Gives two digits to each of `fields`, for as long as there are any.
void ReadPairs(std::string_view digits, std::initializer_list<std::int32_t*> fields) {
  for (std::int32_t* field : fields) {
    if (digits.empty()) return;
    *field = LeadingNumber(digits.substr(0, 2));
    digits.remove_prefix(2);
  }
}

void Apply(Role role, const DateItem& item, DateParts* parts) {
  switch (role) {
    case kDay:
      parts->day = item.value;
      break;
    case kMonth:
    case kMonthName:
      parts->month = item.value - 1;
      break;
    case kYear:
      parts->year = item.value < 100 ? kCenturyOfShortYears + item.value : item.value;
      break;
    case kHour:
      parts->hour = item.value;
      break;
    case kMinute:
      parts->minute = item.value;
      break;
    case kClock:
      ReadPairs(item.digits, {&parts->hour, &parts->minute, &parts->second});
      break;
    case kDayAndUtcClock:
      ReadPairs(item.digits, {&parts->day, &parts->hour, &parts->minute});
      break;
    case kZulu:
      parts->own_offset = 0;
      parts->has_own_offset = true;
      break;
  }
}

}  // namespace

std::int32_t LeadingNumber(std::string_view text) {
  std::int64_t value = 0;
  for (const char c : text) {
    if (!IsAsciiDigit(c)) break;
    value = std::min<std::int64_t>(value * 10 + (c - '0'), std::numeric_limits<std::int32_t>::max());
  }
  return static_cast<std::int32_t>(value);
}

StatusCode DT_parse_compact(std::string_view digits, DateParts* parts) {
  constexpr std::string_view kOrdinalForm = "yyddd";
  constexpr std::string_view kShortForm = "yymmdd";
  constexpr std::string_view kLongestForm = "yyyymmddhhmiss";
  const bool ordinal = digits.size() == kOrdinalForm.size();
  const bool in_pairs = digits.size() % 2 == 0 && digits.size() >= kShortForm.size();
  if ((!ordinal && !in_pairs) || digits.size() > kLongestForm.size()) return kFailed;

  const bool short_year = digits.size() <= kShortForm.size();
  const std::size_t year_digits = short_year ? 2 : 4;
  parts->year = LeadingNumber(digits.substr(0, year_digits)) + (short_year ? kCenturyOfShortYears : 0);
  digits.remove_prefix(year_digits);
  if (ordinal) {
    parts->day_of_year = LeadingNumber(digits);
    return parts->day_of_year > 0 ? kOk : kFailed;
  }

  std::int32_t month = 0;
  ReadPairs(digits, {&month, &parts->day, &parts->hour, &parts->minute, &parts->second});
  parts->month = month - 1;
  return month >= 1 && month <= kMonthsPerYear && parts->day > 0 ? kOk : kFailed;
}

StatusCode ApplyDatePattern(DateOrder order, std::span<const DateItem> items, bool has_time, DateParts* parts) {
  const Pattern pattern = LongestPattern(order, items);
  if (pattern.empty()) return kFailed;
  parts->day = 1;  // A month without a day means its first.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != kClock || !has_time) Apply(pattern[i], items[i], parts);
  }
  return parts->day > 0 && parts->year >= kFirstXdateYear && parts->year <= kLastXdateYear ? kOk : kFailed;
}

}  // namespace zum
