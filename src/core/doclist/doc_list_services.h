// What the lower layers need of the engine's document lists. The engine fills the table at start-up and sets
// `GlobalState::doc_list_services`, which is null until then.
#pragma once

#include <array>
#include <cstdint>

#include "core/base/status.h"

namespace zum {

struct Dlst;
struct GlobalState;

/// The value of a field together with its type, as sorting needs it.
struct DlstTypedValue {
  std::uint8_t type = 0;     ///< A field's type byte: the value type in the high nibble, the storage kind in the low.
  std::uint32_t number = 0;  ///< Of the signed, unsigned and date types.
  std::array<char, 64> text{};  ///< Of the text and float types, NUL-terminated.
};

/// The answer of `value_compare` for values that have no order between them.
inline constexpr int kNotComparable = -2;

/// The pseudo fields that lists answer without a column.
enum class DlstSpecial : std::uint8_t { kScore = 0, kRank = 1, kEntryId = 2 };

struct DocListServices {
  /// `DlstFieldValue`: fails when the list cannot give the field for that entry.
  StatusCode (*field_value)(GlobalState* gsv, Dlst* list, std::uint32_t entry, const char* field,
                            DlstTypedValue* out) = nullptr;
  /// `DlstValueCompare`: 1 when `a` sorts after `b`, 0 when they are equal, -1 when before, or `kNotComparable`.
  int (*value_compare)(GlobalState* gsv, const DlstTypedValue& a, const DlstTypedValue& b) = nullptr;
  /// `DlstSpecialName`: the localized name of a pseudo field.
  const char* (*special_name)(GlobalState* gsv, DlstSpecial field) = nullptr;
};

}  // namespace zum
