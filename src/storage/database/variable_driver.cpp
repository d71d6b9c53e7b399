// Variable-width fields. A data file is the field's `offset` bytes, 32 reserved zeros, and then the values in the order
// in which they were appended. A record's _OF counts from the end of the `offset` bytes, and is 0 when it has no value.
// A value that outgrows its place moves to the end of the file and leaves its old bytes behind.

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/base/bytes.h"
#include "core/base/global_state.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "core/streams/memory_stream.h"
#include "messages/database.h"
#include "messages/database_fields.h"
#include "storage/channels/channel.h"
#include "storage/database/descriptor.h"
#include "storage/database/field_driver.h"
#include "storage/database/field_state.h"
#include "storage/database/fields.h"
#include "storage/database/files.h"

namespace zum {
namespace {

constexpr std::int32_t kReservedBytes = 32;
constexpr std::int32_t kStreamPieceBytes = 256;
/// How many values a selection locates before it reads them.
constexpr std::int32_t kSelectBatch = 128;

/// Where a value lies, as its record says it.
struct Place {
  bool has_value() const { return offset != 0; }
  std::int64_t end() const { return offset + length; }

  std::int64_t offset = 0;
  std::int32_t length = 0;
};

/// The values of one field of one database.
class Column {
 public:
  Column(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry)
      : gsv_(gsv), db_(db), field_(*entry.field), table_(db->state_of(*entry.table)), file_(db->data_file_of(field_)) {}

  StatusCode locate(RecNo record, Place* out) const;
  StatusCode read(std::int64_t offset, std::int32_t length, void* buffer) const {
    return QDB_read_bytes(gsv_, db_, file_, field_.file.offset + offset, length, buffer);
  }
  /// Whether all values are known to lie back to back in record order, each with its NUL.
  StatusCode in_order(bool* out) const;
  /// Where the stored values end, counted like a value's offset; negative when the file's size is unknown.
  std::int64_t stored_end() const {
    const std::int32_t size = QCT_size(gsv_, file_);
    return size < 0 ? -1 : size - field_.file.offset;
  }

  StatusCode write(RecNo record, const char* data, std::int32_t length) const;
  StatusCode write_stream(RecNo record, Dstr* source) const;

 private:
  StatusCode write_at(std::int64_t offset, std::int32_t length, const void* data) const {
    return QDB_write_bytes(gsv_, db_, file_, field_.file.offset + offset, length, data);
  }
  StatusCode begin_write(RecNo record, Place* old, std::int64_t* file_end) const;
  StatusCode check_fit(RecNo record, FieldId column, std::int64_t value) const;
  StatusCode note_order(RecNo record, const Place& old, const Place& now, bool ends_with_nul) const;
  StatusCode store_place(RecNo record, const Place& old, const Place& now) const;

  GlobalState* gsv_;
  QdbHandle* db_;
  const QdbField& field_;
  const QdbTableState& table_;
  ChannelHandle file_;
};

StatusCode Column::locate(RecNo record, Place* out) const {
  std::uint32_t offset = 0;
  if (QDBF_get_int(gsv_, db_, field_.offset_id, record, &offset) != kOk) {
    return ReportFailure(gsv_, msg::kFieldOffsetUnreadable);
  }
  out->offset = offset;
  if (QDBF_get_int(gsv_, db_, field_.size_id, record, &out->length) != kOk || out->length < 0) {
    return ReportFailure(gsv_, msg::kFieldLengthUnreadable);
  }
  return kOk;
}

StatusCode Column::in_order(bool* out) const {
  *out = false;
  if (field_.flags.has(QdbFieldFlag::kNoFast)) return kOk;
  QdbFieldState state;
  ZUM_TRY(QDBF_state_get(gsv_, db_, field_.id, &state));
  *out = !state.has(QdbStateBit::kOutOfOrder);
  return kOk;
}

/// Readies the data file, and tells where the record's value lies now and where the file ends.
StatusCode Column::begin_write(RecNo record, Place* old, std::int64_t* file_end) const {
  if (record < 0 || record > table_.count)
    return ReportFailure(gsv_, msg::kFieldAppendBeyondCount, record, table_.count);
  ZUM_TRY(QdbPrepareWrite(gsv_, db_, file_));
  const std::int32_t size = QCT_size(gsv_, file_);
  if (size < 0) return kFailed;
  *file_end = size - field_.file.offset;
  if (*file_end < kReservedBytes) {
    *file_end = kReservedBytes;
    ZUM_TRY(QdbEnsureSize(gsv_, db_, file_, field_.file.offset + *file_end));
  }
  return record < table_.count ? locate(record, old) : kOk;
}

StatusCode Column::check_fit(RecNo record, FieldId column, std::int64_t value) const {
  const QdbFieldEntry& entry = db_->schema->fields[column];
  const auto number = static_cast<std::int32_t>(value);
  std::array<std::uint8_t, kQdbIntBytes> bytes;
  const bool is_unsigned = entry.field->type.value_type != QdbValueType::kSigned;
  if (QDB_int_store(bytes.data(), number, entry.field->size, is_unsigned) == kOk) return kOk;
  QDBF_report(gsv_, msg::kFieldIntegerTooLarge, db_, &entry, column, record, number);
  return kFailed;
}

StatusCode Column::note_order(RecNo record, const Place& old, const Place& now, bool ends_with_nul) const {
  bool was_in_order = false;
  ZUM_TRY(in_order(&was_in_order));
  if (!was_in_order) return kOk;

  if (ends_with_nul && now.offset == old.offset && now.length == old.length) return kOk;
  if (ends_with_nul && !old.has_value()) {
    if (record == 0) return kOk;
    Place previous;
    ZUM_TRY(locate(record - 1, &previous));
    if (previous.end() == now.offset) return kOk;
  }
  return QDBF_state_set(gsv_, db_, field_.id, QdbStateBit::kOutOfOrder);
}

/// Answers `msg::kFieldDataFileFull`, with the record complete, when the value has moved beyond the file's limit.
StatusCode Column::store_place(RecNo record, const Place& old, const Place& now) const {
  const bool moved = now.offset != old.offset;
  if (moved) ZUM_TRY(QDBF_set_int(gsv_, db_, field_.offset_id, record, static_cast<std::int32_t>(now.offset)));
  if (now.length != old.length || record >= table_.count - 1) {
    ZUM_TRY(QDBF_set_int(gsv_, db_, field_.size_id, record, now.length));
  }
  const std::int32_t limit =
      field_.file.max_file_size != 0 ? field_.file.max_file_size : QDB_size_limit(gsv_, db_, kQdbIntBytes);
  return moved && field_.file.offset + now.offset >= limit ? ReportError(gsv_, msg::kFieldDataFileFull) : kOk;
}

StatusCode Column::write(RecNo record, const char* data, std::int32_t length) const {
  Place old;
  std::int64_t file_end = 0;
  ZUM_TRY(check_fit(record, field_.size_id, length));
  ZUM_TRY(begin_write(record, &old, &file_end));

  const bool lies_in_file = old.offset >= kReservedBytes && old.end() <= file_end;
  const bool stays = lies_in_file && (length <= old.length || old.end() == file_end);
  const Place now{stays ? old.offset : file_end, length};
  StatusCode status = write_at(now.offset, length, data);
  if (status == kOk) status = note_order(record, old, now, length > 0 && data[length - 1] == '\0');
  if (status == kOk) status = store_place(record, old, now);
  // A record that is half written holds a value of which the index and the bounds know nothing.
  const bool torn = status != kOk && status != msg::kFieldDataFileFull && record < table_.count;
  if (torn && field_.flags.has(kQdbOrderFlags)) {
    static_cast<void>(QDBF_state_set(gsv_, db_, field_.id, QdbStateBit::kStale));
  }
  return status;
}

/// A stream may fail or prove too long, so it never overwrites the old value.
StatusCode Column::write_stream(RecNo record, Dstr* source) const {
  Place old;
  Place now;
  ZUM_TRY(begin_write(record, &old, &now.offset));
  for (int item = 0; item != kEnd;) {
    std::array<char, kStreamPieceBytes> piece;
    std::int32_t count = 0;
    while (count < kStreamPieceBytes && (item = DstrNext(gsv_, source)) >= 0) {
      if (IsCharacterItem(item)) piece[count++] = static_cast<char>(item);
    }
    if (item < kEnd) return kFailed;
    ZUM_TRY(check_fit(record, field_.size_id, std::int64_t{now.length} + count));
    ZUM_TRY(write_at(now.end(), count, piece.data()));
    now.length += count;
  }
  ZUM_TRY(note_order(record, old, now, false));
  return store_place(record, old, now);
}

StatusCode Size(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, std::int32_t* length) {
  ZUM_TRY(QDBF_get_int(gsv, db, entry.field->size_id, record, length));
  return *length >= 0 ? kOk : ReportFailure(gsv, msg::kFieldLengthUnreadable);
}

StatusCode Read(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, void* buffer,
                std::int32_t length) {
  const Column column(gsv, db, entry);
  Place place;
  ZUM_TRY(column.locate(record, &place));
  auto* out = static_cast<char*>(buffer);
  if (place.length == 0) {
    std::fill_n(out, length, '\0');
    return kOk;
  }
  if (place.length < length) out[place.length] = '\0';
  return column.read(place.offset, std::min(place.length, length), out);
}

StatusCode ReadHuge(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, void* buffer,
                    std::int32_t length) {
  const Column column(gsv, db, entry);
  Place place;
  ZUM_TRY(column.locate(record, &place));
  return column.read(place.offset, std::min(place.length, length), buffer);
}

StatusCode Write(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record, const void* data,
                 std::int32_t length) {
  return Column(gsv, db, entry).write(record, static_cast<const char*>(data), length);
}

StatusCode WriteStream(GlobalState* gsv, Dstr* source, QdbHandle* db, const QdbFieldEntry& entry, RecNo record) {
  return Column(gsv, db, entry).write_stream(record, source);
}

StatusCode ReadOneByOne(const Column& column, RecNo first, RecNo end, char* out, std::int32_t room) {
  for (RecNo record = first; record < end && room > 0; ++record) {
    Place place;
    ZUM_TRY(column.locate(record, &place));
    const std::int32_t length = std::clamp(place.length, 1, room);
    *out = '\0';
    if (place.length > 0) ZUM_TRY(column.read(place.offset, length, out));
    out += length;
    room -= length;
  }
  return kOk;
}

StatusCode ReadRange(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo first, RecNo end, void* buffer,
                     std::int32_t length) {
  const Column column(gsv, db, entry);
  auto* out = static_cast<char*>(buffer);
  bool in_order = false;
  ZUM_TRY(column.in_order(&in_order));
  if (!in_order || first >= end) return ReadOneByOne(column, first, end, out, length);

  Place head;
  ZUM_TRY(column.locate(first, &head));
  if (!head.has_value()) {
    std::fill_n(out, std::min(end - first, length), '\0');
    return kOk;
  }
  Place tail;
  ZUM_TRY(column.locate(end - 1, &tail));
  if (tail.offset < head.offset) return ReadOneByOne(column, first, end, out, length);
  return column.read(head.offset, static_cast<std::int32_t>(std::min<std::int64_t>(tail.end() - head.offset, length)),
                     out);
}

/// Compares the values at `places`, reading at once all that follow each other in the file and fit into `work`. Of a
/// value that is longer than `work`, the head is compared.
StatusCode SelectPlaces(const Column& column, std::span<const Place> places, std::span<std::uint8_t> work,
                        FunctionRef<void(std::size_t index, const QdbValue& value)> compare) {
  const auto room = static_cast<std::int32_t>(work.size());
  for (std::size_t i = 0; i < places.size();) {
    const std::int64_t start = places[i].offset;
    std::int32_t length = std::min(places[i].length, room);
    std::size_t run_end = i + 1;
    while (run_end < places.size() && places[run_end].offset == start + length &&
           places[run_end].length <= room - length) {
      length += places[run_end++].length;
    }
    ZUM_TRY(column.read(start, length, work.data()));
    for (; i < run_end; ++i) {
      const std::uint8_t* value = work.data() + (places[i].offset - start);
      compare(i, QdbStoredValue(QdbValueType::kText, value, std::min(places[i].length, room)));
    }
  }
  return kOk;
}

// The records' lengths tell the values apart, for a value may lack its NUL or hold several.
StatusCode Select(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo first, RecNo end, TopicOp op,
                  const QdbValue& operand, std::uint8_t* bits, std::span<std::uint8_t> work) {
  const Column column(gsv, db, entry);
  std::array<Place, kSelectBatch> batch;
  for (RecNo start = first; start < end; start += kSelectBatch) {
    const std::span places = std::span(batch).first(std::min(end - start, kSelectBatch));
    RecNo record = start;
    for (Place& place : places)
      ZUM_TRY(column.locate(record++, &place));
    ZUM_TRY(SelectPlaces(column, places, work, [&](std::size_t index, const QdbValue& value) {
      if (QDBF_compare(gsv, QdbValueType::kText, op, value, operand)) BitSet(bits, start - first + index);
    }));
  }
  return kOk;
}

StatusCode OpenStream(GlobalState* gsv, Dstr** out, QdbHandle* db, const QdbFieldEntry& entry, RecNo record,
                      DstrFileMode mode) {
  std::int64_t position = 0;
  std::int32_t length = 0;
  ChannelHandle file = kNoChannel;
  ZUM_TRY(QDRV_var_locate(gsv, db, entry, record, &position, &length, &file));
  if (!db->schema->flags.has(QdbSchemaFlag::kEncrypt) && position + length <= QCT_size(gsv, file)) {
    return DstrFileNew(gsv, file, mode, static_cast<std::int32_t>(position), length, {}, out);
  }

  // A file stream would neither undo the transform nor notice that the file ends within the value.
  auto value = MakeHeapArray<char>(gsv, gsv->root_heap, length);
  if (!value) return ReportFailure(gsv, msg::kQdbOutOfMemory);
  ZUM_TRY(QDB_read_bytes(gsv, db, file, position, length, value.get()));
  return DstrMemNew(gsv, {value.get(), static_cast<std::size_t>(length)}, DstrMemMode::kCopy, out);
}

}  // namespace

constinit const QdbFieldDriver kVariableFieldDriver = {
    .size = Size,
    .read = Read,
    .write = Write,
    .read_range = ReadRange,
    .open_stream = OpenStream,
    .write_stream = WriteStream,
    .read_huge = ReadHuge,
    .write_huge = Write,
    .select = Select,
};

bool QDRV_var_read_values(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo first,
                          std::span<const std::int32_t> lengths, std::span<char> out) {
  // Reading a stretch costs no more than reading its values one by one while the values fill most of it.
  constexpr std::int64_t kMaxStretch = 1 << 20;
  constexpr std::int64_t kSlack = 1 << 16;
  // What fails here is left to the reads one by one, which tell it as they tell it of a record read alone.
  const ScopedSilence silence(gsv);
  const Column column(gsv, db, entry);
  // The places of the records that are read come from their columns at once.
  std::size_t head = 0;
  std::size_t tail = lengths.size();
  while (head < tail && lengths[head] == 0)
    ++head;
  while (tail > head && lengths[tail - 1] == 0)
    --tail;
  std::vector<std::int32_t> offsets(tail - head);
  std::vector<std::int32_t> sizes(tail - head);
  const auto from = first + static_cast<RecNo>(head);
  const auto to = first + static_cast<RecNo>(tail);
  if (head < tail && (QDBF_get_ints(gsv, db, entry.field->offset_id, from, to, offsets) != kOk ||
                      QDBF_get_ints(gsv, db, entry.field->size_id, from, to, sizes) != kOk)) {
    return false;
  }
  // Most values of a sparse field are empty: only those that are read are kept.
  struct Located {
    std::size_t at;  ///< In `out`.
    std::int32_t length;
    std::int64_t offset;
  };
  std::vector<Located> located;
  std::int64_t low = std::numeric_limits<std::int64_t>::max();
  std::int64_t high = 0;
  std::int64_t wanted = 0;
  std::size_t at = 0;
  for (std::size_t i = head; i < tail; at += lengths[i], ++i) {
    if (lengths[i] == 0) continue;  // Nothing of it is read, as by a read of no bytes.
    const Place place{static_cast<std::uint32_t>(offsets[i - head]), sizes[i - head]};
    if (place.length < 0) return false;
    // An empty value is read as NULs wherever its offset points; any other is read from there.
    const std::int32_t length = std::min(place.length, lengths[i]);
    if (length == 0) continue;
    located.push_back({at, length, place.offset});
    low = std::min(low, place.offset);
    high = std::max(high, place.offset + length);
    wanted += length;
  }
  std::vector<char> stretch;
  if (wanted > 0) {
    if (high - low > kMaxStretch || high - low > 2 * wanted + kSlack || high > column.stored_end()) return false;
    stretch.resize(static_cast<std::size_t>(high - low));
    if (column.read(low, static_cast<std::int32_t>(high - low), stretch.data()) != kOk) return false;
  }
  std::fill(out.begin(), out.end(), '\0');
  for (const Located& value : located)
    std::copy_n(stretch.data() + (value.offset - low), value.length, out.data() + value.at);
  return true;
}

StatusCode QDRV_var_locate(GlobalState* gsv, QdbHandle* db, const QdbFieldEntry& entry, RecNo record,
                           std::int64_t* position, std::int32_t* length, ChannelHandle* channel) {
  Place place;
  ZUM_TRY(Column(gsv, db, entry).locate(record, &place));
  if (position != nullptr) *position = entry.field->file.offset + place.offset;
  if (length != nullptr) *length = place.length;
  if (channel != nullptr) *channel = db->data_file_of(*entry.field);
  return kOk;
}

}  // namespace zum
