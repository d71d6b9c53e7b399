// The sort keys of a `Btree`, and their values.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/flags.h"
#include "core/base/status.h"
#include "core/doclist/doc_list_services.h"

namespace zum {

enum class BtreeKeyFlag : std::uint16_t {
  kDescending = 0x001,
  kGrouping = 0x002,  ///< The caller's; the tree only carries it.
  kEntryId = 0x100,   ///< The value is the entry's id, and no field is read.
};
ZUM_FLAG_SET(BtreeKeyFlags, BtreeKeyFlag)

struct BtreeKey {
  const char* name = nullptr;
  BtreeKeyFlags flags;
};

[[nodiscard]] StatusCode BTREE_key_value(GlobalState* gsv, Dlst* list, std::uint32_t id, const BtreeKey& key,
                                         DlstTypedValue* out);
/// Reads one value for each key, and gives `kFailed` at the first that cannot be read.
[[nodiscard]] StatusCode BTREE_key_values(GlobalState* gsv, Dlst* list, std::uint32_t id,
                                          std::span<const BtreeKey> keys, DlstTypedValue* out);

/// Compares an entry whose key `values` have been read with the entry `id`, reading no more keys than it takes: 1 when
/// the first sorts after the second, 0 or -1. An entry whose key cannot be read sorts first.
int BtreeCompareKeys(GlobalState* gsv, Dlst* list, std::span<const BtreeKey> keys, const DlstTypedValue* values,
                     std::uint32_t id);

// Between text and a value of a text, whole-number or date type; dates are plain numbers here. Both return the length
// of what they made, or `kFailed` for another type, a text that is no number, or too little room.
int BTREE_key_from_text(GlobalState* gsv, const char* text, std::uint8_t type, DlstTypedValue* out);
int BTREE_key_to_text(GlobalState* gsv, const DlstTypedValue& value, std::span<char> out);

}  // namespace zum
