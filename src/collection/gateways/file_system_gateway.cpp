// The default gateway: a document is a file, and its key is the file's path.

#include <algorithm>
#include <array>

#include "collection/gateways/builtin_gateways.h"
#include "collection/gateways/methods.h"
#include "collection/handles/records.h"
#include "core/base/characters.h"
#include "core/runtime/heap_ptr.h"
#include "storage/channels/scoped_channel.h"
#include "storage/dates/date_format.h"
#include "storage/files/file_system.h"

namespace zum {
namespace {

// Both the size of a stream's block and the most that a PtlFile value gives of a file.
constexpr std::uint16_t kBlockSize = 512;
constexpr std::uint16_t kPathWidth = 257;
constexpr std::uint16_t kDateWidth = 48;
constexpr char kDateFormat[] = "$yyyy $mm $dd $hh24 $mi $ss";

// The order must be that of `kFields`, since FieldOf turns a position there into a Field.
// `kUnknown` must stay last, equal to the number of fields.
enum class Field { kPath, kDate, kFile, kUnknown };

constexpr PtlFieldDesc kPathField = {.name = "PtlPath", .width = kPathWidth, .type = ZUM_GATEWAY_TEXT};
constexpr PtlFieldDesc kDateField = {.name = "PtlDate", .width = kDateWidth, .type = ZUM_GATEWAY_TEXT};
constexpr PtlFieldDesc kFileField = {.name = "PtlFile", .width = kBlockSize, .type = ZUM_GATEWAY_TEXT};
constexpr std::array kFields = {&kPathField, &kDateField, &kFileField};

// Callers see only the base part. PtlFsysTableReadFree casts back to find the heap, so it may be
// given only what PtlFsysTableRead made.
struct ReadResult : PtlTableReadResult {
  Heap* heap;  // Holds the record and its values.
};

// `items` points to `item` in the same record, which must therefore not be copied or moved. The
// block is used again by each read, so a caller's data lasts only until the next one.
struct FileStream {
  ChannelHandle file;
  PtlStreamItems items;
  PtlStreamItem item;
  std::array<char, kBlockSize> block;
};

// The search ignores case. "ptldate" is found at 1, which is `kDate`; a name that is not found
// gives the end position, 3, which is `kUnknown`.
Field FieldOf(GlobalState* gsv, const char* name) {
  const auto named = [&](const PtlFieldDesc* field) { return EqualIgnoringCase(gsv, field->name, name); };
  return static_cast<Field>(std::find_if(kFields.begin(), kFields.end(), named) - kFields.begin());
}

// The bytes read, which are fewer than a block only at the end of the file; or `kFailed`.
std::int32_t ReadBlock(GlobalState* gsv, ChannelHandle file, char* block) {
  std::int32_t filled = 0;
  // A read may give less than was asked for, so it is repeated until the block is full or a read
  // gives nothing: 300 bytes and then 212 make one block.
  while (filled < kBlockSize) {
    const std::int32_t count = QCT_read(gsv, file, kCurrentPosition, kBlockSize - filled, block + filled);
    if (count < 0) return kFailed;
    if (count == 0) break;
    filled += count;
  }
  return filled;
}

// Null when the value cannot be given. A file that is not there has empty values.
const char* ReadValue(GlobalState* gsv, Heap* heap, const char* path, Field field) {
  if (field == Field::kUnknown) return nullptr;
  if (field == Field::kPath) return HEAP_strdup(gsv, heap, path);
  // One byte more than a block and all zero, so the text is ended even when the block is full, and
  // is empty when nothing gets written.
  std::array<char, kBlockSize + 1> value{};
  if (field == Field::kDate) {
    DATE changed = 0;
    if (IO_file_time(gsv, path, &changed) == kOk) DT_format(gsv, kDateFormat, changed, value.data(), kDateWidth);
  } else if (ScopedChannel file(gsv); file.open(path, OpenMode::kRead | OpenMode::kQuiet) == kOk) {
    // A file that cannot be opened gives an empty value, but one that opens and then cannot be
    // read gives null, which fails the whole read.
    if (ReadBlock(gsv, file.get(), value.data()) < 0) return nullptr;
  }
  return HEAP_strdup(gsv, heap, value.data());
}

// Closes the file explicitly, so that a failure to flush reaches the caller as the status.
StatusCode ReplaceFile(GlobalState* gsv, const char* path, std::string_view text) {
  ScopedChannel file(gsv);
  ZUM_TRY(file.open(path, OpenMode::kCreate));
  if (!file.write_exactly({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) return kFailed;
  return file.close(QCT_CTL_FLUSH);
}

// The one table has no state, so there is none to free.
std::int16_t PtlFsysTableNew(void* app_data, void* /*session*/, void** table, const PtlTableNewArgs* args) {
  *table = nullptr;
  // A null name means the one table there is.
  const bool known = args->name == nullptr || EqualIgnoringCase(StateOfGateway(app_data), args->name, kDocumentsTable);
  return known ? kOk : kFailed;
}

std::int16_t PtlFsysTableGetInfo(void* app_data, void* /*table*/, const PtlTableInfoArgs* args, PtlTableInfo** out) {
  GlobalState* gsv = StateOfGateway(app_data);
  auto* info = *out = HeapNew<PtlTableInfo>(gsv, gsv->root_heap);
  if (info == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  *info = SizedRecord<PtlTableInfo>();
  if (args->fields_wanted == ZUM_YES) {
    info->field_count = kFields.size();
    info->fields = kFields.data();
  }
  return kOk;
}

// Frees the record alone: the field list that it points to is the constant `kFields`.
std::int16_t PtlFsysTableGetInfoFree(void* app_data, void* /*table*/, PtlTableInfo* info) {
  GlobalState* gsv = StateOfGateway(app_data);
  return HEAP_free(gsv, gsv->root_heap, info);
}

// Reads all the fields for all the keys, or fails as a whole: one unknown field or unreadable file
// ends it without a result.
std::int16_t PtlFsysTableRead(void* app_data, void* /*table*/, const PtlTableReadArgs* args, PtlTableReadResult** out) {
  GlobalState* gsv = StateOfGateway(app_data);
  // The result counts its rows in 16 bits, so more keys than that are refused.
  if (args->key_count == 0 || args->key_count > UINT16_MAX) return kFailed;
  const std::size_t count = std::size_t{args->key_count} * args->field_count;
  // The record and all its values share this heap, so an early return drops everything made so
  // far. It is released into the result only when every value is there.
  ScopedHeap heap(gsv, "PtlFsysRead", 1, 0);
  auto* result = heap ? HeapNew<ReadResult>(gsv, heap.get()) : nullptr;
  auto* values = result != nullptr ? HeapNewArray<const char*>(gsv, heap.get(), count) : nullptr;
  if (values == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);

  // Values lie row by row, a row for each key. With 3 fields, value 7 belongs to key 2 and field
  // 1.
  for (std::size_t i = 0; i < count; ++i) {
    const Field field = FieldOf(gsv, args->fields[i % args->field_count]);
    values[i] = ReadValue(gsv, heap.get(), args->keys[i / args->field_count], field);
    if (values[i] == nullptr) return kFailed;
  }
  *result = {SizedRecord<PtlTableReadResult>(), heap.release()};
  result->row_count = static_cast<std::uint16_t>(args->key_count);
  result->field_count = args->field_count;
  result->values = values;
  *out = result;
  return kOk;
}

// The result lies in the heap that is destroyed here, so it must not be touched afterwards.
std::int16_t PtlFsysTableReadFree(void* app_data, void* /*table*/, PtlTableReadResult* result) {
  return HEAP_destroy(StateOfGateway(app_data), static_cast<ReadResult*>(result)->heap);
}

// A key exists when its file can be opened for reading, so a file without read permission counts
// as missing.
std::int16_t PtlFsysTableExist(void* app_data, void* /*table*/, const PtlTableExistArgs* args) {
  for (std::uint32_t i = 0; i < args->key_count; ++i) {
    ScopedChannel file(StateOfGateway(app_data));
    args->exists[i] = file.open(args->keys[i], OpenMode::kRead | OpenMode::kQuiet) == kOk ? 1 : 0;
  }
  return kOk;
}

// Only PtlFile values are written; other fields are passed over without an error. If a write
// fails, the files before it stay replaced.
std::int16_t PtlFsysTableUpdate(void* app_data, void* /*table*/, const PtlTableReadArgs* args) {
  GlobalState* gsv = StateOfGateway(app_data);
  const auto is_path = [gsv](const char* name) { return FieldOf(gsv, name) == Field::kPath; };
  // The path is the key itself and cannot be set. This is tested before the first write, so that a
  // refused request changes no file.
  if (std::any_of(args->fields, args->fields + args->field_count, is_path)) return kFailed;
  for (std::size_t i = 0; i < std::size_t{args->key_count} * args->field_count; ++i) {
    if (FieldOf(gsv, args->fields[i % args->field_count]) != Field::kFile) continue;
    ZUM_TRY(ReplaceFile(gsv, args->keys[i / args->field_count], args->values[i]));
  }
  return kOk;
}

// A failure does not stop the loop: the remaining files are still deleted, and the failure is
// reported at the end.
std::int16_t PtlFsysTableDelete(void* app_data, void* /*table*/, const PtlTableDeleteArgs* args) {
  StatusCode status = kOk;
  for (const char* path : std::span(args->keys, args->key_count)) {
    if (IO_unlink(StateOfGateway(app_data), path) != kOk) status = kFailed;
  }
  return status;
}

std::int16_t PtlFsysStreamNew(void* app_data, void* /*table*/, void** out, const PtlStreamNewArgs* args) {
  GlobalState* gsv = StateOfGateway(app_data);
  // The scoped channel keeps the file until the record exists, so a failed allocation still closes
  // it.
  ScopedChannel file(gsv);
  ZUM_TRY(file.open(args->key, OpenMode::kRead));
  auto* stream = HeapNew<FileStream>(gsv, gsv->root_heap);
  if (stream == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  stream->file = file.release();
  stream->items = SizedRecord<PtlStreamItems>();
  stream->items.item_size = sizeof(PtlStreamItem);
  stream->items.items = &stream->item;
  stream->item.type = ZUM_ITEM_BLOCK;
  *out = stream;
  return kOk;
}

// Gives one block at a time, and no items at the end of the file. A file of 1300 bytes comes as
// 512, 512 and 276 bytes, then an item count of 0.
std::int16_t PtlFsysStreamRead(void* app_data, void* word, PtlStreamItems** out) {
  auto* stream = static_cast<FileStream*>(word);
  const std::int32_t length = ReadBlock(StateOfGateway(app_data), stream->file, stream->block.data());
  if (length < 0) return kFailed;
  stream->item.value.block = {static_cast<std::size_t>(length), stream->block.data()};
  stream->items.item_count = length > 0 ? 1 : 0;
  *out = &stream->items;
  return kOk;
}

std::int16_t PtlFsysStreamFree(void* app_data, void* word) {
  GlobalState* gsv = StateOfGateway(app_data);
  // The record is freed on leaving the function, after the close has used its channel.
  const HeapPtr<FileStream> stream(gsv, gsv->root_heap, static_cast<FileStream*>(word));
  return ScopedChannel(gsv, stream->file).close();
}

}  // namespace

// No SessionFree or TableFree is listed, as nothing is kept for a session or table; the closing
// functions call both as optional methods.
DriverTable FileSystemGateway() {
  static const DriverEntry kEntries[] = {
      method::kTableNew.is(PtlFsysTableNew),
      method::kTableGetInfo.is(PtlFsysTableGetInfo),
      method::kTableGetInfoFree.is(PtlFsysTableGetInfoFree),
      method::kTableRead.is(PtlFsysTableRead),
      method::kTableReadFree.is(PtlFsysTableReadFree),
      method::kTableExist.is(PtlFsysTableExist),
      method::kTableUpdate.is(PtlFsysTableUpdate),
      method::kTableDelete.is(PtlFsysTableDelete),
      method::kStreamNew.is(PtlFsysStreamNew),
      method::kStreamRead.is(PtlFsysStreamRead),
      method::kStreamFree.is(PtlFsysStreamFree),
  };
  return {ZUM_FILE_SYSTEM_GATEWAY, kGatewayKind, kEntries};
}

}  // namespace zum
