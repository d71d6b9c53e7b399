// How routines tell their outcome, and how messages are named.
#pragma once

#include <cstdint>

namespace zum {

/// Bit 15 marks an error, bits 11-14 are the facility, bits 6-10 the group and bits 0-5 the number.
using MessageCode = std::int16_t;

/// `kOk`, `kEnd`, `kFailed`, or the `MessageCode` of an error that has been reported. Where a routine answers with a
/// small positive value, its header names it.
using StatusCode = std::int16_t;

inline constexpr StatusCode kOk = 0;
inline constexpr StatusCode kEnd = -1;     ///< No more data.
inline constexpr StatusCode kFailed = -2;  ///< Whatever there was to say about the failure has been reported.

/// An entry of the message catalogue. `Kinds` has a letter for each argument of its text: 's' text, 'd' number,
/// 'f' float, 't' tick count.
template <char... Kinds>
struct Message {
  MessageCode code;
  constexpr operator MessageCode() const { return code; }
};

}  // namespace zum

/// Returns the status of `call` from the enclosing routine unless it is `kOk`.
#define ZUM_TRY(...)                                                                            \
  do {                                                                                          \
    if (const ::zum::StatusCode zum_try_status = (__VA_ARGS__); zum_try_status != ::zum::kOk) { \
      return zum_try_status;                                                                    \
    }                                                                                           \
  } while (false)
