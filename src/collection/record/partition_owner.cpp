/*
 * Describes a collection as the owner of its partitions, through a function table, so that
 * partition code can ask for what it needs without knowing the type CollectionHandle.
 */
#include "collection/record/partition_owner.h"

#include "collection/record/collection.h"
#include "storage/database/database.h"

namespace zum {
namespace {

PartitionOwner DescribeOwner(GlobalState* gsv, const CollectionHandle* collection) {
  // descriptor_style is null while the collection has no style_pdd, whereas style_base is the same
  // relative path for every collection.
  return {.number = collection->number,
          .place = {.state = ToNumber(collection->state), .path = collection->path},
          .spanning_list = collection->spanning_list,
          .style_base = kStyleBase,
          .descriptor_style = collection->style_pdd != nullptr ? QDB_path(gsv, collection->style_pdd) : nullptr,
          .revision = collection->descriptor.revision,
          .session = collection->session,
          .qualifier = collection->qualifier,
          .qualifier_data = collection->qualifier_data};
}

}  // namespace

const PartitionOwnerServices kCollectionsAsOwners = {DescribeOwner};

}  // namespace zum
