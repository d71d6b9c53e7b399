// The stream that knows where a document's text comes from. That is the first of:
//
//   - its DOCFORMAT field, if that is a compound field;
//   - the parts listed by the ".dft" file beside its style, which DOCFORMAT names or else is named after the style,
//     unless DOCFORMAT is there and empty;
//   - its DOC field.
#pragma once

#include "core/streams/stream.h"

namespace zum {

[[nodiscard]] StatusCode DstrDftNew(GlobalState* gsv, Dstr** out);

enum class DocumentFormat {
  kPlainField = 1,      ///< DOC, or another single field without a filter.
  kConvertedField = 2,  ///< One field through the filter "auto".
  kFilteredField = 3,   ///< One field through another filter.
  kCompound = 4,        ///< Anything else.
};

/// What the last open of a default document stream chose. `field`, unless null, gets the name of the single field,
/// which lasts until the next open, or null for `kCompound`.
DocumentFormat DstrDftFormat(const Dstr* stream, const char** field = nullptr);

}  // namespace zum
