// Options in the style of a command line: "-name value", "-n value" or "/name=value".
#pragma once

#include <cstdint>
#include <span>

#include "core/base/status.h"

namespace zum {

struct GlobalState;

enum class ArgType : std::int32_t {
  kSwitch = -1,  ///< Takes no value.
  kInt = -2,
  kLong = -3,
  kText = -4,
  kFileName = -5,
  kIgnoredValue = -6,  ///< Takes a value that is not stored.
};

inline constexpr std::int32_t kNoLetter = 0;

struct ArgOption {
  std::int32_t letter;  ///< Of the short form.
  const char* name;     ///< One that begins with '_' is hidden, and its short form is "-_n".
  ArgType type;
};

struct ArgValue {
  bool given = false;
  std::int32_t number = 0;
  /// A text points into the argument vector or the environment. A file name is a normalised copy in the root heap.
  const char* text = nullptr;
};

/// Fills one of `values` for each of `options` from the words after the first, and removes the words that it has used.
/// It passes over unknown options and stops at the first plain word. An option that is not given is taken from the
/// environment variable ZUM10<NAME>. Fails, without a report and with `values` cleared, when a value is missing or an
/// option is given twice.
[[nodiscard]] StatusCode ARG_parse(GlobalState* gsv, int* argc, char** argv, std::span<const ArgOption> options,
                                   std::span<ArgValue> values);

/// Frees the file names among the results of `ARG_parse`, and clears them all.
void ArgValuesFree(GlobalState* gsv, std::span<const ArgOption> options, std::span<ArgValue> values);

/// Removes `count` words at `position`, and ends the shortened vector with a null.
void ArgRemoveWords(int* argc, char** argv, int position, int count);

enum class ArgStyle : char { kDash = '-', kSlash = '/' };
enum class HiddenOptions : bool { kOmit, kShow };

/// Displays the options, as the words "-?" and "/?" do; "-_?" and "/_?" include the hidden ones.
void ARG_usage(GlobalState* gsv, std::span<const ArgOption> options, ArgStyle style, HiddenOptions hidden);
/// Null for a switch.
const char* ARG_type_name(ArgType type);
/// Whether the word is "/?", or '-' and something more.
bool ARG_is_option(const char* word);

}  // namespace zum
