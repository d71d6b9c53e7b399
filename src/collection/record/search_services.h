// What a collection needs of the searches that cover it.
#pragma once

namespace zum {

struct CollectionHandle;
struct GlobalState;

/// Start-up sets `GlobalState::search_services` before any search can be made.
struct SearchServices {
  /// Every search of the root drops its results among the collection's `DocId`s, and the collection itself.
  void (*forget_collection)(GlobalState* gsv, CollectionHandle* collection);
  /// Every active search that covers the collection, and is not restarting already, is marked for a restart and woken.
  void (*restart_searches)(GlobalState* gsv, CollectionHandle* collection);
};

}  // namespace zum
