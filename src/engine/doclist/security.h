// The TField that restricts a session to the documents that it may see.
#pragma once

#include <cstdint>

#include "engine/doclist/tfields.h"

namespace zum {

/// While it exists, it restricts every search of the instance.
inline constexpr char kInstanceSecurityField[] = "$SECURITY";

inline constexpr std::uint32_t kNoSecurityLevel = 0xFFFFFFFF;

/// A field of one bit per document for the query `tree`; `kind` says whether its answers are kept.
[[nodiscard]] StatusCode DfldSecCreate(GlobalState* gsv, TopicId tree, const char* name, TFieldKind kind, TField** out);

/// A new And node over both.
[[nodiscard]] StatusCode DfldSecCombine(GlobalState* gsv, TopicId* out, TopicId tree, TopicId level);

/// A reference to the field for a security level and a query, either of which may be absent; null when both are. A
/// null `name` is "$SECURITY". An empty one asks for a numbered field, which all sessions of plain level 0 share.
[[nodiscard]] StatusCode DfldSecSetup(GlobalState* gsv, const char* name, std::uint32_t level, TopicId tree,
                                      TField** out);

}  // namespace zum
