// Fixed-width fields. A table file is its `offset` bytes and then the records, back to back; a record is the values of
// its table's fixed-width fields, in their order. Bytes after the last whole record belong to none.

#include <algorithm>
#include <cstring>

#include "core/base/bytes.h"
#include "core/runtime/message.h"
#include "messages/database.h"
#include "messages/database_fields.h"
#include "storage/database/field_driver.h"
#include "storage/database/field_index.h"
#include "storage/database/fields.h"
#include "storage/database/files.h"

namespace zum {
namespace {

/// What a range read takes from the file at a time: little enough to be served by the block cache.
constexpr std::int32_t kStrideBytes = 3072;

// The record number is widened to 64 bits before it is multiplied, so tables past 2 GiB do not
// overflow. With an offset of 64 and records of 12 bytes, record 3 starts at 64 + 36 = 100.
std::int64_t RecordStart(const QdbDataTable& table, RecNo record) {
  return table.file.offset + std::int64_t{record} * table.record_width;
}

std::int64_t ValueStart(const QdbFieldEntry& entry, RecNo record) {
  return RecordStart(*entry.table, record) + entry.field->record_offset;
}

// When this holds, the values of neighbouring records touch, so ReadRange and WriteRange can move
// a whole range in one call. Otherwise the bytes between two values belong to other fields and
// must be left out.
bool FillsRecord(const QdbFieldEntry& entry) { return entry.field->size == entry.table->record_width; }

// The width comes from the schema alone, so the record is not looked at and even one past the
// table's count gets an answer.
StatusCode Size(GlobalState*, QdbHandle*, const QdbFieldEntry& entry, RecNo, std::int32_t* length) {
  *length = entry.field->size;
  return kOk;
}

StatusCode Read(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, void* buffer,
                std::int32_t length) {
  const QdbTableState& state = db->state_of(*entry.table);
  // A record equal to the count is refused here, while Write accepts it as an append.
  if (record < 0 || record >= state.count) return ReportFailure(gsv, msg::kFieldReadBeyondCount, record, state.count);
  const std::int32_t width = entry.field->size;
  // The terminator is set just when the caller left room beyond the value. With a width of 8, a
  // length of 20 puts it at index 8, and a length of 8 or less gets none.
  if (length > width) static_cast<char*>(buffer)[width] = '\0';
  return QDB_read_bytes(gsv, db, state.channel, ValueStart(entry, record), std::min(width, length), buffer);
}

/// Counts the records up to `end` in, and makes the file hold them whole.
StatusCode GrowTo(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo end) {
  const QdbDataTable& table = *entry.table;
  QdbTableState& state = db->state_of(table);
  // Rewriting a record that is already counted ends here, with neither the file size nor the count
  // touched.
  if (end <= state.count) return kOk;
  // The start of record `end` is also the end of the last counted record. A write covers one
  // field, so without this the new record's later fields could lie past the end of the file.
  if (QdbEnsureSize(gsv, db, state.channel, RecordStart(table, end)) != kOk) {
    return ReportFailure(gsv, msg::kFieldTableNotExtended);
  }
  // The count rises after the file has grown. If the extension fails, the old count stands and
  // Read keeps refusing the new record.
  state.count = end;
  return kOk;
}

StatusCode Write(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, const void* data,
                 std::int32_t length) {
  const QdbTableState& state = db->state_of(*entry.table);
  // Writing at the count appends a record; anything higher would leave a gap, so a table grows by
  // one record at a time here.
  if (record < 0 || record > state.count) return ReportFailure(gsv, msg::kFieldWriteBeyondCount, record, state.count);
  // A limit of 0 means no limit. With a limit of 100, record 99 is the last one accepted.
  if (state.max_records > 0 && record >= state.max_records) {
    return ReportFailure(gsv, msg::kFieldMaxRecordsReached, record, state.max_records);
  }
  ZUM_TRY(QdbPrepareWrite(gsv, db, state.channel));
  // An append also creates blank values in the table's other fields, and their bounds have to
  // cover those. This comes before the write, so a failure leaves the table's count as it was.
  if (record == state.count) ZUM_TRY(QdbBoundBlankRecord(gsv, db, entry));
  // Longer data is cut to the field's width, which keeps it from running into the next field of
  // the record.
  ZUM_TRY(
      QDB_write_bytes(gsv, db, state.channel, ValueStart(entry, record), std::min(entry.field->size, length), data));
  return GrowTo(gsv, db, entry, record + 1);
}

/// Reads `count` values that lie a record apart, several records at a time.
StatusCode ReadStrided(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo first, std::int32_t count,
                       char* out) {
  const ChannelHandle channel = db->state_of(*entry.table).channel;
  const std::int32_t width = entry.field->size;
  const std::int32_t pitch = entry.table->record_width;
  // Records of 100 bytes give 30 values per stride. A record wider than the stride buffer would
  // give 0 and stop the loop from advancing, hence the minimum of 1.
  const std::int32_t per_stride = std::max(kStrideBytes / pitch, 1);
  std::array<char, kStrideBytes> stride;
  for (std::int32_t done = 0; done < count; done += per_stride) {
    const std::int32_t values = std::min(count - done, per_stride);
    const std::int64_t start = ValueStart(entry, first) + std::int64_t{done} * pitch;
    // A lone value goes straight to the caller. This is also the path for records wider than the
    // stride buffer, whose values might not fit in it.
    if (values == 1) {
      ZUM_TRY(QDB_read_bytes(gsv, db, channel, start, width, out + done * width));
      continue;
    }
    // The read stops at the end of the last value, not of its record. For 30 values of 8 bytes,
    // 100 apart, it takes 29 * 100 + 8 = 2908 bytes, which stays within the buffer.
    ZUM_TRY(QDB_read_bytes(gsv, db, channel, start, (values - 1) * pitch + width, stride.data()));
    for (std::int32_t i = 0; i < values; ++i)
      std::memcpy(out + (done + i) * width, &stride[i * pitch], width);
  }
  return kOk;
}

StatusCode ReadRange(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo first, RecNo end, void* buffer,
                     std::int32_t length) {
  auto* out = static_cast<char*>(buffer);
  const std::int64_t wanted = std::int64_t{entry.field->size} * (end - first);
  // A buffer larger than the range is filled just as far as the values go, then terminated. Ten
  // values of 4 bytes in a buffer of 64 give a length of 40 and a terminator at index 40.
  if (wanted < length) {
    length = static_cast<std::int32_t>(wanted);
    out[length] = '\0';
  }
  // The division drops a partial value at the end: 30 bytes at a width of 8 yield 3 values. The
  // contiguous read below fills all 30 bytes instead.
  if (!FillsRecord(entry)) return ReadStrided(gsv, db, entry, first, length / entry.field->size, out);
  return QDB_read_bytes(gsv, db, db->state_of(*entry.table).channel, ValueStart(entry, first), length, out);
}

StatusCode WriteRange(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo first, RecNo end,
                      const void* data, std::int32_t length) {
  const QdbTableState& state = db->state_of(*entry.table);
  if (first < 0 || first > state.count) return ReportFailure(gsv, msg::kFieldWriteBeyondCount, first, state.count);
  // The limit is held against the end of the requested range, even if the data turns out to cover
  // fewer records.
  if (state.max_records > 0 && end > state.max_records) {
    return ReportFailure(gsv, msg::kFieldMaxRecordsReached, end, state.max_records);
  }
  ZUM_TRY(QdbPrepareWrite(gsv, db, state.channel));

  const std::int32_t width = entry.field->size;
  // The data decides how many records are written, up to the end of the range. With 50 bytes, a
  // width of 8 and a range of 10 records, 6 are written and the last 2 bytes are ignored.
  const std::int32_t count = std::min(length / width, end - first);
  // Once is enough for the whole batch, because a second blank value cannot widen bounds that
  // already take in the first.
  if (first + count > state.count) ZUM_TRY(QdbBoundBlankRecord(gsv, db, entry));
  // Values that fill their records go out in one write. Otherwise each needs its own, so that the
  // neighbouring fields keep their bytes. A count of 0 skips the loop.
  const std::int32_t per_write = FillsRecord(entry) ? count : 1;
  for (std::int32_t done = 0; done < count; done += per_write) {
    ZUM_TRY(QDB_write_bytes(gsv, db, state.channel, ValueStart(entry, first + done), per_write * width,
                            static_cast<const char*>(data) + done * width));
  }
  return GrowTo(gsv, db, entry, first + count);
}

StatusCode Select(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo first, RecNo end, TopicOp op,
                  const QdbValue& operand, std::uint8_t* bits, std::span<std::uint8_t> work) {
  const std::int32_t width = entry.field->size;
  const QdbValueType type = entry.field->type.value_type;
  const auto per_batch = static_cast<std::int32_t>(work.size() / width);
  // With no room for a single value the batch size would be 0 and the loop below would never
  // advance.
  if (per_batch == 0) return ReportFailure(gsv, msg::kQdbWorkBufferTooSmall, width, work.size());

  for (RecNo record = first; record < end;) {
    const std::int32_t count = std::min(end - record, per_batch);
    // The length is exactly that of the batch, so ReadRange adds no terminator, which could fall
    // past the end of the work buffer.
    ZUM_TRY(ReadRange(gsv, db, entry, record, record + count, work.data(), count * width));
    for (std::int32_t i = 0; i < count; ++i, ++record) {
      if (QDBF_compare(gsv, type, op, QdbStoredValue(type, &work[i * width], width), operand)) {
        // Bit 0 stands for `first`, not for record 0. Bits are set for matches and never cleared,
        // so the caller's earlier bits survive.
        BitSet(bits, record - first);
      }
    }
  }
  return kOk;
}

}  // namespace

// The huge entries share Read and Write, so the same record checks and the same cutting to the
// field's width apply through them.
constinit const QdbFieldDriver kFixedFieldDriver = {
    .size = Size,
    .read = Read,
    .write = Write,
    .read_range = ReadRange,
    .write_range = WriteRange,
    .read_huge = Read,
    .write_huge = Write,
    .select = Select,
};

}  // namespace zum
