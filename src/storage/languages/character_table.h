// A table of 256 bytes as language and character-map files write it: runs of bytes, each `text: position "bytes"`.
#pragma once

#include "core/base/language_record.h"
#include "core/base/status.h"
#include "storage/config/schema.h"

namespace zum {

inline constexpr CdbId kCharacterRunKey = 3;
inline constexpr CdbKeyword kCharacterTableKeys[] = {
    CdbKey("text", kCharacterRunKey, kCdbInt, kCdbCountedString).repeatable(),
};

/// A run at position 0 follows the one before it, and bytes that no run gives are 0. A run that lies outside the table
/// is reported as `overrun`.
[[nodiscard]] StatusCode ReadCharacterTable(GlobalState* gsv, const CdbEntry& table, Message<'d'> overrun,
                                            ByteTable* out);

}  // namespace zum
