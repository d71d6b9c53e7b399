// The stream that strings the parts of a compound document together.
#pragma once

#include "core/streams/stream.h"
#include "storage/database/compound_services.h"
#include "text/compound/description.h"

namespace zum {

/// Whether the stream frees its elements.
enum class CompOwnership : bool { kBorrow, kAdopt };

/// For each element the stream gives a paragraph break if it moves to another row, the begin of its zone, its position
/// and layout where it has them, its content, and the end of its zone unless the next element continues it. An empty
/// text gives none of these. Nothing separates adjacent parts. After a failure the caller keeps the elements.
[[nodiscard]] StatusCode DstrComNew(GlobalState* gsv, CompElement* elements, CompOwnership ownership,
                                    const CompAccessor& document, Dstr** out);

/// What the record database needs for its compound fields.
const CompoundServices* CompoundServiceTable();

}  // namespace zum
