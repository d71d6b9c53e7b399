// Lists of the rows of one table, such as the document table of a partition that is being built.

#include "engine/doclist/access.h"
#include "engine/doclist/column_access.h"
#include "engine/doclist/gateway_fields.h"
#include "engine/doclist/kinds.h"

namespace zum {
namespace {

/// Of `partition`, only the document table, the count and the collection are filled in.
struct TableList : Dlst {
  // Held within the list so that `GetPart` can hand out a `DocumentRow` like that of a real
  // partition. Its pointer is good only as long as the list is.
  Partition partition;
};

// Valid only for lists that were made as a `TableList`, as `PtlXgenListNew` does.
Partition* PartitionOf(Dlst* list) { return &static_cast<TableList*>(list)->partition; }

std::int32_t CountDocuments(GlobalState* gsv, QdbHandle* table) {
  // The first of these columns that the table has decides the count, even if a later one exists
  // too.
  for (const char* column : {kFormatField, kDocIdField, kTextField}) {
    if (const FieldId field = QDBN_find_field(gsv, table, column); field >= 0) return QDBF_count(gsv, table, field);
  }
  return kFailed;
}

StatusCode GetInfo(GlobalState* /*gsv*/, Dlst* list, DlstInfoType type, DlstInfoValue* out) {
  return AnswerCount(type, PartitionOf(list)->document_count, out);
}

StatusCode GetPart(GlobalState* /*gsv*/, Dlst* list, DlstEntry row, DocumentRow* out) {
  // Must come before the row is narrowed to 16 bits, where 65541 would turn into 5.
  if (row >= PartitionOf(list)->document_count) return kFailed;
  *out = {PartitionOf(list), static_cast<std::uint16_t>(row)};
  return kOk;
}

StatusCode Access(GlobalState* gsv, Dlst* list, DlstEntry row, const char* name, AccessMode mode,
                  DlstAccessArgs* args) {
  const Partition* partition = PartitionOf(list);
  if (row >= partition->document_count) return kFailed;
  // The gateway is asked before the table, so its fields hide columns of the same name.
  if (PtlUtlFieldFind(gsv, partition->collection, name) != nullptr) {
    return PtlUtlAccess(gsv, list, row, partition->collection, nullptr, name, mode, args);
  }
  // `report_missing` matters only when the type is asked for; in the other modes a missing column
  // is always looked up with `QDBN_field_id`.
  const bool report = mode != AccessMode::kType || args->report_missing;
  const FieldId field = (report ? QDBN_field_id : QDBN_find_field)(gsv, partition->ddd, name);
  // A missing column fails here even for its type, unlike in the list of partition keys, which
  // then answers with the default type.
  if (field < 0) return kFailed;
  return AccessColumn(gsv, partition->ddd, field, static_cast<RecNo>(row), mode, args, "Generic");
}

}  // namespace

constexpr DlstDriver kTableListDriver = {
    .kind = DlstKindId::kGenericQdb,
    .index_addressing = true,
    .name = "Generic-QDB",
    .GetInfo = GetInfo,
    .GetPart = GetPart,
    .Access = Access,
};

Dlst* PtlXgenListNew(GlobalState* gsv, QdbHandle* table, std::int32_t count, CollectionHandle* collection) {
  // Any negative count has the documents counted, not just `kAllRows`.
  if (count < 0) count = CountDocuments(gsv, table);
  TableList* list = nullptr;
  // The count is tested first, so no list is made for a table that cannot be counted.
  if (count < 0 || DlstNew(gsv, &list, DlstKindId::kGenericQdb) != kOk) return nullptr;
  list->partition.ddd = table;
  list->partition.document_count = static_cast<std::uint16_t>(count);
  list->partition.collection = collection;
  return list;
}

}  // namespace zum
