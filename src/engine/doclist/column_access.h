// What the kinds of list that lie on a table have in common.
#pragma once

#include "engine/doclist/doc_list.h"

namespace zum {

/// Applies any mode but `AccessMode::kTypedValue` to one value of a table. `kind` starts the internal error's text.
[[nodiscard]] StatusCode AccessColumn(GlobalState* gsv, QdbHandle* table, FieldId field, RecNo row, AccessMode mode,
                                      DlstAccessArgs* args, const char* kind);

/// Answers the items that count a list's entries, all with `count`.
[[nodiscard]] StatusCode AnswerCount(DlstInfoType type, std::uint32_t count, DlstInfoValue* out);

}  // namespace zum
