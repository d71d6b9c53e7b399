// Reading and writing single fields of documents.
#pragma once

#include "engine/postings/qualifier.h"

namespace zum {

/// For `GlobalState::document_reader`.
extern const DocumentReadServices kDocumentReader;

}  // namespace zum
