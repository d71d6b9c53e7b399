#include "core/runtime/message.h"

#include <utility>

#include "core/base/global_state.h"
#include "core/runtime/console.h"
#include "core/runtime/message_text.h"
#include "core/runtime/shutdown.h"

namespace zum {
namespace {

constexpr std::uint16_t LevelBit(MessageLevel level) {
  const int bit = ToNumber(level);
  return bit >= 0 && bit < 16 ? static_cast<std::uint16_t>(1U << bit) : 0;
}

}  // namespace

bool MessageLevelIsOn(const GlobalState* gsv, MessageLevel level) {
  return (gsv->message_levels & LevelBit(level)) != 0;
}

StatusCode MSG_vreport(GlobalState* gsv, MessageLevel level, MessageCode code, FormatArgs args) {
  if (code == kOk || gsv->messages.callback == nullptr || !MessageLevelIsOn(gsv, level)) return code;
  // The callback may let other tasks run and report, so the texts that it gets are this call's own.
  MessageText message;
  ComposeMessage(gsv, code, args, &message);
  gsv->messages.callback(gsv, gsv->messages.user_data, level, code, message.group_title.data(), message.text.data());
  return code;
}

StatusCode MSG_vinternal(GlobalState* gsv, int level, const char* format, FormatArgs args) {
  std::array<char, kMessageSize> text;
  STR_vsnprintf(gsv, text.data(), text.size(), format, args);
  if (level >= 0 || gsv->debug.has(Debug::kSurviveInternalErrors)) {
    ReportFormatted(gsv, level < 0 ? MessageLevel::kFatal : MessageLevel::kError, "Internal error: %$1s", text.data());
  } else {
    IO_printf(gsv, "Internal error: %s\a\n", text.data());
    UTL_exit(gsv, level);
  }
  return kFailed;
}

StatusCode MSG_internal_code(GlobalState* gsv, int number) {
  return MSG_internal(gsv, kInternalFatal, "error %d", number);
}

std::uint16_t MSG_set_levels(GlobalState* gsv, std::uint16_t mask) {
  return std::exchange(gsv->message_levels, mask | LevelBit(MessageLevel::kFatal));
}

}  // namespace zum
