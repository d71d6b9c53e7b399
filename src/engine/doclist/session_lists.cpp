// The three numberings of all documents of an instance: by `DocId`, by primary id, and by one running index.

#include "core/base/bytes.h"
#include "core/runtime/memory.h"
#include "core/runtime/message.h"
#include "engine/doclist/access.h"
#include "engine/doclist/column_access.h"
#include "engine/doclist/gateway_fields.h"
#include "engine/doclist/kinds.h"
#include "engine/doclist/tfields.h"
#include "engine/partition/partition_set.h"
#include "messages/document_lists.h"

namespace zum {
namespace {

// Entries of this list are the `DocId`s themselves, and 0 is no document.
StatusCode FindDocument(GlobalState* /*gsv*/, Dlst* /*list*/, DocId document, DlstEntry* out) {
  *out = document;
  return document != 0 ? kOk : kFailed;
}

// A failed lookup becomes key 0, which `AccessDocument` tests for.
DlstEntry PartitionKeyOfDocument(GlobalState* gsv, Dlst* list, DocId document) {
  DlstEntry key = 0;
  return DlstFind(gsv, list->base, document, &key) == kOk ? key : 0;
}

// Tries three sources in a fixed order: a TField by its name, then the gateway of the document's
// collection, then the column in the document's partition. A field that the gateway serves
// therefore hides a column of the same name.
StatusCode AccessDocument(GlobalState* gsv, Dlst* list, DocId document, const char* name, AccessMode mode,
                          DlstAccessArgs* args) {
  if (IsTFieldName(name)) {
    TField* field = DlfdFind(gsv, name, HashMiss::kQuiet);
    return field != nullptr ? DfldAccess(gsv, field, document, mode, args) : kFailed;
  }
  if (gsv->gateway_fields != nullptr) {
    CollectionHandle* collection = gsv->gateway_fields->collection_of(gsv, document);
    if (PtlUtlFieldFind(gsv, collection, name) != nullptr) {
      // With the null key, the gateway code reads the document's key through this same list when
      // it needs one.
      return PtlUtlAccess(gsv, list, document, collection, nullptr, name, mode, args);
    }
  }
  const DlstEntry key = PartitionKeyOfDocument(gsv, list, document);
  return key != 0 ? list->base->driver->Access(gsv, list->base, key, name, mode, args) : kFailed;
}

ScoreVector* ValuesOf(GlobalState* gsv, const char* name) {
  const TField* field = DlfdFind(gsv, name, HashMiss::kReport);
  return field != nullptr ? field->values : nullptr;
}

// Scores take a byte for each document, so 20 documents need 20 bytes; any other kind is packed as
// bits.
std::size_t RangeBytes(const ScoreVector* vector, std::uint32_t count) {
  return TDIM_kind(vector) == VectorKind::kScore ? count : BitArrayBytes(count);
}

StatusCode ReadRange(GlobalState* gsv, Dlst* /*list*/, DocId first, std::uint32_t count, const char* name,
                     std::span<std::uint8_t> out) {
  ScoreVector* vector = ValuesOf(gsv, name);
  // The size must be checked here, as `TDIM_get_range` receives only a pointer.
  if (vector == nullptr || out.size() < RangeBytes(vector, count)) return kFailed;
  TDIM_get_range(vector, first, count, out.data());
  return kOk;
}

StatusCode WriteRange(GlobalState* gsv, Dlst* /*list*/, DocId first, std::uint32_t count, const char* name,
                      DlstRangeValues values) {
  ScoreVector* vector = ValuesOf(gsv, name);
  if (vector == nullptr) return kFailed;
  // Tested before anything is set, so a refused write leaves the vector as it was.
  if (AllocationLimitReached(gsv)) return ReportFailure(gsv, msg::kAllocationLimit);
  // An empty `each` means that every document of the range gets the value `all`.
  if (values.each.empty()) return TDIM_set_range(gsv, vector, first, count, values.all) == kOk ? kOk : kFailed;
  if (values.each.size() < RangeBytes(vector, count)) return kFailed;
  return TDIM_set_range(gsv, vector, first, count, values.each) == kOk ? kOk : kFailed;
}

// The result is stored before it is tested, so on failure `*out` holds 0.
StatusCode FindPrimaryId(GlobalState* gsv, Dlst* list, DocId document, DlstEntry* out) {
  *out = DlstPrimaryId(gsv, list->base, document);
  return *out != 0 ? kOk : kFailed;
}

DlstEntry DocumentOfPrimaryId(GlobalState* gsv, Dlst* /*list*/, DlstEntry id) { return PrtPriLookup(gsv, id); }

StatusCode CountAllDocuments(GlobalState* gsv, Dlst* /*list*/, DlstInfoType type, DlstInfoValue* out) {
  return AnswerCount(type, PrtSetTotals(gsv).documents, out);
}

// Counts the index down through the partitions in list order. With 3 and 5 documents, index 4
// passes the first, leaves 1, and gives row 1 of the second. An index past the last document gives
// 0. The same index can mean another document once the partitions or their counts change.
DlstEntry PartitionKeyOfIndex(GlobalState* gsv, Dlst* /*list*/, DlstEntry index) {
  std::uint32_t cursor = 0;
  while (const Partition* partition = PrtListNext(gsv, &cursor)) {
    if (index < partition->document_count) {
      return MakePartitionKey(partition->number, static_cast<std::uint16_t>(index));
    }
    index -= partition->document_count;
  }
  return 0;
}

}  // namespace

constexpr DlstDriver kSessionListDriver = {
    .kind = DlstKindId::kSrvSesKey,
    .base_kind = DlstKindId::kPartitionKey,
    .id_keys = true,
    .name = "SrvSesKey",
    .Find = FindDocument,
    .GetBase = PartitionKeyOfDocument,
    .Access = AccessDocument,
    .RngRdInt = ReadRange,
    .RngWrInt = WriteRange,
};

// Has no access of its own, only the conversions between a primary id and a `DocId`, whose kind is
// its base.
constexpr DlstDriver kPrimaryKeyDriver = {
    .kind = DlstKindId::kPrimaryKey,
    .base_kind = DlstKindId::kSrvSesKey,
    .id_keys = true,
    .name = "PrimaryKey",
    .Find = FindPrimaryId,
    .GetBase = DocumentOfPrimaryId,
};

// Its base is the partition key rather than the `DocId`, so an index leads straight to a partition
// and row. The kind has no `Find`, hence no way here from a document back to its index.
constexpr DlstDriver kFlatListDriver = {
    .kind = DlstKindId::kFlatList,
    .base_kind = DlstKindId::kPartitionKey,
    .index_addressing = true,
    .name = "FlatList",
    .GetInfo = CountAllDocuments,
    .GetBase = PartitionKeyOfIndex,
};

}  // namespace zum
