// Reporting. An error is reported once, where it is found, and its code is passed up as the status.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/base/status.h"
#include "core/runtime/format.h"

namespace zum {

enum class MessageLevel : std::int16_t {
  kFatal = 1,
  kError = 2,
  kWarning = 3,
  kStatus = 4,
  kInfo = 5,
  kVerbose = 6,
  kDebug = 7,
  kApplication1 = 8,
  kApplication2 = 9,
};

/// Reports a code that is known only at run time, and returns it.
StatusCode MSG_vreport(GlobalState* gsv, MessageLevel level, MessageCode code, FormatArgs args = {});

/// Reports a message of the catalogue and returns its code.
template <char... Kinds, typename... Args>
StatusCode MSG_report(GlobalState* gsv, MessageLevel level, Message<Kinds...> message, const Args&... args) {
  static_assert(std::is_same_v<Message<Kinds...>, Message<kArgumentKind<Args>...>>,
                "the arguments do not fit the message's text");
  return MSG_vreport(gsv, level, message, MakeFormatArgs(args...));
}

/// Reports an error and returns its code.
template <char... Kinds, typename... Args>
StatusCode ReportError(GlobalState* gsv, Message<Kinds...> message, const Args&... args) {
  return MSG_report(gsv, MessageLevel::kError, message, args...);
}

/// Reports an error and returns `kFailed`.
template <char... Kinds, typename... Args>
StatusCode ReportFailure(GlobalState* gsv, Message<Kinds...> message, const Args&... args) {
  ReportError(gsv, message, args...);
  return kFailed;
}

/// Internal errors of a negative level end the process, with the level as exit status, unless
/// `Debug::kSurviveInternalErrors` is set.
inline constexpr int kInternalFatal = -1;
inline constexpr int kInternalError = 1;

StatusCode MSG_vinternal(GlobalState* gsv, int level, const char* format, FormatArgs args);

/// Reports a fault of the library itself. When it returns, it returns `kFailed`.
template <typename... Args>
StatusCode MSG_internal(GlobalState* gsv, int level, const char* format, const Args&... args) {
  return MSG_vinternal(gsv, level, format, MakeFormatArgs(args...));
}

}  // namespace zum
