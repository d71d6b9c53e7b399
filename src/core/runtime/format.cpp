/*
 * Formats typed arguments into a bounded buffer. `Formatter` walks the format, copies plain text,
 * and for each '%' has `ParseConversion` read the conversion, then fetches its sizes and value and
 * writes by kind. All writing goes through `Output`, which alone knows the room left and drops the
 * excess. An invalid format stops the walk where the fault is met, so text written before it stays
 * in the buffer.
 */
#include "core/runtime/format.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "core/base/characters.h"
#include "core/numbers/qfloat.h"
#include "core/runtime/conversion.h"
#include "core/runtime/message.h"
#include "core/runtime/message_text.h"
#include "platform/clock.h"

namespace zum {
namespace {

using Kind = FormatArg::Kind;

// Bounds the length of a numeral, as each thousand adds an "m": 65535 starts with 65 of them.
// Values outside 1 to this limit print as decimals.
constexpr std::uint32_t kMaxRoman = 65535;
constexpr int kInvalidFormatLevel = 0;

// A conversion whose width and precision are known.
struct Field {
  std::size_t width = 0;
  // When empty, a text is shown whole and a number has no minimum beyond its own digits.
  std::optional<std::size_t> precision;
  bool left_justified = false;
  bool zero_filled = false;
};

// Taking the minimum first keeps the unsigned subtraction from wrapping: 5 wanted with 2 present
// gives 3, 2 wanted with 5 present gives 0.
constexpr std::size_t Shortfall(std::size_t wanted, std::size_t present) { return wanted - std::min(wanted, present); }

void AsciiUpcase(std::span<char> text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

std::string RomanNumeral(std::uint32_t value) {
  struct Symbol {
    std::uint32_t value;
    const char* letters;
  };
  constexpr Symbol kSymbols[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                                 {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string numeral;
  // Greedy, so the symbols must stay in falling order with pairs such as "cm" among them: 1994
  // takes m, cm, xc and iv.
  for (const Symbol& symbol : kSymbols) {
    for (; value >= symbol.value; value -= symbol.value) {
      numeral += symbol.letters;
    }
  }
  return numeral;
}

// With a precision, a text need not have a NUL: no more of it is read than is shown.
std::string_view TextOf(const FormatArg& value, const Field& field, std::string_view if_null) {
  if (value.text == nullptr) return if_null;
  // A known length may span NULs. The precision is applied later, in `Output::put_text`.
  if (value.length != std::string_view::npos) return {value.text, value.length};
  if (!field.precision) return value.text;
  std::size_t length = 0;
  // The limit is tested before the character is read, since the text may end right there without a
  // NUL.
  while (length < *field.precision && value.text[length] != '\0') {
    ++length;
  }
  return {value.text, length};
}

// Takes text for a buffer, and drops what finds no room.
class Output {
 public:
  explicit Output(std::span<char> room) : room_(room) {}

  std::size_t length() const { return length_; }
  void put(std::string_view text) {
    const std::span<char> place = claim(text.size());
    std::copy_n(text.begin(), place.size(), place.begin());
  }
  void fill(char c, std::size_t count) {
    const std::span<char> place = claim(count);
    std::fill(place.begin(), place.end(), c);
  }

  void put_text(std::string_view text, const Field& field) {
    text = text.substr(0, field.precision.value_or(text.size()));
    const std::size_t padding = Shortfall(field.width, text.size());
    // Zeros pad only on the left; padding on the right is always blanks. Width 5 and precision 2
    // turn "abc" into three blanks and "ab".
    if (!field.left_justified) fill(field.zero_filled ? '0' : ' ', padding);
    put(text);
    if (field.left_justified) fill(' ', padding);
  }

  void put_number(char sign, std::uint32_t magnitude, char letter, const Field& field) {
    // The longest case is octal: 4294967295 is 37777777777, 11 digits. `std::to_chars` adds no
    // NUL.
    std::array<char, 11> digits{};
    const int base = letter == 'o' ? 8 : letter == 'x' || letter == 'X' ? 16 : 10;
    const std::size_t count =
        std::to_chars(digits.data(), digits.data() + digits.size(), magnitude, base).ptr - digits.data();
    if (letter == 'X') AsciiUpcase(digits);

    const std::size_t signs = sign != '\0' ? 1 : 0;
    // For -42 with width 6 and precision 3, there is 1 zero and then 2 blanks: "  -042". With zero
    // fill, the width asks for 3 zeros, which beats the 1, and no blanks remain: "-00042". A value
    // of 0 has one digit, so it prints "0" even with precision 0.
    std::size_t zeros = Shortfall(field.precision.value_or(1), count);
    if (field.zero_filled) zeros = std::max(zeros, Shortfall(field.width, signs + count));
    const std::size_t blanks = Shortfall(field.width, signs + zeros + count);
    if (!field.left_justified) fill(' ', blanks);
    fill(sign, signs);
    fill('0', zeros);
    put({digits.data(), count});
    if (field.left_justified) fill(' ', blanks);
  }

 private:
  // Hands out the next part of the room, shortened to what is left. `length_` thus never exceeds
  // the room, which the subtraction here relies on.
  std::span<char> claim(std::size_t count) {
    const std::span<char> place = room_.subspan(length_, std::min(count, room_.size() - length_));
    length_ += place.size();
    return place;
  }

  std::span<char> room_;
  std::size_t length_ = 0;
};

class Formatter {
 public:
  Formatter(GlobalState* gsv, Output* out, FormatArgs args, ConversionCallback callback)
      : gsv_(gsv), out_(out), args_(args), callback_(callback) {}

  // False for an invalid format.
  bool run(const char* format) {
    for (const char* cursor = format;;) {
      const std::size_t plain = std::strcspn(cursor, "%");
      out_->put({cursor, plain});
      cursor += plain;
      // The cursor is at a '%' or at the final NUL; this steps past it either way.
      if (*cursor++ == '\0') return true;
      if (*cursor == '%') {
        out_->put({cursor++, 1});
        continue;
      }
      const std::optional<Conversion> conversion = ParseConversion(&cursor);
      if (!conversion || !check_numbering(*conversion, format) || !convert(*conversion)) return false;
    }
  }

 private:
  // The first numbered conversion has the whole format checked for gaps and for conversions without a number.
  bool check_numbering(const Conversion& conversion, const char* format) {
    if (conversion.source <= kNextArgument || numbered_) return true;
    std::array<Kind, kMaxNumberedArguments> kinds{};
    // Scans from the start of the format, not from here, so earlier conversions count too. "%s
    // %$1d" writes its first text and then fails at the second conversion.
    numbered_ = FormatArgumentKinds(format, kinds) >= 0;
    return numbered_;
  }

  bool fetch(int source, char letter, Kind kind, FormatArg* value) {
    // The kind is compared on both paths because it tells which union member holds the value. A
    // mismatch makes the format invalid instead of reading the wrong member.
    if (source == kFromCallback) return callback_(letter, value) && value->kind == kind;
    const std::size_t index = source == kNextArgument ? next_++ : source - 1;
    if (index >= args_.size()) return false;
    *value = args_[index];
    return value->kind == kind;
  }

  std::optional<std::int64_t> resolve(FieldSize size) {
    if (size.source == kFromFormat) return size.value;
    FormatArg value;
    if (!fetch(size.source, 'd', Kind::kNumber, &value)) return std::nullopt;
    // Numbers are stored unsigned, so the cast brings back the sign: 4294967291 becomes -5. The
    // 64-bit result lets `convert` negate even the lowest 32-bit value.
    return static_cast<std::int32_t>(value.number);
  }

  bool convert(const Conversion& conversion) {
    // With unnumbered arguments each fetch takes the next one, so width, precision and value must
    // be resolved in this order.
    const auto width = resolve(conversion.width);
    const auto precision = resolve(conversion.precision.value_or(FieldSize()));
    FormatArg value;
    if (!width || !precision || !fetch(conversion.source, conversion.letter, conversion.kind, &value)) return false;

    // A negative width means its absolute value, left-justified.
    Field field{.width = static_cast<std::size_t>(*width < 0 ? -*width : *width),
                .left_justified = conversion.left_justified || *width < 0,
                .zero_filled = conversion.zero_filled};
    // Set only if the format has a precision. The 0 that `resolve` gives for a missing one would
    // cut every text to nothing.
    if (conversion.precision) field.precision = std::max<std::int64_t>(*precision, 0);

    switch (conversion.kind) {
      case Kind::kNumber:
        put_number(conversion, value.number, field);
        return true;
      case Kind::kText:
        put_text(conversion.letter, TextOf(value, field, conversion.letter == 'v' ? "" : "<nil>"), field);
        return true;
      case Kind::kFloat:
        return put_float(value.real);
      case Kind::kTick:
        return put_elapsed(value.tick, field);
    }
    return false;
  }

  void put_number(const Conversion& conversion, std::uint32_t value, Field field) {
    const char letter = conversion.letter;
    const bool roman = letter == 'r' || letter == 'R';
    if (letter == 'c') {
      const char c = static_cast<char>(value);
      // Otherwise a precision of 0 would drop the character.
      field.precision.reset();
      out_->put_text({&c, 1}, field);
    } else if (letter == 'm') {
      std::array<char, kMessageSize> text;
      out_->put_text(MSG_text_into(gsv_, static_cast<MessageCode>(value), text.data()), field);
    } else if (roman && value >= 1 && value <= kMaxRoman) {
      std::string numeral = RomanNumeral(value);
      if (letter == 'R') AsciiUpcase(numeral);
      out_->put_text(numeral, field);
    } else if (roman || letter == 'd' || letter == 'i') {
      const bool negative = static_cast<std::int32_t>(value) < 0;
      // Negating as unsigned also gives the right magnitude for the lowest value, 2147483648,
      // which has no positive signed counterpart.
      out_->put_number(negative ? '-' : conversion.sign, negative ? 0 - value : value, letter, field);
    } else {
      out_->put_number('\0', value, letter, field);
    }
  }

  void put_text(char letter, std::string_view text, const Field& field) {
    const std::uint8_t* table = gsv_->language.charmap_import;
    // Only 'S' is mapped, and on a copy, because the argument's text is constant. The map is byte
    // for byte, so width and precision count the same.
    if (letter != 'S' || table == nullptr) return out_->put_text(text, field);
    std::string mapped(text);
    for (char& c : mapped) {
      c = static_cast<char>(table[ByteOf(c)]);
    }
    out_->put_text(mapped, field);
  }

  // Width and precision have no effect here.
  bool put_float(const Qfloat* value) {
    if (value == nullptr) return false;
    std::array<char, kQfloatTextSize> text{};
    QFLOAT_format(gsv_, *value, text.data(), text.size());
    out_->put(text.data());
    return true;
  }

  bool put_elapsed(TickCount* since, const Field& field) {
    if (since == nullptr) return false;
    const std::uint32_t now = platform::Ticks();
    // Unsigned subtraction stays right when the tick count wraps: from 4294967000 to 500 is 796
    // ms.
    const std::uint32_t elapsed = now - since->milliseconds;
    // The '0' flag restarts the count, so that successive conversions give the time between them.
    if (field.zero_filled) since->milliseconds = now;
    out_->put_number('\0', elapsed / 1000, 'u', {});
    out_->put(".");
    // Three digits keep the fraction in place: 12045 ms prints "12.045", not "12.45".
    out_->put_number('\0', elapsed % 1000, 'u', {.precision = 3});
    return true;
  }

  GlobalState* gsv_;
  Output* out_;
  FormatArgs args_;
  ConversionCallback callback_;
  // Shared by widths, precisions and values without a number.
  std::size_t next_ = 0;
  bool numbered_ = false;
};

}  // namespace

int STR_sprintf(GlobalState* gsv, char* buffer, std::size_t size, const char* format, FormatArgs args,
                ConversionCallback callback) {
  // Without room for a NUL nothing is written, and the format is not checked.
  if (size == 0) return 0;
  Output out({buffer, size - 1});
  const bool valid = format != nullptr && Formatter(gsv, &out, args, callback).run(format);
  // Written before the validity check, so the buffer is terminated on failure too.
  buffer[out.length()] = '\0';
  if (!valid) return MSG_internal(gsv, kInvalidFormatLevel, "STR_sprintf: Invalid format (%s)", format);
  // Counts what was stored, not what the whole text would need: "abcdef" in a buffer of 5 gives 4.
  return static_cast<int>(out.length());
}

int STR_vsnprintf(GlobalState* gsv, char* buffer, std::size_t size, const char* format, FormatArgs args) {
  // The callback refuses every request, so a "%$$s" makes the format invalid here.
  return STR_sprintf(gsv, buffer, size, format, args, [](char /*letter*/, FormatArg* /*value*/) { return false; });
}

}  // namespace zum
