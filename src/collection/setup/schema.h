// The index schema: the fields of a collection's documents that an application can see.
#pragma once

#include "collection/record/collection.h"

namespace zum {

/// Lists the visible fields of the document table, and then those of the gateway. Their names stay with these two.
[[nodiscard]] StatusCode IdxSchemaBuild(GlobalState* gsv, CollectionHandle* collection);
void IdxSchemaFree(CollectionHandle* collection);

/// Whether the field is neither the library's own nor derived from a field of variable width.
bool IdxSchemaFieldVisible(GlobalState* gsv, const QdbHandle* descriptor, std::string_view name);

}  // namespace zum
