// A collection's list of modes.
#pragma once

#include "collection/record/collection.h"

namespace zum {

/// Makes the built-in modes, and GENERIC current.
[[nodiscard]] StatusCode MdeInit(GlobalState* gsv, CollectionHandle* collection);
void MdeFreeAll(GlobalState* gsv, CollectionHandle* collection);

/// A copy of `values` under a copy of `name`, in no list yet.
[[nodiscard]] StatusCode MdeNew(GlobalState* gsv, const PolicyMode& values, const char* name, PolicyMode** out);

/// The mode hides an older one of the same name.
void MdeAdd(CollectionHandle* collection, PolicyMode* mode);

/// Gives `mode` the values of `source`. It keeps its name and its place, and is no longer built in.
void MdeInherit(PolicyMode* mode, const PolicyMode& source);

/// Forbids all changes, and makes no periodic work due.
void MdeForceReadOnly(PolicyMode* mode);

/// By name, in any case; null when there is none.
PolicyMode* IdxModeFind(GlobalState* gsv, const CollectionHandle* collection, const char* name);

/// Makes the named mode current, DEFAULT for null, as far as the collection's kind allows it.
[[nodiscard]] StatusCode IdxModeSelect(GlobalState* gsv, CollectionHandle* collection, const char* name);

}  // namespace zum
