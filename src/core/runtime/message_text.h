// From a message code to its text.
#pragma once

#include <span>

#include "core/base/message_state.h"
#include "core/runtime/format.h"

namespace zum {

/// Shown by the banner, and expected of the message database as the text of E0-0000.
inline constexpr char kLibraryVersion[] = "1.2.0";

struct TextOverride {
  MessageCode code;
  const char* text;  ///< Not copied.
};

/// Sets the default level mask and the built-in texts. `overrides`, if any, ends with code 0; codes that are not built
/// in are ignored.
void MSG_init_texts(GlobalState* gsv, const TextOverride* overrides = nullptr);

inline constexpr StatusCode kNoMessageDatabase = 2;
inline constexpr StatusCode kWrongMessageDatabase = 3;

/// Opens the message database `name`, by default the installation's. Gives `kOk` or one of the two warnings above.
[[nodiscard]] StatusCode MSG_open_db(GlobalState* gsv, const char* name = nullptr);
/// The clean-up routine. The database's memory goes with the root heap.
StatusCode MSG_forget_db(GlobalState* gsv);

enum class MessageTitles { kGroup, kGroupAndFacility };

/// Gives `kFailed` when the code has no text; `out` then holds one that says so.
StatusCode MSG_lookup(GlobalState* gsv, MessageCode code, MessageTitles titles, MessageText* out);

/// Valid until the next call.
const char* MSG_text(GlobalState* gsv, MessageCode code);
/// A copy in the root heap, for the caller to free, of the text or of the one that says it is missing. Null without
/// memory.
[[nodiscard]] char* MSG_text_dup(GlobalState* gsv, MessageCode code);
/// Fills a buffer of `kMessageSize` and returns it.
char* MSG_text_into(GlobalState* gsv, MessageCode code, char* buffer);

/// The printed form of a code, such as "E0-1402"; empty for a built-in one. Valid until the next call.
const char* MSG_code_string(GlobalState* gsv, MessageCode code);

/// Formats into a buffer of `kMessageSize`; "%$$d" and "%$$s" show `system_error`. Returns as `STR_sprintf` does.
int MSG_format(GlobalState* gsv, char* out, const char* format, int system_error, FormatArgs args);

/// The title and the formatted text that a report of `code` delivers. Leaves errno as it was.
int ComposeMessage(GlobalState* gsv, MessageCode code, FormatArgs args, MessageText* out);

/// Formats the text of `code` into a buffer of `kMessageSize`, as a report would show it.
int MSG_vformat_code(GlobalState* gsv, char* buffer, MessageCode code, FormatArgs args);

template <char... Kinds, typename... Args>
int MSG_format_code(GlobalState* gsv, char* buffer, Message<Kinds...> message, const Args&... args) {
  static_assert(std::is_same_v<Message<Kinds...>, Message<kArgumentKind<Args>...>>,
                "the arguments do not fit the message's text");
  return MSG_vformat_code(gsv, buffer, message, MakeFormatArgs(args...));
}

/// Replaces `MessageState::last_text`; an empty text only frees it.
void MSG_keep_last(GlobalState* gsv, const char* text);

}  // namespace zum
