// The library's own formatter: bounded, typed, and with numbered arguments ("%$2s").
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "core/base/function_ref.h"
#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct Qfloat;

/// A millisecond tick count, for the conversion t.
struct TickCount {
  std::uint32_t milliseconds;
};

/// One argument of a format. Every number is 32 bits wide, with or without the 'l' of its conversion.
struct FormatArg {
  enum class Kind : char { kNumber = 'd', kText = 's', kFloat = 'f', kTick = 't' };

  constexpr FormatArg() = default;
  template <std::integral Number>
  constexpr FormatArg(Number value) : number(static_cast<std::uint32_t>(value)) {}
  template <char... Kinds>
  constexpr FormatArg(Message<Kinds...> message) : FormatArg(message.code) {}
  constexpr FormatArg(const char* value) : kind(Kind::kText), text(value) {}
  constexpr FormatArg(std::string_view value)
      : kind(Kind::kText), text(value.empty() ? "" : value.data()), length(value.size()) {}
  template <std::convertible_to<std::string_view> Text>
  requires std::is_class_v<Text>
  constexpr FormatArg(const Text& value) : FormatArg(static_cast<std::string_view>(value)) {}
  constexpr FormatArg(const Qfloat* value) : kind(Kind::kFloat), real(value) {}
  constexpr FormatArg(TickCount* value) : kind(Kind::kTick), tick(value) {}

  Kind kind = Kind::kNumber;
  union {
    std::uint32_t number = 0;
    const char* text;
    const Qfloat* real;
    TickCount* tick;
  };
  std::size_t length = std::string_view::npos;  ///< Of a text; npos when it ends at its NUL.
};

using FormatArgs = std::span<const FormatArg>;

/// The letter of `Message` that an argument of type `T` answers to.
template <typename T>
inline constexpr char kArgumentKind = std::is_convertible_v<const T&, std::string_view> ? 's'
                                      : std::is_convertible_v<T, const Qfloat*>         ? 'f'
                                      : std::is_same_v<T, TickCount*>                   ? 't'
                                                                                        : 'd';

template <typename... Args>
constexpr std::array<FormatArg, sizeof...(Args)> MakeFormatArgs(const Args&... args) {
  return {FormatArg(args)...};
}

/// Supplies the value of a conversion whose argument number is a second '$' ("%$$s"), or refuses with false.
using ConversionCallback = FunctionRef<bool(char letter, FormatArg* value)>;

/// Writes at most `size` - 1 characters and a NUL. Returns the characters written, or `kFailed` for an invalid format.
/// Besides d, i, u, o, x, X, c and s there are S (a text through the character map's import table), r and R (Roman
/// numerals), m (the text of a message code), t (seconds since a `TickCount`), v (a path) and f (a `Qfloat`).
int STR_sprintf(GlobalState* gsv, char* buffer, std::size_t size, const char* format, FormatArgs args,
                ConversionCallback callback);

/// `STR_sprintf` without a callback.
int STR_vsnprintf(GlobalState* gsv, char* buffer, std::size_t size, const char* format, FormatArgs args);

template <typename... Args>
int STR_snprintf(GlobalState* gsv, char* buffer, std::size_t size, const char* format, const Args&... args) {
  return STR_vsnprintf(gsv, buffer, size, format, MakeFormatArgs(args...));
}

/// The kinds of the arguments that `format` takes, in order, for those who hold them without their types. Returns
/// their number, or `kFailed` when the format is invalid or takes more than `kinds` holds.
int FormatArgumentKinds(const char* format, std::span<FormatArg::Kind> kinds);

}  // namespace zum
