/*
 * Prepares the access to a word index's postings: which column holds them, which codec reads them,
 * and how long a list may be. `FwOpen` first takes over the partition's numbers and its owner's
 * data, if there is a partition, and then looks up the columns. Limits on the length of lists are
 * worked out only for writing.
 */
#include "engine/postings/access.h"

#include <algorithm>
#include <string>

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
  // A count of 0 leaves the default limit in place rather than allowing no documents.
  if (partition.document_count != 0) access->most_documents = partition.document_count;
  access->session = owner.session;
  access->qualifier = owner.qualifier;
  access->qualifier_data = owner.qualifier_data;
}

/// A value of a variable field is told by its size field, whose width may be narrower than 4 bytes.
std::size_t RoomOf(GlobalState* gsv, QdbHandle* did, FieldId column) {
  if (column < 0) return kFwUnbounded;
  const std::string size_field = std::string(QDBF_name(gsv, did, column)) + "_SZ";
  const FieldId size = QDBN_find_field(gsv, did, size_field.c_str());
  const std::int32_t width = size >= 0 ? QDBF_width(gsv, did, size) : 0;
  constexpr std::int32_t kWidest = 4;
  // A size field of 1 byte gives 256, of 2 bytes 65536 and of 3 bytes 16777216. A missing size
  // field has width 0 here and, like one of 4 bytes or more, sets no bound.
  return width >= 1 && width < kWidest ? std::size_t{1} << (8 * width) : kFwUnbounded;
}

}  // namespace

StatusCode FwOpen(GlobalState* gsv, FwAccess* out, QdbHandle* did, const Partition* partition, FwUse use) {
  *out = {};
  out->did = did;
  // Must come before the auxiliary columns, because the owner's qualifier decides whether a reader
  // needs one.
  if (partition != nullptr) TakeFromPartition(gsv, out, *partition);

  const FieldId word_counts = QDBN_find_field(gsv, did, kFwWordCountsField);
  // Codec and column are chosen by the same test and must stay a pair. The word counts win where
  // an index has both columns.
  out->codec = word_counts >= 0 ? &FwWct : &FwPsw;
  out->postings = word_counts >= 0 ? word_counts : QDBN_find_field(gsv, did, kFwPositionsField);
  if (out->postings < 0) return ReportError(gsv, msg::kNoPostingsColumn, QDB_path(gsv, did));
  // Zone postings are optional, unlike the column above: when they are missing the open goes on,
  // with `kNoField` in place of any lower value.
  out->zone_postings = std::max(QDBN_find_field(gsv, did, kFwZoneDataField), kNoField);

  const bool writing = use == FwUse::kWrite;
  out->keeps_room = !writing;
  if (writing) {
    out->word_list_room = RoomOf(gsv, did, out->postings);
    out->zone_list_room = RoomOf(gsv, did, out->zone_postings);
  }
  // A writer needs this column in any case, a reader only when its partition's owner has a
  // qualifier. The location column is for writers alone.
  if (writing || out->qualifier != nullptr) ZUM_TRY(FwAuxColumn(gsv, did, FwAux::kQualify, &out->qualify));
  return writing ? FwAuxColumn(gsv, did, FwAux::kLocation, &out->location) : kOk;
}

}  // namespace zum
