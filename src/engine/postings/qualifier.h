// Deciding which occurrences of a qualified query word count.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/postings/cursor.h"

namespace zum {

/// The interface layer sets `GlobalState::document_reader`. Until then no document has a map of its fields.
struct DocumentReadServices {
  /// Reads a field's raw bytes as `ZumDocRead` does, for a caller that is inside the library already.
  StatusCode (*read_raw)(GlobalState* gsv, void* session, DocId document, const char* field,
                         std::vector<std::uint8_t>* out);
};

inline bool FwIsQualified(const FwAccess& access, const FwCursor& cursor) {
  return cursor.operand != 0 && access.qualifier != nullptr && !cursor.zone;
}

/// The score of the access's qualifier, which must be set. An occurrence passes unless it is 0.
std::int16_t FwQualify(GlobalState* gsv, const FwAccess& access, FwQualifyArgs* args);

/// Asks it about an occurrence of the cursor's current document.
bool FwPasses(GlobalState* gsv, const FwAccess& access, const FwCursor& cursor, std::size_t occurrence,
              std::uint32_t position);

/// Where a position lies among the fields of a document; all 0 before the first.
struct NotesPlace {
  std::uint16_t field = 0;
  std::uint32_t offset = 0;     ///< From the start of its paragraph.
  std::uint16_t paragraph = 0;  ///< Within the field, from 1.
};

/// `map` is the value of a document's _notes_fieldpara.
NotesPlace NotesFieldLookup(std::span<const std::uint8_t> map, std::uint32_t position);

/// Not 0 when the occurrence lies in the field whose number is the operand less 1.
std::int16_t NotesFieldFilter(GlobalState* gsv, const FwQualifyArgs& args);

}  // namespace zum
