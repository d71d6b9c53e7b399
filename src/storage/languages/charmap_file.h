// Character-map description files:
//
//     charmap:
//     {
//       table: NAME
//       {
//         text: 65 "ABC"      # the internal bytes of the external bytes 65, 66 and 67
//       }
//     }
#pragma once

#include "core/base/language_record.h"
#include "core/base/status.h"

namespace zum {

/// Lives in the root heap until shut-down, since its driver points into it.
struct CharacterMapTables {
  CharacterMapTables* next;
  const char* name;
  ByteTable import_table;  ///< External byte to internal byte.
  ByteTable export_table;  ///< The lowest external byte that imports as each internal one, else '~'.
};

/// Registers each map of the file as a linked-in "CMap" driver and puts it in front of the list `maps`. A failure ends
/// the reading; the maps before it stay registered and listed.
[[nodiscard]] StatusCode CMAP_read_charmaps(GlobalState* gsv, const char* path, CharacterMapTables** maps);

}  // namespace zum
