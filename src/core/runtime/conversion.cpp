/*
 * Parses the formatter's conversions and works out which arguments a format takes, without
 * formatting anything. `ParseConversion` reads one conversion in the fixed order source, flags,
 * width, precision, 'l', letter, with small helpers that each advance a shared cursor.
 * `FormatArgumentKinds` runs it over a whole format and feeds a `KindList`, which rejects formats
 * that mix numbered and unnumbered arguments, leave gaps or contradict themselves.
 */
#include "core/runtime/conversion.h"

#include <algorithm>
#include <cstring>

#include "core/base/characters.h"

namespace zum {
namespace {

using Kind = FormatArg::Kind;

// Far beyond any buffer, and small enough to take another digit without overflow.
constexpr int kMaxFieldSize = 100'000'000;

bool Skip(const char** cursor, char c) {
  if (**cursor != c) return false;
  ++*cursor;
  return true;
}

// Leaves the cursor alone when no number follows. A stray '$', as in "%$0d", then fails as an
// unknown letter.
int ParseArgumentNumber(const char** cursor) {
  const char* at = *cursor;
  if (at[0] != '$' || at[1] < '1' || at[1] > '9') return kNextArgument;
  *cursor += 2;
  return at[1] - '0';
}

void ParseFlags(const char** cursor, Conversion* conversion) {
  for (;; ++*cursor) {
    switch (**cursor) {
      case '-':
        conversion->left_justified = true;
        break;
      case '0':
        conversion->zero_filled = true;
        // Of '-' and '0', the later one decides the side: "%-05d" is right-justified, while
        // "%0-5d" keeps both flags.
        conversion->left_justified = false;
        break;
      case '+':
        conversion->sign = '+';
        break;
      case ' ':
        // A '+' wins over a blank in either order.
        if (conversion->sign == '\0') conversion->sign = ' ';
        break;
      case '#':
        break;
      default:
        return;
    }
  }
}

FieldSize ParseFieldSize(const char** cursor) {
  // A '*' takes the size from an argument: the next one, or number 2 for "*$2".
  if (Skip(cursor, '*')) return {.source = ParseArgumentNumber(cursor)};
  FieldSize size;
  for (; IsAsciiDigit(**cursor); ++*cursor) {
    size.value = std::min(size.value * 10 + (**cursor - '0'), kMaxFieldSize);
  }
  return size;
}

// The NUL is in none of these sets, so a format that ends inside a conversion is invalid and is
// not read past its end.
std::optional<Kind> KindOf(char letter) {
  if (std::string_view("diuoxXcrRm").find(letter) != std::string_view::npos) return Kind::kNumber;
  if (letter == 's' || letter == 'S' || letter == 'v') return Kind::kText;
  if (letter == 'f') return Kind::kFloat;
  if (letter == 't') return Kind::kTick;
  return std::nullopt;
}

// The kinds of a format's arguments, which it takes either all in turn or all by number.
class KindList {
 public:
  explicit KindList(std::span<Kind> kinds) : kinds_(kinds) { std::fill(kinds.begin(), kinds.end(), kUnused); }

  bool note(int source, Kind kind) {
    if (source == kFromFormat || source == kFromCallback) return true;
    const bool numbered = source != kNextArgument;
    // The first argument noted settles whether the format is numbered.
    if (count_ > 0 && numbered != numbered_) return false;
    numbered_ = numbered;

    const std::size_t index = numbered ? source - 1 : count_;
    // A number may recur if its kind stays the same: "%$1d %$1x" passes, "%$1d %$1s" does not.
    if (index >= kinds_.size() || (kinds_[index] != kUnused && kinds_[index] != kind)) return false;
    kinds_[index] = kind;
    count_ = std::max(count_, index + 1);
    return true;
  }

  // Fails on a gap: "%$1d %$3d" gives a count of 3 with the second kind unused.
  int count() const {
    const auto used = kinds_.first(count_);
    return std::find(used.begin(), used.end(), kUnused) == used.end() ? static_cast<int>(count_) : kFailed;
  }

 private:
  static constexpr Kind kUnused{};

  std::span<Kind> kinds_;
  std::size_t count_ = 0;
  bool numbered_ = false;
};

}  // namespace

std::optional<Conversion> ParseConversion(const char** cursor) {
  Conversion conversion;
  // Must come before the argument number, which would not accept the second '$'.
  if (std::strncmp(*cursor, "$$", 2) == 0) {
    conversion.source = kFromCallback;
    *cursor += 2;
  } else {
    conversion.source = ParseArgumentNumber(cursor);
  }
  ParseFlags(cursor, &conversion);
  conversion.width = ParseFieldSize(cursor);
  if (Skip(cursor, '.')) conversion.precision = ParseFieldSize(cursor);
  Skip(cursor, 'l');

  const std::optional<Kind> kind = KindOf(**cursor);
  if (!kind) return std::nullopt;
  conversion.letter = *(*cursor)++;
  conversion.kind = *kind;
  return conversion;
}

int FormatArgumentKinds(const char* format, std::span<Kind> kinds) {
  KindList list(kinds);
  while ((format = std::strchr(format, '%')) != nullptr) {
    ++format;
    if (Skip(&format, '%')) continue;
    const std::optional<Conversion> conversion = ParseConversion(&format);
    // Width, precision, value is also the order in which the formatter fetches them, so "%*.*s"
    // gives number, number, text.
    const bool valid = conversion && list.note(conversion->width.source, Kind::kNumber) &&
                       list.note(conversion->precision.value_or(FieldSize()).source, Kind::kNumber) &&
                       list.note(conversion->source, conversion->kind);
    if (!valid) return kFailed;
  }
  return list.count();
}

bool FormatTakesTexts(const char* format, int most) {
  std::array<Kind, kMaxNumberedArguments> kinds{};
  const int count = FormatArgumentKinds(format, kinds);
  // Unused entries are not texts, so the two counts agree only when each argument is one.
  return count >= 0 && count <= most && std::count(kinds.begin(), kinds.end(), Kind::kText) == count;
}

}  // namespace zum
