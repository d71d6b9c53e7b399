#include "engine/postings/access.h"

#include <algorithm>

#include "core/runtime/message.h"
#include "engine/partition/owner.h"
#include "engine/partition/partition.h"
#include "messages/word_index.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

void TakeFromPartition(GlobalState* gsv, FwAccess* access, const Partition& partition) {
  const PartitionOwner owner = PrtOwner(gsv, partition.collection);
  access->partition_number = static_cast<std::int16_t>(partition.number);
  access->collection = partition.collection;
  access->base = partition.base;
  access->session = owner.session;
  access->qualifier = owner.qualifier;
  access->qualifier_data = owner.qualifier_data;
}

}  // namespace

StatusCode FwOpen(GlobalState* gsv, FwAccess* out, QdbHandle* did, const Partition* partition, FwUse use) {
  *out = {};
  out->did = did;
  if (partition != nullptr) TakeFromPartition(gsv, out, *partition);

  const FieldId word_counts = QDBN_find_field(gsv, did, kFwWordCountsField);
  out->codec = word_counts >= 0 ? &FwWct : &FwPsw;
  out->postings = word_counts >= 0 ? word_counts : QDBN_find_field(gsv, did, kFwPositionsField);
  if (out->postings < 0) return ReportError(gsv, msg::kNoPostingsColumn, QDB_path(gsv, did));
  out->zone_postings = std::max(QDBN_find_field(gsv, did, kFwZoneDataField), kNoField);

  const bool writing = use == FwUse::kWrite;
  if (writing || out->qualifier != nullptr) ZUM_TRY(FwAuxColumn(gsv, did, FwAux::kQualify, &out->qualify));
  return writing ? FwAuxColumn(gsv, did, FwAux::kLocation, &out->location) : kOk;
}

}  // namespace zum
