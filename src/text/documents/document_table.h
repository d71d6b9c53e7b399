// The columns that every reader of a document table knows, and the number of its documents.
#pragma once

#include <cstdint>

#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct QdbHandle;

inline constexpr char kKeyField[] = "ZumPtlKey";
inline constexpr char kDocIdField[] = "_DOCID";
inline constexpr char kTextField[] = "DOC";
inline constexpr char kFormatField[] = "DOCFORMAT";
inline constexpr char kStyleField[] = "_STYLE";

/// The records of the first of the key, id, format and text columns that the table has.
[[nodiscard]] StatusCode DlstDocCount(GlobalState* gsv, QdbHandle* table, std::uint16_t* out);

}  // namespace zum
