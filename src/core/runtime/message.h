// Reporting. An error is reported once, where it is found, and its code is passed up as the status.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/base/message_state.h"
#include "core/base/status.h"
#include "core/runtime/builtin_messages.h"
#include "core/runtime/format.h"

namespace zum {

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

/// Reports a text that is not in the catalogue, and returns `msg::kFormatted`.
template <typename... Args>
StatusCode ReportFormatted(GlobalState* gsv, MessageLevel level, const char* format, const Args&... args) {
  return MSG_vreport(gsv, level, msg::kFormatted, MakeFormatArgs(format, args...));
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

/// A fatal internal error that is known by a number alone.
StatusCode MSG_internal_code(GlobalState* gsv, int number);

/// Sets the mask whose bit n delivers the messages of level n, and returns the old one. Fatal ones are always
/// delivered.
std::uint16_t MSG_set_levels(GlobalState* gsv, std::uint16_t mask);

/// Whether messages of this level are delivered, and so worth preparing.
bool MessageLevelIsOn(const GlobalState* gsv, MessageLevel level);

/// Holds back all but fatal messages while it lives.
class [[nodiscard]] ScopedSilence {
 public:
  explicit ScopedSilence(GlobalState* gsv) : gsv_(gsv), levels_(MSG_set_levels(gsv, 0)) {}
  ~ScopedSilence() { MSG_set_levels(gsv_, levels_); }
  ScopedSilence(const ScopedSilence&) = delete;
  ScopedSilence& operator=(const ScopedSilence&) = delete;

 private:
  GlobalState* gsv_;
  std::uint16_t levels_;
};

}  // namespace zum
