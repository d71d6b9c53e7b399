// Telling searches and TFields that a collection's documents have changed or are gone.
#pragma once

#include "collection/record/collection.h"

namespace zum {

/// Whether the collection also leaves the sessions' default collections.
enum class SessionDefaults : bool { kKeep, kForget };

/// Takes the collection, and its documents, out of every search and TField of the root.
void QidxForgetCollection(GlobalState* gsv, CollectionHandle* collection, SessionDefaults defaults);

/// The same, and closes all its partitions.
void RvyCollectionReset(GlobalState* gsv, CollectionHandle* collection, SessionDefaults defaults);

/// Has the running searches of the collection look for partitions that they have not seen.
void PddRestartSearches(GlobalState* gsv, CollectionHandle* collection);

}  // namespace zum
