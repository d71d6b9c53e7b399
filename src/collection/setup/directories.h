// Making a collection's directory tree.
#pragma once

#include "collection/record/collection.h"

namespace zum {

/// Makes the collection's directory and, unless it has one, its style from the files "NAME.*" of the directory NAME
/// that `style` names. A null `style` is the installation's.
[[nodiscard]] StatusCode IdxCreateFromStyle(GlobalState* gsv, CollectionHandle* collection, const char* style);

/// Waits a while for the style of a collection that another process is making, whose directory has none yet.
[[nodiscard]] StatusCode IdxAwaitStyle(GlobalState* gsv, const CollectionHandle* collection);

struct DirectoryNeeds {
  bool create = false;    ///< Any missing directory may be made.
  bool writable = false;  ///< Those of background work are needed, and may be made.
};

/// Checks the directories, and makes those that it may. `created`, which may be null, is set when it made one.
[[nodiscard]] StatusCode IdxMakeDirs(GlobalState* gsv, CollectionHandle* collection, DirectoryNeeds needs,
                                     bool* created = nullptr);

}  // namespace zum
