// Operations on many values of one field.

#include <algorithm>

#include "core/base/bytes.h"
#include "core/base/global_state.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/heap_vector.h"
#include "core/runtime/message.h"
#include "messages/database.h"
#include "storage/database/field_index.h"
#include "storage/database/fields.h"
#include "storage/database/handle.h"

namespace zum {
namespace {

constexpr std::int32_t kCopyBatchBytes = 65536;
constexpr std::int32_t kMoveStepBytes = 3072;

/// A field and a record of it from which values are taken or to which they go.
struct Position {
  QdbHandle* db;
  FieldId field;
  RecNo record;
};

// The order of the steps matters when source and target overlap within one field.
enum class Direction { kForwards, kBackwards };

/// Carries `count` values of `width` bytes over in steps of at most `step_bytes`, or of one value that is wider.
StatusCode CarryValues(GlobalState* gsv, const Position& from, const Position& to, std::int32_t count,
                       std::int32_t width, std::int32_t step_bytes, Direction direction) {
  // Values of 100 bytes in steps of 3072 go 30 at a time, and a value wider than a step goes
  // alone. Both callers rule out a width or count of zero, which would break the division or the
  // clamp.
  const std::int32_t per_step = std::clamp(step_bytes / width, 1, count);
  const auto buffer = MakeHeapArray<char>(gsv, gsv->root_heap, static_cast<std::size_t>(per_step) * width);
  if (!buffer) return ReportFailure(gsv, msg::kQdbOutOfMemory);

  for (std::int32_t done = 0; done < count; done += per_step) {
    const std::int32_t values = std::min(count - done, per_step);
    // Backwards, 10 values in steps of 4 start at 6, 2 and 0, with the short step last.
    const std::int32_t start = direction == Direction::kForwards ? done : count - done - values;
    const RecNo source = from.record + start;
    const RecNo target = to.record + start;
    ZUM_TRY(QDBF_read_range(gsv, from.db, from.field, source, source + values, buffer.get(), values * width));
    ZUM_TRY(QDBF_write_range(gsv, to.db, to.field, target, target + values, buffer.get(), values * width));
  }
  return kOk;
}

// A skipped record takes up no place in the target: if 6 is skipped among 5, 6 and 7, then 5 and 7
// land in neighbouring records.
StatusCode CopyOneByOne(GlobalState* gsv, const Position& from, Position to, RecNo end, const std::uint8_t* skip) {
  HeapVector<char> value(gsv, gsv->root_heap);
  for (RecNo record = from.record; record < end; ++record) {
    // The bits are numbered by source record, not by distance from the first one copied. A
    // negative record has no bit and is copied.
    const bool skipped = skip != nullptr && record >= 0 && BitTest(skip, record);
    if (skipped) continue;
    const std::int32_t size = QDBF_size(gsv, from.db, from.field, record);
    if (size < 0) return kFailed;
    if (size > kMaxPlainValue) {
      return ReportFailure(gsv, msg::kQdbCopyValueTooLong, QDBF_name(gsv, from.db, from.field), size, from.db->path);
    }
    // The spare byte keeps the buffer from being empty when the value is.
    if (value.resize(size + 1) != kOk) return ReportFailure(gsv, msg::kQdbOutOfMemory);
    ZUM_TRY(QDBF_read(gsv, from.db, from.field, record, value.data(), size));
    ZUM_TRY(QDBF_write(gsv, to.db, to.field, to.record++, value.data(), size));
  }
  return kOk;
}

StatusCode GrowWith(GlobalState* gsv, QdbHandle* db, FieldId field, std::int32_t count, std::int32_t value_length) {
  // Writing starts behind the last existing record, so a field that already has `count` records is
  // left alone and none is shortened. If a write fails, the records added before it stay.
  RecNo record = QDBF_count(gsv, db, field);
  if (record < 0) return kFailed;
  for (; record < count; ++record)
    ZUM_TRY(QDBF_write(gsv, db, field, record, "", value_length));
  return kOk;
}

}  // namespace

StatusCode QDBF_grow(GlobalState* gsv, QdbHandle* db, FieldId field, std::int32_t count) {
  return GrowWith(gsv, db, field, count, 0);
}

StatusCode QDBF_grow_blank(GlobalState* gsv, QdbHandle* db, FieldId field, std::int32_t count) {
  const QdbStorageKind kind = QDBF_type(gsv, db, field).kind;
  if (kind == QdbStorageKind::kNone) return kFailed;
  // For a variable field the one byte written is the NUL of the empty literal; the other kinds are
  // given a length of zero.
  return GrowWith(gsv, db, field, count, kind == QdbStorageKind::kVariable ? 1 : 0);
}

// Counts up to the last value that is not negative: 4, -1, 7, -1 gives 3, as only the negative
// values at the end are dropped. If a read fails, its status is returned in place of a count.
std::int32_t QDBF_used_count(GlobalState* gsv, QdbHandle* db, FieldId field) {
  std::int32_t count = QDBF_count(gsv, db, field);
  for (; count > 0; --count) {
    std::int32_t value = 0;
    ZUM_TRY(QDBF_get_int(gsv, db, field, count - 1, &value));
    if (value >= 0) break;
  }
  return count;
}

StatusCode QDBF_copy(GlobalState* gsv, QdbHandle* target, FieldId target_field, RecNo target_start, QdbHandle* source,
                     FieldId source_field, RecNo first, RecNo end, const std::uint8_t* skip) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, target, target_field);
  const std::int32_t width = QDBF_width(gsv, source, source_field);
  QindexInfo usable;
  // The fields are checked before the range, so a bad field fails even when there is nothing to
  // copy.
  if (entry == nullptr || width < 0 || QINDEX_info(gsv, target, *entry, &usable) != kOk) return kFailed;
  if (first >= end) return kOk;

  const Position from{source, source_field, first};
  const Position to{target, target_field, target_start};
  const bool needs_upkeep = usable.index_id != kNoField || usable.min_id != kNoField;
  // Whole blocks are carried only if both fields have the same fixed width, no record is left out,
  // and the target has neither an index nor a minimum field to keep up. Otherwise the values go
  // through QDBF_write one at a time.
  if (skip == nullptr && !needs_upkeep && width > 0 && QDBF_width(gsv, target, target_field) == width) {
    return CarryValues(gsv, from, to, end - first, width, kCopyBatchBytes, Direction::kForwards);
  }
  return CopyOneByOne(gsv, from, to, end, skip);
}

StatusCode QDBF_move(GlobalState* gsv, QdbHandle* db, FieldId field, RecNo from, RecNo to, std::int32_t count) {
  if (from == to || count <= 0) return kOk;
  const std::int32_t width = QDBF_width(gsv, db, field);
  if (width < 0) return ReportFailure(gsv, msg::kQdbMoveBadField);
  if (width == 0) return ReportFailure(gsv, msg::kQdbMoveNotFixed, db->name, QDBF_name(gsv, db, field));
  // Moving records 0 to 9 up by two must begin at the end, or record 2 would be overwritten before
  // it was read. Moving down begins at the front for the same reason.
  return CarryValues(gsv, {db, field, from}, {db, field, to}, count, width, kMoveStepBytes,
                     to > from ? Direction::kBackwards : Direction::kForwards);
}

}  // namespace zum
