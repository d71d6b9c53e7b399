// Operators as text. Their display names come from the message database, and so follow the installation's language.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/status.h"
#include "core/values/operator.h"

namespace zum {

struct GlobalState;

/// Fetches the display names unless that has been done. The routines below do so themselves.
[[nodiscard]] StatusCode TpopLoadNames(GlobalState* gsv);

/// A text such as "<Many><Word>", "<Near/5>" or "!=", valid for the next three calls; "???" without memory.
const char* TpopToStr(GlobalState* gsv, TopicOp op, std::int32_t distance = 0);

/// Reads an operator with its modifiers, such as "<Case><Word>", "many-stem" or "near/5"; `Operator::kNone` when the
/// text is none. `distance` receives that of Near, else 0.
TopicOp TpopFromStr(GlobalState* gsv, const char* text, std::int32_t* distance = nullptr);

/// Makes `TpopFromStr` read the canonical names in place of the display names.
void TpopUseCanonicalNames(GlobalState* gsv);
/// Makes `TpopFromStr` read `name` for one operator. The text is borrowed until `TpopClearDisplayNames`.
void TpopSetDisplayName(GlobalState* gsv, const char* canonical_name, const char* name);
/// Undoes the two routines above.
void TpopClearDisplayNames(GlobalState* gsv);

/// Steps through the operators whose display name is not the canonical one, starting with a `*position` of 0. Gives
/// `kFailed` after the last.
[[nodiscard]] StatusCode TpopNextRenamed(GlobalState* gsv, std::size_t* position, const char** canonical_name,
                                         const char** display_name);

}  // namespace zum
