/*
 * Reads, writes and checks the columns that the engine keeps in a document table. The checks hold
 * three things against each other: the runs of primary ids, the id stored with each document, and
 * the key index. `DddCheckShape` compares counts only and has to pass before `DddCheckRows`, which
 * relies on them when it walks the rows; `DddVerify` calls them in that order. The rest stores
 * runs and stamps, and selects the deleted documents into a bitmap.
 */
#include "engine/partition/document_table.h"

#include <algorithm>
#include <array>

#include "core/base/bytes.h"
#include "core/base/global_state.h"
#include "core/runtime/message.h"
#include "core/runtime/message_text.h"
#include "messages/partitions.h"
#include "storage/database/column_values.h"
#include "storage/database/database.h"
#include "storage/database/field_index.h"
#include "storage/database/fields.h"
#include "storage/database/handle.h"
#include "storage/database/record_search.h"
#include "storage/database/selection.h"
#include "storage/dates/date_format.h"
#include "storage/files/finder.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

constexpr std::size_t kWordBytes = 4;
constexpr std::size_t kRunBytes = 2 * kWordBytes;
constexpr std::size_t kDescriptionSize = 256;
constexpr std::size_t kSelectionWorkBytes = 8192;

/// How the deleted documents are selected.
struct DeletionTest {
  const char* field;
  TopicOp op;
  const char* operand;
};

// In order of preference: `DddDeletedBitmap` uses the first test whose column the table has, so
// `_DELETE` counts only where there is no `_SECURITY`.
constexpr DeletionTest kDeletionTests[] = {
    // The clearance for every group and level opens all that is not deleted.
    {kSecurityField, {Operator::kSecurity, Modifier::kNot}, "0x00FFFFFF"},
    {kDeleteField, {Operator::kEqual, Modifier::kNot}, "0"},
};

StatusCode SelectDeleted(GlobalState* gsv, QdbHandle* ddd, FieldId field, const DeletionTest& test, std::uint16_t count,
                         HeapPtr<std::uint8_t>* out) {
  // At least one byte, even for no documents. 16 documents get 3 bytes, the last of them spare.
  const std::size_t bytes = count / 8 + 1;
  auto bits = MakeHeapArray<std::uint8_t>(gsv, gsv->root_heap, bytes);
  auto work = MakeHeapArray<std::uint8_t>(gsv, gsv->root_heap, kSelectionWorkBytes);
  if (!bits || !work) return ReportError(gsv, msg::kPartitionOutOfMemory);

  // The column may be shorter than the document count, and only rows that it has can be tested.
  const RecNo end = std::min<RecNo>(count, QDBF_count(gsv, ddd, field));
  if (end > 0) {
    ZUM_TRY(QDBF_select(gsv, ddd, field, 0, end, test.op, test.operand, bits.get(), {work.get(), kSelectionWorkBytes}));
    // Clears the rest of the last byte, so that no bit past the tested rows passes for a deleted
    // document: an `end` of 10 clears bits 10 to 15, an `end` of 16 none.
    for (auto spare = static_cast<std::size_t>(end); spare % 8 != 0; ++spare)
      BitClear(bits.get(), spare);
  }
  *out = std::move(bits);
  return kOk;
}

/// Visits each document's primary id as the runs give it.
template <typename Visit>
StatusCode EachRunId(std::span<const DocIdRun> runs, Visit visit) {
  // Rows count on across the runs: {5, 3} and {20, 2} give rows 0 to 4 the ids 5, 6, 7, 20 and 21.
  // The first visit that fails ends the walk.
  RecNo row = 0;
  for (const DocIdRun& run : runs) {
    for (std::uint32_t i = 0; i < run.count; ++i)
      ZUM_TRY(visit(row++, run.first + i));
  }
  return kOk;
}

// The counts must add up to `count`, and no run may go past the largest id. The sum has 64 bits so
// that large counts cannot wrap round to a fitting total.
StatusCode CheckRuns(std::uint16_t count, std::span<const DocIdRun> runs, const char** why) {
  std::uint64_t total = 0;
  for (const DocIdRun& run : runs) {
    total += run.count;
    // A run from 4294967290 may have 5 documents but not 6. The maximum serves as a mark that no
    // 16-bit `count` can equal, and it also keeps `run.first + i` in `EachRunId` from overflowing.
    if (std::uint64_t{run.first} + run.count > UINT32_MAX) total = UINT64_MAX;
    if (total == UINT64_MAX) break;
  }
  if (total == count) return kOk;
  *why = "_DOCIDX";
  return kFailed;
}

StatusCode CheckDocIds(GlobalState* gsv, QdbHandle* ddd, std::uint16_t count, std::span<const DocIdRun> runs,
                       const char** why) {
  const FieldId field = QDBN_find_field(gsv, ddd, kDocIdField);
  // Without the column or without runs there is nothing to compare, which is no damage.
  if (field < 0 || runs.empty()) return kOk;
  std::vector<std::uint32_t> stored;
  stored.reserve(count);
  ZUM_TRY(QdbEachInteger(gsv, ddd, field, 0, std::min<RecNo>(count, QDBF_count(gsv, ddd, field)),
                         [&](RecNo, std::int32_t value) {
                           // The column hands out signed numbers; the cast restores ids above
                           // INT32_MAX.
                           stored.push_back(static_cast<std::uint32_t>(value));
                           return kOk;
                         }));
  // Rows past the column's end read as 0: a column that is shorter has not been written.
  if (stored.size() < count) return kOk;
  // Indexing `stored` by row needs runs that number exactly `count` documents, which `CheckRuns`
  // has established through `DddCheckShape`.
  const StatusCode agrees = EachRunId(
      runs, [&](RecNo row, std::uint32_t id) { return stored[static_cast<std::size_t>(row)] == id ? kOk : kFailed; });
  if (agrees != kOk) *why = kDocIdField;
  return agrees;
}

/// Each document's key reads, and the index holds each document once, in the order of their keys.
StatusCode CheckKeys(GlobalState* gsv, QdbHandle* ddd, std::uint16_t count, const char** why) {
  const FieldId field = QDBN_find_field(gsv, ddd, kKeyField);
  if (field < 0) return kOk;
  const QdbFieldEntry* entry = QDB_field_entry(gsv, ddd, field);
  QindexInfo info;
  const bool indexed = entry != nullptr && QINDEX_info(gsv, ddd, *entry, &info) == kOk && info.index_id != kNoField;
  const RecNo rows = std::min<RecNo>(count, QDBF_count(gsv, ddd, field));
  const auto damaged = [&] {
    *why = kKeyField;
    return kFailed;
  };
  QdbHeldValue key;
  // Without an index there is no order to check, only that each key can be read.
  if (!indexed) {
    for (RecNo row = 0; row < rows; ++row) {
      if (key.read(gsv, ddd, field, row) != kOk) return damaged();
    }
    return kOk;
  }
  // As many entries as rows, each in range and none seen twice, leave no row out. So the walk
  // along the index reads every document's key as well.
  std::vector<bool> seen(static_cast<std::size_t>(rows));
  QdbHeldValue previous;
  const QdbCompareFn compare = QDB_compare_fn(gsv, *entry->field);
  return QdbEachInteger(gsv, ddd, info.index_id, 0, rows, [&](RecNo position, std::int32_t value) {
    const RecNo row = QdbEntryRecord(value);
    if (row < 0 || row >= rows || seen[static_cast<std::size_t>(row)]) return damaged();
    seen[static_cast<std::size_t>(row)] = true;
    if (key.read(gsv, ddd, field, row) != kOk) return damaged();
    // Equal keys may follow each other; only a key that sorts before its predecessor is damage.
    if (position > 0 && compare(gsv, previous.get(), key.get()) > 0) return damaged();
    // Kept for the next entry, since `key` is read anew there.
    previous.assign(key.get());
    return kOk;
  });
}

/// The keys beside a key's place in the index sort before and after it: a look-up that halves the index may land on
/// a garbled key at once, and find it where it does not belong.
StatusCode CheckBeside(GlobalState* gsv, QdbHandle* ddd, FieldId index, const QdbFieldEntry& entry,
                       std::int32_t position, const QdbHeldValue& key) {
  const FieldId field = QDBN_find_field(gsv, ddd, kKeyField);
  const RecNo rows = QDBF_count(gsv, ddd, field);
  const RecNo entries = std::min<RecNo>(rows, QDBF_count(gsv, ddd, index));
  const QdbCompareFn compare = QDB_compare_fn(gsv, *entry.field);
  QdbHeldValue beside;
  for (const std::int32_t at : {position - 1, position + 1}) {
    // The first entry has nothing before it and the last nothing after it.
    if (at < 0 || at >= entries) continue;
    std::uint32_t value = 0;
    ZUM_TRY(QDBF_get_int(gsv, ddd, index, at, &value));
    const RecNo other = QdbEntryRecord(static_cast<std::int32_t>(value));
    if (other < 0 || other >= rows || beside.read(gsv, ddd, field, other) != kOk) return kFailed;
    const int order = compare(gsv, beside.get(), key.get());
    // The entry before may not sort after the key, nor the entry after before it. Equal keys pass
    // on both sides.
    if (at < position ? order > 0 : order < 0) return kFailed;
  }
  return kOk;
}

}  // namespace

StatusCode DddCheckShape(GlobalState* gsv, QdbHandle* ddd, std::uint16_t count, std::span<const DocIdRun> runs,
                         const char** why) {
  *why = nullptr;
  // A table without runs skips this check, but its key index is still checked.
  if (!runs.empty()) ZUM_TRY(CheckRuns(count, runs, why));
  const FieldId field = QDBN_find_field(gsv, ddd, kKeyField);
  const QdbFieldEntry* entry = field >= 0 ? QDB_field_entry(gsv, ddd, field) : nullptr;
  QindexInfo info;
  if (entry == nullptr || QINDEX_info(gsv, ddd, *entry, &info) != kOk || info.index_id == kNoField) return kOk;
  // More places than keys are allowed, fewer are not: `CheckKeys` takes one entry for each row.
  if (QDBF_count(gsv, ddd, info.index_id) >= std::min<RecNo>(count, QDBF_count(gsv, ddd, field))) return kOk;
  *why = kKeyField;
  return kFailed;
}

StatusCode DddCheckRows(GlobalState* gsv, QdbHandle* ddd, std::uint16_t count, std::span<const DocIdRun> runs,
                        const char** why) {
  *why = nullptr;
  // The ids go first, so `why` names `_DOCID` if both columns are damaged.
  ZUM_TRY(CheckDocIds(gsv, ddd, count, runs, why));
  return CheckKeys(gsv, ddd, count, why);
}

StatusCode DddCheckRow(GlobalState* gsv, QdbHandle* ddd, RecNo row, std::uint32_t id, const char** why) {
  *why = nullptr;
  // A row past the column's end has no stored id and passes, much as `CheckDocIds` passes a column
  // that is too short.
  if (const FieldId field = QDBN_find_field(gsv, ddd, kDocIdField); field >= 0 && row < QDBF_count(gsv, ddd, field)) {
    std::uint32_t stored = 0;
    if (QDBF_get_int(gsv, ddd, field, row, &stored) != kOk || stored != id) {
      *why = kDocIdField;
      return kFailed;
    }
  }
  const FieldId field = QDBN_find_field(gsv, ddd, kKeyField);
  if (field < 0 || row >= QDBF_count(gsv, ddd, field)) return kOk;
  *why = kKeyField;
  // From here on `why` names the key column, so the returns below need not set it; it is cleared
  // again once all has passed.
  QdbHeldValue key;
  if (key.read(gsv, ddd, field, row) != kOk) return kFailed;
  const QdbFieldEntry* entry = QDB_field_entry(gsv, ddd, field);
  QindexInfo info;
  if (entry != nullptr && QINDEX_info(gsv, ddd, *entry, &info) == kOk && info.index_id != kNoField) {
    RecNo found = kQdbNoEntry;
    // The look-up passes over deleted documents, which no search hands out.
    std::uint32_t security = 0;
    const FieldId security_field = QDBN_find_field(gsv, ddd, kSecurityField);
    // If the security value cannot be read, the document counts as not deleted and its key is
    // looked up all the same.
    const bool deleted = security_field >= 0 && QDBF_get_int(gsv, ddd, security_field, row, &security) == kOk &&
                         (security & kDeletedBit) != 0;
    std::int32_t position = kQdbNoEntry;
    // The look-up has to end at this very row. Only then does `position` tell where the neighbours
    // are, so `CheckBeside` comes last.
    if (!deleted && (QDB_find_record(gsv, ddd, info.index_id, field, 0, kQdbAllEntries, nullptr, key.get(),
                                     QdbSearch::kBisect, &position, &found) != kOk ||
                     found != row || CheckBeside(gsv, ddd, info.index_id, *entry, position, key) != kOk)) {
      return kFailed;
    }
  }
  *why = nullptr;
  return kOk;
}

StatusCode DddVerify(GlobalState* gsv, QdbHandle* ddd) {
  std::uint16_t count = 0;
  DocIdRuns runs;
  const char* why = nullptr;
  // A table without the column has no runs to check.
  const bool has_runs = QDBN_find_field(gsv, ddd, kDocIdRunsField) >= 0;
  // Each step needs the ones before it: the count and runs feed both checks, and the rows may be
  // walked only once the shape is right.
  if (DlstDocCount(gsv, ddd, &count) == kOk &&
      (!has_runs || DocIdRunsRead(gsv, ddd, kDocIdRunsField, 0, &runs) == kOk) &&
      DddCheckShape(gsv, ddd, count, runs, &why) == kOk && DddCheckRows(gsv, ddd, count, runs, &why) == kOk) {
    return kOk;
  }
  // `why` is still null if the count or the runs could not be read, or if a check failed on a
  // database error without naming a column.
  return ReportFailure(gsv, msg::kPartitionDddDamaged, std::string(PathWithoutExtension(QDB_path(gsv, ddd))),
                       why != nullptr ? why : "its columns");
}

StatusCode DocIdRunsRead(GlobalState* gsv, QdbHandle* table, const char* field, RecNo row, DocIdRuns* out) {
  out->clear();
  const FieldId id = QDBN_field_id(gsv, table, field);
  if (id < 0) return kFailed;
  // A row that was never written has no runs, and that is a success.
  if (row >= QDBF_count(gsv, table, id)) return kOk;

  char* value = nullptr;
  std::int32_t length = 0;
  ZUM_TRY(QDBF_read_alloc_huge(gsv, table, id, row, &value, &length));
  // Takes over the allocated value, so that it is freed on return.
  const HeapPtr<char> held(gsv, gsv->root_heap, value);
  ByteReader in({reinterpret_cast<const std::uint8_t*>(value), static_cast<std::size_t>(length)});
  // The closing word alone is shorter than a run and ends the loop: two runs take 16 bytes, and 4
  // remain. A run whose first id is 0 ends it too.
  while (in.remaining() >= kRunBytes) {
    // Members in braces are initialized from left to right, so `first` is read before `count`, as
    // they are stored.
    const DocIdRun run = {.first = in.u32(), .count = in.u32()};
    if (run.first == 0) break;
    out->push_back(run);
  }
  return kOk;
}

StatusCode DocIdRunsWrite(GlobalState* gsv, QdbHandle* table, const char* field, RecNo row,
                          std::span<const DocIdRun> runs) {
  const FieldId id = QDBN_field_id(gsv, table, field);
  if (id < 0) return kFailed;

  // The vector starts out as zeros and the loop fills all but its last word, which stays 0 and
  // closes the list. Two runs make 20 bytes, no runs 4.
  std::vector<std::uint8_t> bytes(runs.size() * kRunBytes + kWordBytes);
  ByteWriter out(bytes);
  for (const DocIdRun& run : runs) {
    out.u32(run.first);
    out.u32(run.count);
  }
  return QDBF_write_huge(gsv, table, id, row, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

StatusCode DddPartDescWrite(GlobalState* gsv, QdbHandle* ddd) {
  std::array<char, kDescriptionSize> text{};
  STR_snprintf(gsv, text.data(), text.size(), "%s (Ostrel, Inc. Version %s) - %s", IO_get_progname(gsv),
               kLibraryVersion, DT_now_text(gsv));
  return QDBN_write_string(gsv, ddd, kPartDescField, 0, text.data());
}

StatusCode DddStampSet(GlobalState* gsv, QdbHandle* ddd, std::uint32_t stamp) {
  // Stored as a signed number with the same bits; `DddStampGet` reads it back as unsigned.
  return QDBN_set_int(gsv, ddd, kDddStampField, 0, static_cast<std::int32_t>(stamp));
}

StatusCode DddStampGet(GlobalState* gsv, QdbHandle* ddd, std::uint32_t* out) {
  return QDBN_get_int(gsv, ddd, kDddStampField, 0, out);
}

StatusCode DddDeletedBitmap(GlobalState* gsv, QdbHandle* ddd, std::uint16_t count, HeapPtr<std::uint8_t>* out) {
  // Emptied first, so that a failure cannot leave the caller with an earlier bitmap.
  out->reset();
  // A `count` of 0 asks the table. If that has no documents either, the bitmap is still made, with
  // its one byte.
  if (count == 0 && DlstDocCount(gsv, ddd, &count) != kOk) return kFailed;
  for (const DeletionTest& test : kDeletionTests) {
    const FieldId field = QDBN_find_field(gsv, ddd, test.field);
    if (field >= 0) return SelectDeleted(gsv, ddd, field, test, count, out);
  }
  // Success with `out` empty: the table has neither column, so callers must take a null bitmap to
  // mean that nothing is deleted.
  return kOk;
}

}  // namespace zum
