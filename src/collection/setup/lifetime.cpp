/*
 * Counts down the uses of a collection handle and, at the last one, takes the record apart. What
 * the record holds goes first and the record itself last, because the steps before still read its
 * fields. The result tells only whether the index builder was freed without failure; the other
 * steps run regardless.
 */
#include "collection/setup/lifetime.h"

#include <utility>

#include "collection/assists/assist_record.h"
#include "collection/gateways/gateway.h"
#include "collection/handles/root.h"
#include "collection/partitions/partition_list.h"
#include "collection/policy/modes.h"
#include "collection/setup/schema.h"
#include "engine/spanning/spanning_list.h"
#include "storage/database/database.h"
#include "storage/database/registry.h"
#include "storage/files/path_list.h"

namespace zum {

StatusCode IdxCollectionRelease(GlobalState* gsv, CollectionHandle* collection) {
  return --collection->use_count == 0 ? IdxCollectionFree(gsv, collection) : kOk;
}

StatusCode IdxCollectionFree(GlobalState* gsv, CollectionHandle* collection) {
  const StatusCode status = FwiFree(gsv, &collection->index_builder) == kOk ? kOk : kFailed;
  AstFree(gsv, collection);
  PddClose(gsv, collection);
  SpanWlRelease(gsv, std::exchange(collection->spanning_list, nullptr));
  IdxSchemaFree(collection);
  // The table is closed before the session. `std::exchange` clears each field before its close
  // begins, so the record never points at something half closed.
  if (PtlTable* table = std::exchange(collection->document_table, nullptr)) PtlTableClose(gsv, table);
  if (PtlSession* gateway = std::exchange(collection->gateway_session, nullptr)) PtlSessionClose(gsv, gateway);
  for (QdbHandle* descriptor : {collection->style_ddd, collection->style_did, collection->style_pdd})
    QDB_close(gsv, descriptor);
  // Another collection may be made at the same path, from another style.
  QDB_registry_purge(gsv);

  MdeFreeAll(gsv, collection);
  // Numbers count from 1 and bits from 0, so number 5 gives back bit 4. Zero means that the
  // collection holds no number.
  if (collection->number != 0) collection->root->collection_numbers.reset(collection->number - 1U);
  IO_path_free(gsv, &collection->data_path);
  HEAP_free(gsv, gsv->root_heap, collection->name);
  ObjFree(gsv, collection);
  return status;
}

}  // namespace zum
