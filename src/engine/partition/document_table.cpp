#include "engine/partition/document_table.h"

#include <algorithm>
#include <array>

#include "core/base/bytes.h"
#include "core/base/global_state.h"
#include "core/runtime/message.h"
#include "core/runtime/message_text.h"
#include "messages/partitions.h"
#include "storage/database/fields.h"
#include "storage/database/selection.h"
#include "storage/dates/date_format.h"
#include "storage/files/finder.h"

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

constexpr DeletionTest kDeletionTests[] = {
    // The clearance for every group and level opens all that is not deleted.
    {kSecurityField, {Operator::kSecurity, Modifier::kNot}, "0x00FFFFFF"},
    {kDeleteField, {Operator::kEqual, Modifier::kNot}, "0"},
};

StatusCode SelectDeleted(GlobalState* gsv, QdbHandle* ddd, FieldId field, const DeletionTest& test, std::uint16_t count,
                         HeapPtr<std::uint8_t>* out) {
  const std::size_t bytes = count / 8 + 1;
  auto bits = MakeHeapArray<std::uint8_t>(gsv, gsv->root_heap, bytes);
  auto work = MakeHeapArray<std::uint8_t>(gsv, gsv->root_heap, kSelectionWorkBytes);
  if (!bits || !work) return ReportError(gsv, msg::kPartitionOutOfMemory);

  const RecNo end = std::min<RecNo>(count, QDBF_count(gsv, ddd, field));
  if (end > 0) {
    ZUM_TRY(QDBF_select(gsv, ddd, field, 0, end, test.op, test.operand, bits.get(), {work.get(), kSelectionWorkBytes}));
    for (auto spare = static_cast<std::size_t>(end); spare % 8 != 0; ++spare)
      BitClear(bits.get(), spare);
  }
  *out = std::move(bits);
  return kOk;
}

}  // namespace

StatusCode DocIdRunsRead(GlobalState* gsv, QdbHandle* table, const char* field, RecNo row, DocIdRuns* out) {
  out->clear();
  const FieldId id = QDBN_field_id(gsv, table, field);
  if (id < 0) return kFailed;
  if (row >= QDBF_count(gsv, table, id)) return kOk;

  char* value = nullptr;
  std::int32_t length = 0;
  ZUM_TRY(QDBF_read_alloc_huge(gsv, table, id, row, &value, &length));
  const HeapPtr<char> held(gsv, gsv->root_heap, value);
  ByteReader in({reinterpret_cast<const std::uint8_t*>(value), static_cast<std::size_t>(length)});
  while (in.remaining() >= kRunBytes) {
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
  return QDBN_set_int(gsv, ddd, kDddStampField, 0, static_cast<std::int32_t>(stamp));
}

StatusCode DddStampGet(GlobalState* gsv, QdbHandle* ddd, std::uint32_t* out) {
  return QDBN_get_int(gsv, ddd, kDddStampField, 0, out);
}

StatusCode DddDeletedBitmap(GlobalState* gsv, QdbHandle* ddd, std::uint16_t count, HeapPtr<std::uint8_t>* out) {
  out->reset();
  if (count == 0 && DlstDocCount(gsv, ddd, &count) != kOk) return kFailed;
  for (const DeletionTest& test : kDeletionTests) {
    const FieldId field = QDBN_find_field(gsv, ddd, test.field);
    if (field >= 0) return SelectDeleted(gsv, ddd, field, test, count, out);
  }
  return kOk;
}

}  // namespace zum
