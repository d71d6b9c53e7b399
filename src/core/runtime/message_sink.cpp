#include "core/runtime/message_sink.h"

#include <string>
#include <utility>

#include "core/base/global_state.h"
#include "core/runtime/console.h"
#include "core/runtime/conversion.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/runtime/message_text.h"
#include "core/runtime/shutdown.h"

namespace zum {
namespace {

std::string Line(GlobalState* gsv, MessageCode layout, MessageCode code, const char* title, const char* text) {
  std::array<char, kMessageSize> format;
  // The complaint about an application's faulty layout would come straight back here.
  if (!FormatTakesTexts(MSG_text_into(gsv, layout, format.data()), 3)) return text;
  std::array<char, kMessageLineSize> line;
  STR_snprintf(gsv, line.data(), line.size(), format.data(), MSG_code_string(gsv, code), title, text);
  return line.data();
}

}  // namespace

void MSG_set_callback(GlobalState* gsv, MessageCallback callback, void* user_data) {
  gsv->messages.callback = callback;
  gsv->messages.user_data = user_data;
}

void MSG_std_sink(GlobalState* gsv, void* user_data, MessageLevel level, MessageCode code, const char* title,
                  const char* text) {
  if (user_data == nullptr) {
    const bool trouble = level >= MessageLevel::kFatal && level <= MessageLevel::kWarning;
    CON_write(std::string(text) + '\n', trouble ? Display::kErrors : Display::kOutput);
    return;
  }
  switch (level) {
    case MessageLevel::kFatal:
      MSG_push_error(gsv, level, code, Line(gsv, msg::kFatalLine, code, title, text).c_str());
      UTL_exit(gsv, kFailed);
      break;
    case MessageLevel::kError:
      MSG_push_error(gsv, level, code, Line(gsv, msg::kErrorLine, code, title, text).c_str());
      break;
    case MessageLevel::kWarning:
      MSG_push_error(gsv, level, code, Line(gsv, msg::kWarningLine, code, title, text).c_str());
      break;
    case MessageLevel::kDebug:
      IO_display(gsv, Line(gsv, msg::kDebugLine, code, title, text) + '\n', Display::kDebug);
      break;
    case MessageLevel::kStatus:
    case MessageLevel::kInfo:
    case MessageLevel::kVerbose:
    case MessageLevel::kApplication1:
    case MessageLevel::kApplication2:
      IO_display(gsv, std::string(text) + '\n');
      break;
  }
}

void MSG_push_error(GlobalState* gsv, MessageLevel level, MessageCode code, const char* text) {
  MessageState& state = gsv->messages;
  if (state.error_count == state.errors.size()) return;
  // The entry is taken first, since a heap that runs short reports too.
  StackedError& entry = state.errors[state.error_count++] = {.code = code, .level = level};
  if (text != nullptr && gsv->root_heap != nullptr) {
    entry.text = HEAP_strdup(gsv, gsv->root_heap, text, HeapColor::kMessageText);
  }
}

StatusCode MSG_next_error(GlobalState* gsv, std::size_t* cursor, StackedError* out) {
  const MessageState& state = gsv->messages;
  if (*cursor >= state.error_count) return kFailed;
  *out = state.errors[state.error_count - ++*cursor];
  return kOk;
}

void MSG_clear_errors(GlobalState* gsv) {
  MessageState& state = gsv->messages;
  while (state.error_count > 0) {
    HEAP_free(gsv, gsv->root_heap, std::exchange(state.errors[--state.error_count].text, nullptr));
  }
}

void MSG_show_stack(GlobalState* gsv) {
  if (gsv->messages.error_count == 0) return;
  MSG_report(gsv, MessageLevel::kStatus, msg::kErrorStackHeading);
  StackedError entry;
  for (std::size_t cursor = 0; MSG_next_error(gsv, &cursor, &entry) == kOk;) {
    MSG_report(gsv, MessageLevel::kStatus, msg::kPlainText, entry.text);
  }
  MSG_clear_errors(gsv);
}

}  // namespace zum
