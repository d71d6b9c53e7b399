// The two lexers behind dates as text. Each instance compiles its own on first use and keeps them to its end. Both know
// upper case only, and their users reset them before each use.
#pragma once

#include <cstdint>
#include <string_view>

namespace zum {

struct GlobalState;
struct Lexer;

/// The keywords of a date output format, named as they are spelt.
enum class DateFormatToken : std::int16_t {
  kAm = 200,
  kAnno = 201,
  kAp = 202,
  kDay = 203,
  kDd = 204,
  kDdd = 205,
  kDy = 206,
  kGmt = 207,
  kHh12 = 208,  ///< HH or HH12.
  kHh24 = 209,
  kMi = 210,
  kMm = 211,
  kMon = 212,
  kMonth = 213,
  kQ = 214,
  kSs = 215,
  kW = 216,
  kYy = 217,
  kYyyy = 218,
  kOther = 219,  ///< Any other byte but a newline, which matches nothing.
  kM0 = 220,
  kD0 = 221,
};

/// The pieces of a date that is being read.
enum class DateInputToken : std::int16_t {
  kNumber = 100,
  kWord = 101,
  kTime = 102,  ///< Two or three numbers with colons between them.
  kNewline = 103,
  kOther = 104,  ///< Any other byte.
  kAmPm = 111,
  kZulu = 112,        ///< A lone Z.
  kZoneOffset = 113,  ///< A separator, '+' or '-', and four digits.
};

/// Null, after a report, when memory is short.
[[nodiscard]] Lexer* UTL_date_format_lexer(GlobalState* gsv);
[[nodiscard]] Lexer* UTL_date_input_lexer(GlobalState* gsv);

/// The token of the output-format lexer that an upper-case `name` begins with, found without the lexer, which then
/// need not be compiled for a date to be written.
[[nodiscard]] DateFormatToken UTL_date_format_token(std::string_view name);

}  // namespace zum
