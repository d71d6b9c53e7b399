// Reading the fields of a document that is an entry of a document list.
#pragma once

#include "core/streams/stream.h"
#include "storage/database/compound_services.h"
#include "storage/paths/path_buffer.h"

namespace zum {

/// Fails, with an internal error, unless there is a document and there are document lists to read it through.
[[nodiscard]] StatusCode CheckListedDocument(GlobalState* gsv, const DstrDocRef* document);

/// Reads a field that holds a path.
[[nodiscard]] StatusCode ReadPathField(GlobalState* gsv, Dlst* list, std::uint32_t entry, const char* field,
                                       PathBuffer* out);

/// The entry as a compound document reads it.
CompAccessor ListedDocumentAccessor(Dlst* list, std::uint32_t entry);

}  // namespace zum
