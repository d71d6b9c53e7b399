// The list of all partition keys, through which every document of an instance reaches its columns.

#include <algorithm>

#include "core/base/characters.h"
#include "core/runtime/format.h"
#include "core/runtime/message.h"
#include "engine/doclist/access.h"
#include "engine/doclist/column_access.h"
#include "engine/doclist/kinds.h"
#include "engine/doclist/tfields.h"
#include "engine/partition/partition_set.h"
#include "messages/partitions.h"
#include "storage/database/maintenance.h"

namespace zum {
namespace {

// A key holds the partition number above the low 16 bits and the row within them: 0x00030005 is
// row 5 of partition 3.
PartitionNumber NumberOf(DlstEntry key) { return static_cast<PartitionNumber>(key >> 16); }
std::uint16_t RowOf(DlstEntry key) { return static_cast<std::uint16_t>(key); }

/// Null also when its document table cannot be opened.
Partition* OpenPartition(GlobalState* gsv, DlstEntry key) {
  Partition* partition = PrtGet(gsv, NumberOf(key), PrtNeed::kDocumentTable);
  return partition != nullptr && partition->ddd != nullptr ? partition : nullptr;
}

StatusCode Find(GlobalState* gsv, Dlst* /*list*/, DocId document, DlstEntry* out) {
  DocumentRow place;
  ZUM_TRY(PrtFindDoc(gsv, document, &place.partition, &place.row));
  *out = MakePartitionKey(place.partition->number, place.row);
  return kOk;
}

// Turns a key into a `DocId`: with a base of 1000, row 5 becomes 1005. The result is 0 when the
// partition cannot be had. The row is taken as given; `GetPart` is the one that checks it against
// the count.
DlstEntry GetBase(GlobalState* gsv, Dlst* /*list*/, DlstEntry key) {
  const Partition* partition = PrtGet(gsv, NumberOf(key), PrtNeed::kDocumentTable);
  return partition != nullptr ? partition->base + RowOf(key) : 0;
}

StatusCode GetPart(GlobalState* gsv, Dlst* /*list*/, DlstEntry key, DocumentRow* out) {
  Partition* partition = OpenPartition(gsv, key);
  if (partition == nullptr || RowOf(key) >= partition->document_count) return kFailed;
  *out = {partition, RowOf(key)};
  return kOk;
}

// The runs list the primary ids in row order, so the row is counted down through them. With runs
// of 3 ids from 100 and 4 ids from 200, row 5 passes the first run, leaves 2, and gives 202. A row
// beyond the last run fails.
StatusCode PrimaryIdFromRuns(DocumentRow place, std::int32_t* out) {
  std::uint32_t rest = place.row;
  for (const DocIdRun& run : place.partition->runs) {
    if (rest < run.count) {
      *out = static_cast<std::int32_t>(run.first + rest);
      return kOk;
    }
    rest -= run.count;
  }
  return kFailed;
}

/// A text that does not exist or cannot be read is the empty one.
void ReadText(GlobalState* gsv, DocumentRow place, const char* name, DlstAccessArgs* args) {
  // Without room even for the terminator, the buffer stays untouched. Otherwise it is ended at
  // once, so that a missing column leaves an empty text.
  if (args->size <= 0) return;
  args->buffer[0] = '\0';
  QdbHandle* table = place.partition->ddd;
  const FieldId field = QDBN_find_field(gsv, table, name);
  if (field >= 0) {
    // The refresh may fail without ending the read.
    if (QDBF_is_nocache(gsv, table, field)) static_cast<void>(QDBF_refresh(gsv, table, field));
    static_cast<void>(QDBF_get_text(gsv, table, field, place.row, args->buffer, args->size, args->text_options));
  } else if (IsSpecialField(gsv, name, DlstSpecial::kEntryId)) {
    // Reached only if the table has no column of that name. Row 5 of partition 3 reads "<3:5>".
    STR_snprintf(gsv, args->buffer, args->size, "<%d:%d>", place.partition->number, place.row);
  }
}

// Picks the plain read that fits a column's type, for `Access` to continue with once a typed
// value's type is known.
AccessMode ModeForValue(QdbValueType type) {
  if (type == QdbValueType::kText) return AccessMode::kGetText;
  return type == QdbValueType::kFloat ? AccessMode::kRead : AccessMode::kGetInteger;
}

StatusCode Access(GlobalState* gsv, Dlst* list, DlstEntry key, const char* name, AccessMode mode,
                  DlstAccessArgs* args) {
  DocumentRow place;
  ZUM_TRY(GetPart(gsv, list, key, &place));
  // TField values are kept by `DocId`, not by partition, so the access moves to the session list
  // with base plus row. That list sends ordinary columns back here; the test on the name keeps the
  // two from calling each other endlessly.
  if (IsTFieldName(name)) {
    return kSessionListDriver.Access(gsv, SessionList(gsv), place.partition->base + place.row, name, mode, args);
  }

  // A value is given only of a row that reads soundly; one that does not is the damage of its partition, which leaves
  // it out of searches from then on.
  if (mode != AccessMode::kType && PrtCheckRow(gsv, place.partition, place.row) != kOk) {
    // The warning depends on the partition's flag; a row that fails its check without the flag
    // being set fails quietly.
    if (place.partition->rows_damaged) {
      MSG_report(gsv, MessageLevel::kWarning, msg::kPartitionLeftOut, place.partition->path());
    }
    return kFailed;
  }
  QdbHandle* table = place.partition->ddd;
  if (mode == AccessMode::kType || mode == AccessMode::kTypedValue) {
    // `report_missing` only chooses the lookup. A missing column gives the default `QdbType`, and
    // a request for the type alone still succeeds.
    const FieldId field = (args->report_missing ? QDBN_field_id : QDBN_find_field)(gsv, table, name);
    args->type = field >= 0 ? QDBF_type(gsv, table, field) : QdbType();
    if (mode == AccessMode::kType) return kOk;
    if (args->type.value_type > QdbValueType::kXdate) return kFailed;
    // From here on a typed value is handled like an ordinary read of the chosen mode.
    mode = ModeForValue(args->type.value_type);
  }
  if (mode == AccessMode::kGetText) {
    // Succeeds whatever was found, since `ReadText` turns a missing column into an empty text.
    ReadText(gsv, place, name, args);
    return kOk;
  }
  // Where the partition has runs, the id as an integer comes from them, ahead of any column of
  // that name.
  if (mode == AccessMode::kGetInteger && !place.partition->runs.empty() && Stricmp(gsv, name, kDocIdField) == 0) {
    return PrimaryIdFromRuns(place, &args->number);
  }
  const FieldId field = QDBN_field_id(gsv, table, name);
  return field >= 0 ? AccessColumn(gsv, table, field, place.row, mode, args, "PrtKey") : kFailed;
}

StatusCode MarkDeleted(GlobalState* gsv, QdbHandle* table, FieldId security_field, RecNo row, const char* to_empty) {
  std::uint32_t security = 0;
  ZUM_TRY(QDBF_get_int(gsv, table, security_field, row, &security));
  // A document already marked counts as deleted, and its `to_empty` field is not touched again.
  if ((security & kDeletedBit) != 0) return kOk;
  ZUM_TRY(QDBF_set_int(gsv, table, security_field, row, static_cast<std::int32_t>(security | kDeletedBit)));
  // A TField is no column of this table, so there is nothing here to empty.
  if (to_empty == nullptr || IsTFieldName(to_empty)) return kOk;
  return QDBN_set_text(gsv, table, to_empty, row, "") < 0 ? kFailed : kOk;
}

/// Deletes keys of one partition. `failed` is empty or has a byte for each.
StatusCode DeleteInPartition(GlobalState* gsv, std::span<const DlstEntry> keys, const char* to_empty,
                             std::span<std::uint8_t> failed) {
  const auto fail_all = [&] {
    std::fill(failed.begin(), failed.end(), 1);
    return kFailed;
  };
  // Relies on `keys` being non-empty and all of one partition; `Delete` cuts its runs that way.
  const Partition* partition = OpenPartition(gsv, keys.front());
  const FieldId security = partition != nullptr ? QDBN_field_id(gsv, partition->ddd, kSecurityField) : kNoField;
  if (security < 0) return fail_all();

  StatusCode status = kOk;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // One document's failure does not keep the others from being marked.
    if (MarkDeleted(gsv, partition->ddd, security, RowOf(keys[i]), to_empty) == kOk) continue;
    status = kFailed;
    if (!failed.empty()) failed[i] = 1;
  }
  // A merge that has begun may have read the table already, and would bring the documents back.
  const bool stored =
      !PrtIsBeingMerged(gsv, partition) && QDB_flush(gsv, partition->ddd) == kOk && !PrtIsBeingMerged(gsv, partition);
  // The merge is looked for before and after the flush, as it may begin in between. If the marks
  // were not stored in time, every key of the run counts as failed, including those marked without
  // error.
  return stored ? status : fail_all();
}

StatusCode Delete(GlobalState* gsv, Dlst* /*list*/, std::span<const DlstEntry> keys, DlstDeletion deletion,
                  std::span<std::uint8_t> failed) {
  // A deletion that does not reach as far as the partition succeeds here with nothing done, and
  // `failed` is left as it came.
  if (deletion.reach() < DlstDeletion::kFromPartition) return kOk;
  std::fill(failed.begin(), failed.end(), 0);

  StatusCode status = kOk;
  // Neighbouring keys of one partition are deleted together, with one flush. Partitions 3, 3, 5, 3
  // make three runs, so partition 3 is opened and flushed twice; sorted keys would need only two
  // runs. `end` always moves on, because the key at `first` matches itself.
  for (std::size_t first = 0, end = 0; first < keys.size(); first = end) {
    while (end < keys.size() && NumberOf(keys[end]) == NumberOf(keys[first]))
      ++end;
    const auto run_failed = failed.empty() ? failed : failed.subspan(first, end - first);
    if (DeleteInPartition(gsv, keys.subspan(first, end - first), deletion.field, run_failed) != kOk) status = kFailed;
  }
  // With a flag for each key the call itself reports success, so the caller must look at the flags
  // to learn of failures.
  return failed.empty() ? status : kOk;
}

StatusCode RngRdInt(GlobalState* gsv, Dlst* list, DlstEntry first, std::uint32_t count, const char* field,
                    std::span<std::uint8_t> out) {
  // Only the first key is converted. Within a partition, consecutive rows are consecutive
  // `DocId`s, so the session list can take the range from there.
  return DlstRngRdInt(gsv, SessionList(gsv), GetBase(gsv, list, first), count, field, out);
}

StatusCode RngWrInt(GlobalState* gsv, Dlst* list, DlstEntry first, std::uint32_t count, const char* field,
                    DlstRangeValues values) {
  return DlstRngWrInt(gsv, SessionList(gsv), GetBase(gsv, list, first), count, field, values);
}

}  // namespace

// This kind and `SrvSesKey` are each other's base: `GetBase` here gives a `DocId`, and there it
// gives a partition key.
constexpr DlstDriver kPartitionKeyDriver = {
    .kind = DlstKindId::kPartitionKey,
    .base_kind = DlstKindId::kSrvSesKey,
    .id_keys = true,
    .name = "PartitionKey",
    .Find = Find,
    .Delete = Delete,
    .GetBase = GetBase,
    .GetPart = GetPart,
    .Access = Access,
    .RngRdInt = RngRdInt,
    .RngWrInt = RngWrInt,
};

}  // namespace zum
