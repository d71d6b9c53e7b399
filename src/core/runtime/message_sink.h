// Where messages go: the callback, the default one, and the stack of errors that it keeps.
#pragma once

#include <cstddef>

#include "core/base/message_state.h"

namespace zum {

void MSG_set_callback(GlobalState* gsv, MessageCallback callback, void* user_data);

/// The default callback. Without user data, while the state is being built, it writes every text to the console. With
/// any user data it stacks errors and warnings, displays the rest, and ends the process after a fatal message.
void MSG_std_sink(GlobalState* gsv, void* user_data, MessageLevel level, MessageCode code, const char* title,
                  const char* text);

/// Keeps a copy of `text`, which may be null. A full stack drops the entry.
void MSG_push_error(GlobalState* gsv, MessageLevel level, MessageCode code, const char* text);
/// Gives the entries newest first, from a `cursor` of 0, and `kFailed` after the oldest.
[[nodiscard]] StatusCode MSG_next_error(GlobalState* gsv, std::size_t* cursor, StackedError* out);
void MSG_clear_errors(GlobalState* gsv);
/// Reports the stacked texts, newest first, as status messages, and clears the stack.
void MSG_show_stack(GlobalState* gsv);

}  // namespace zum
