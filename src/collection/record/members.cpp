/*
 * Walks trees of virtual collections depth first to count or flatten them, tells virtual paths by
 * their form, and maps document ids to open collections.
 */
#include "collection/record/members.h"

#include "core/base/characters.h"
#include "storage/paths/path.h"

namespace zum {

bool MapIsVirtualPath(GlobalState* gsv, std::string_view path) {
  return path.starts_with(kMapPrefix) || EqualIgnoringCase(gsv, IO_extension(path), ".clm");
}

std::size_t MapMemberTotal(const CollectionHandle* collection) {
  // A member that itself has three leaves adds 1 + 3 = 4.
  std::size_t total = 0;
  for (const CollectionHandle* member : collection->members)
    total += 1 + MapMemberTotal(member);
  return total;
}

void MapLeafCollections(CollectionHandle* collection, std::vector<CollectionHandle*>* out) {
  if (collection == nullptr) return;
  if (!collection->is_virtual()) out->push_back(collection);
  for (CollectionHandle* member : collection->members)
    MapLeafCollections(member, out);
}

CollectionHandle* DocFindCollection(const RootObject* root, DocId document) {
  for (CollectionHandle* collection : root->collections) {
    // Numbers count from 1: ids 0 to kDocIdsPerCollection - 1 belong to collection 1, the next
    // range of that length to collection 2.
    if (collection->number == document / kDocIdsPerCollection + 1) return collection;
  }
  return nullptr;
}

}  // namespace zum
