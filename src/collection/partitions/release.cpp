/*
 * Cuts the ties between a collection and the state kept about it elsewhere: searches, the
 * sessions' default collections, TField entries and open partitions. `RvyCollectionReset` does the
 * forgetting first, then empties the partition list and closes the collection's range of ids.
 */
#include "collection/partitions/release.h"

#include "collection/handles/root.h"
#include "collection/handles/session.h"
#include "collection/partitions/partition_list.h"
#include "collection/record/search_services.h"
#include "engine/doclist/tfields.h"
#include "engine/partition/partition_set.h"

namespace zum {

void QidxForgetCollection(GlobalState* gsv, CollectionHandle* collection, SessionDefaults defaults) {
  if (gsv->search_services != nullptr) gsv->search_services->forget_collection(gsv, collection);
  if (defaults == SessionDefaults::kForget) {
    for (SessionHandle* session : collection->root->sessions) {
      // A session may list the collection more than once, so the removal repeats until it finds
      // nothing.
      while (ObjVectorRemove(&session->default_collections, collection)) {
      }
    }
  }
  if (collection->number == 0) return;
  for (const TFieldNaming naming : {TFieldNaming::kNamed, TFieldNaming::kNumbered}) {
    TFieldCursor cursor;
    // A failure in one field is dropped, so that the fields after it are still cleared.
    while (TField* field = DlfdNext(gsv, &cursor, naming))
      static_cast<void>(DlfdDeleteRange(gsv, field, collection->first_document(), kDocIdsPerCollection - 1));
  }
}

void RvyCollectionReset(GlobalState* gsv, CollectionHandle* collection, SessionDefaults defaults) {
  QidxForgetCollection(gsv, collection, defaults);
  PddClose(gsv, collection);
  if (collection->number == 0) return;
  PrtCloseRange(gsv, collection->id_base(), kDocIdsPerCollection - 1);

  // The partitions come back under new ids, so that a stale id finds nothing; but not under the next collection's.
  if (collection->next_document_base - collection->id_base() > kDocIdsPerCollection / 2) {
    // If a collection had 1000 ids, an offset of 500 would go on counting and one of 501 would
    // start over.
    collection->next_document_base = collection->first_document();
  }
}

void PddRestartSearches(GlobalState* gsv, CollectionHandle* collection) {
  if (gsv->search_services != nullptr) gsv->search_services->restart_searches(gsv, collection);
}

}  // namespace zum
