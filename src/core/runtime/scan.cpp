#include "core/runtime/scan.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/base/characters.h"
#include "core/numbers/qfloat.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"

namespace zum {
namespace {

constexpr std::size_t kUnlimited = 100'000'000;
constexpr std::size_t kMaxFloatWidth = 255;
constexpr int kInvalidFormatLevel = 0;

struct ScanConversion {
  bool stored = true;
  std::size_t width = 0;
  char letter = '\0';
  ScanArg::Kind kind{};
};

// Reads what follows a '%'. False when it is no conversion.
bool ParseScanConversion(const char** cursor, ScanConversion* out) {
  const char* at = *cursor;
  out->stored = *at != '*';
  if (!out->stored) ++at;
  for (; IsAsciiDigit(*at); ++at) {
    out->width = std::min(out->width * 10 + (*at - '0'), kUnlimited);
  }
  if (out->width == 0) out->width = kUnlimited;
  const bool is_short = *at == 'h';
  if (is_short || *at == 'l') ++at;
  out->letter = *at;
  *cursor = at + 1;

  switch (out->letter) {
    case 'd':
    case 'x':
    case 'X':
      out->kind = is_short ? ScanArg::Kind::kShort : ScanArg::Kind::kLong;
      return true;
    case 'n':
      out->kind = ScanArg::Kind::kLong;
      return true;
    case 'f':
      out->kind = ScanArg::Kind::kFloat;
      return true;
    case 's':
      out->kind = ScanArg::Kind::kText;
      return true;
    default:
      return false;
  }
}

void StoreNumber(const ScanArg* target, std::uint32_t value) {
  if (target == nullptr) return;
  if (target->kind == ScanArg::Kind::kShort) {
    *static_cast<std::uint16_t*>(target->target) = static_cast<std::uint16_t>(value);
  } else {
    *static_cast<std::uint32_t*>(target->target) = value;
  }
}

class Scanner {
 public:
  Scanner(GlobalState* gsv, const char* text) : gsv_(gsv), start_(text), next_(text) {}

  bool skip(char c) {
    if (*next_ != c) return false;
    ++next_;
    return true;
  }
  void skip_space() {
    take(kUnlimited, [this](char c) { return IsSpace(gsv_, c); });
  }

  // False when the text holds no such item. Without a target the item is only passed over.
  bool convert(const ScanConversion& conversion, const ScanArg* target) {
    if (conversion.letter == 'n') {
      StoreNumber(target, static_cast<std::uint32_t>(next_ - start_));
      return true;
    }
    skip_space();
    switch (conversion.letter) {
      case 'd':
        return decimal(conversion.width, target);
      case 'f':
        return real(std::min(conversion.width, kMaxFloatWidth), target);
      case 's':
        return word(conversion.width, target);
      default:
        return hexadecimal(conversion.width, target);
    }
  }

 private:
  template <typename Predicate>
  std::string_view take(std::size_t most, Predicate accepts) {
    const char* first = next_;
    for (; most > 0 && *next_ != '\0' && accepts(*next_); --most) {
      ++next_;
    }
    return {first, next_};
  }

  bool take_sign() {
    if (skip('-')) return true;
    skip('+');
    return false;
  }

  bool decimal(std::size_t width, const ScanArg* target) {
    const bool negative = take_sign();
    const std::string_view digits = take(width, [this](char c) { return IsDigit(gsv_, c); });
    if (digits.empty()) return false;
    const auto value = static_cast<std::uint32_t>(STR_atoi(digits));
    StoreNumber(target, negative ? 0 - value : value);
    return true;
  }

  bool hexadecimal(std::size_t width, const ScanArg* target) {
    if (next_[0] == '0' && (next_[1] == 'x' || next_[1] == 'X')) next_ += 2;
    const std::string_view digits = take(width, [](char c) { return STR_hex_digit(c) >= 0; });
    if (digits.empty()) return false;
    std::uint32_t value = 0;
    for (const char digit : digits) {
      value = value * 16 + STR_hex_digit(digit);
    }
    StoreNumber(target, value);
    return true;
  }

  bool real(std::size_t width, const ScanArg* target) {
    std::string text = take_sign() ? "-" : "";
    text += take(width, [this](char c) { return IsDigit(gsv_, c) || c == ',' || c == '.' || c == 'E' || c == 'e'; });
    Qfloat value;
    if (QFLOAT_parse(gsv_, text.c_str(), &value) != kOk) return false;
    if (target != nullptr) *static_cast<Qfloat*>(target->target) = value;
    return true;
  }

  bool word(std::size_t width, const ScanArg* target) {
    const std::string_view text = take(width, [this](char c) { return !IsSpace(gsv_, c); });
    if (text.empty()) return false;
    if (target != nullptr) STR_copy(gsv_, static_cast<char*>(target->target), text, target->size);
    return true;
  }

  GlobalState* gsv_;
  const char* start_;
  const char* next_;
};

}  // namespace

int STR_vsscanf(GlobalState* gsv, const char* text, const char* format, std::span<const ScanArg> args) {
  Scanner scanner(gsv, text);
  int count = kEnd;
  for (const char* cursor = format; *cursor != '\0';) {
    const char c = *cursor++;
    if (IsSpace(gsv, c)) {
      scanner.skip_space();
      continue;
    }
    if (c != '%' || *cursor == '%') {
      if (c == '%') ++cursor;
      if (!scanner.skip(c)) break;
      continue;
    }

    count = std::max(count, 0);
    const ScanArg* target = static_cast<std::size_t>(count) < args.size() ? &args[count] : nullptr;
    ScanConversion conversion;
    const bool valid = ParseScanConversion(&cursor, &conversion) &&
                       (!conversion.stored || (target != nullptr && target->kind == conversion.kind));
    if (!valid) return MSG_internal(gsv, kInvalidFormatLevel, "STR_sscanf: Invalid format (%s)", format);
    if (!scanner.convert(conversion, conversion.stored ? target : nullptr)) break;
    if (conversion.stored) ++count;
  }
  return count;
}

}  // namespace zum
