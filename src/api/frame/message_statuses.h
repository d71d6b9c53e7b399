// The `ZumStatus` that the messages of a call earn it.
#pragma once

#include "core/base/message_state.h"
#include "core/base/status.h"
#include "zum/basics.h"

namespace zum {

struct GlobalState;

/// Who is told when a call earns a status.
enum class StatusCategory { kNobody = 0, kSession = 2, kCollection = 3, kSearch = 4 };

/// The status after a message of `code`: its own, unless `current` matters more. 0 when the code earns none.
ZumStatus MsgMapCode(ZumStatus current, MessageCode code);
StatusCategory MsgCodeCategory(ZumStatus status);

/// Lets a message change the pending status. For a file that could not be opened, `system_error` decides.
void MsgSetPending(GlobalState* gsv, MessageCode code, int system_error);

/// Whether a message of `level` and `code` would change anything that the application can see: reach it or a log, or
/// change or notify the pending status. A message that nobody would read need not be composed.
[[nodiscard]] bool MsgIsHeard(const GlobalState* gsv, MessageLevel level, MessageCode code);

}  // namespace zum
