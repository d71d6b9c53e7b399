/*
 * Opens the container, the table files and the data files of a record database, and moves their
 * bytes with range checks and the optional byte transform. QDB_open_files opens the container
 * first, because the choice between member and separate file reads the container's directory.
 * QDB_open_tables then sizes the per-table and per-data-file arrays in the handle, opens each
 * channel into them and settles each record count. Reads and writes work on those channels with
 * 64-bit offsets, which are checked before they are narrowed for the channel layer.
 */
#include "storage/database/files.h"

#include <algorithm>

#include "core/base/global_state.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "messages/database.h"
#include "storage/channels/container_format.h"
#include "storage/channels/driver.h"
#include "storage/channels/scoped_block.h"
#include "storage/channels/scoped_channel.h"
#include "storage/files/file_system.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

// The open mode sits in bits 4 to 7 of the handle's flags: without kCreate, flags of 0x120 give
// mode 2. When kCreate is set, kUpdate is taken out first, so a creating handle does not ask for
// both.
OpenMode ModeOf(const QdbHandle* db) {
  constexpr int kModeShift = 4;
  constexpr std::uint32_t kModeBits = 0xF;
  const QdbOpenFlags flags = db->flags.has(QdbOpenFlag::kCreate) ? db->flags.without(QdbOpenFlag::kUpdate) : db->flags;
  return static_cast<OpenMode>(flags.bits() >> kModeShift & kModeBits);
}

// The read-only flag follows the handle's own mode. QDB_open_file may turn create into update, but
// neither is a plain read, so the flag still agrees with the mode it passes.
ChannelFlags ChannelFlagsOf(const QdbHandle* db, int priority) {
  ChannelFlags flags = PriorityFlags(priority);
  flags.set(ChannelFlag::kSequential, db->flags.has(QdbOpenFlag::kSequential));
  flags.set(ChannelFlag::kTemporary, db->flags.has(QdbOpenFlag::kScratch));
  flags.set(ChannelFlag::kReadOnly, AccessOf(ModeOf(db)) == OpenMode::kRead);
  return flags;
}

/// The `_encrypt` transform. It is its own inverse, and keeps 0, since the holes of a file are plain zeros.
void Scramble(const void* bytes, std::int32_t length, void* out) {
  // Negation modulo 256 turns 1 into 255 and 255 back into 1, while 0 and 128 stay as they are.
  // Each byte depends on itself alone, so `bytes` and `out` may be the same buffer, as in
  // QDB_read_bytes.
  const auto* in = static_cast<const std::uint8_t*>(bytes);
  std::transform(in, in + length, static_cast<std::uint8_t*>(out),
                 [](std::uint8_t byte) { return static_cast<std::uint8_t>(-byte); });
}

/// Whether the file can ever reach to `end`. The block cache would take the bytes and fail only when it writes them.
bool CanReach(GlobalState* gsv, const QdbHandle* db, ChannelHandle channel, std::int64_t end) {
  // A member of such a container can be overwritten up to its present size and no further. A
  // negative size from a failed query refuses any end from 0 up.
  if (db->members_cannot_grow && IsMemberChannel(channel)) return end <= QCT_size(gsv, channel);
  return end <= kMaxFileSize;
}

/// Decides from the container's directory, so that a failure to open a member is never taken for its absence.
StatusCode IsKeptInContainer(GlobalState* gsv, const QdbHandle* db, const QdbFileRecord& file,
                             const PathBuffer& separate_path, bool* out) {
  *out = false;
  // A large database keeps its files outside the container, except those whose name starts with
  // '$'.
  const bool too_large = db->flags.has(QdbOpenFlag::kLarge) && file.name[0] != '$';
  if (!file.packed || too_large || db->container == kNoChannel) return kOk;

  // The header reads from the pinned block, so the block has to outlive it.
  ScopedBlock block(gsv, db->container);
  ZUM_TRY(PinContainerHeader(gsv, db->container, &block));
  const ContainerHeader header(block.data());
  // An existing member always wins. For a missing one, a reading handle or an extents layout means
  // the separate file; a creating handle takes a new member at once, and an updating handle only
  // when no separate file exists.
  const OpenMode access = AccessOf(ModeOf(db));
  if (header.find(file.name.data()) != ContainerHeader::kNoEntry) {
    *out = true;
  } else if (access != OpenMode::kRead && header.layout() != ContainerLayout::kExtents &&
             header.find("") != ContainerHeader::kNoEntry) {
    // A new, empty member would hide the records of a separate file.
    *out = access == OpenMode::kCreate || !IO_path_exists(separate_path.c_str());
  }
  return kOk;
}

StatusCode PrepareStates(GlobalState* gsv, QdbHandle* db) {
  if (db->container != kNoChannel) {
    ScopedBlock block(gsv, db->container);
    ZUM_TRY(PinContainerHeader(gsv, db->container, &block));
    // CanReach relies on this, so it is set before any table is opened or extended.
    db->members_cannot_grow = ContainerHeader(block.data()).layout() == ContainerLayout::kExtents;
  }
  // Arrays from an earlier call are kept, together with the counts and channels in them.
  if (db->tables.data() != nullptr) return kOk;

  const std::size_t table_count = db->schema->table_count;
  const std::size_t data_file_count = db->schema->varwidth_count;
  auto tables = MakeHeapArray<QdbTableState>(gsv, gsv->root_heap, table_count);
  auto data_files = MakeHeapArray<ChannelHandle>(gsv, gsv->root_heap, data_file_count);
  if (!tables || !data_files) return ReportFailure(gsv, msg::kQdbOutOfMemory);
  // Ownership passes to the handle only once both arrays exist, so running out of memory never
  // leaves it with one of the two.
  db->tables = {tables.release(), table_count};
  db->data_files = {data_files.release(), data_file_count};
  return kOk;
}

StatusCode OpenEveryFile(GlobalState* gsv, QdbHandle* db) {
  ZUM_TRY(PrepareStates(gsv, db));
  for (const QdbDataTable* table = db->schema->tables; table != nullptr; table = table->next) {
    QdbTableState& state = db->state_of(*table);
    state.max_records = table->max_records;
    ZUM_TRY(QDB_open_table_file(gsv, db, &state.channel, table->file));
    // The count is taken from the size of the channel just opened, so the order of these two calls
    // matters.
    ZUM_TRY(QDB_table_count(gsv, db, *table, false));
  }
  for (const QdbFieldEntry& entry : db->schema->fields) {
    // Only variable-width fields have a data file of their own; the other values lie in the table
    // file.
    if (entry.field->type.kind != QdbStorageKind::kVariable) continue;
    ZUM_TRY(QDB_open_table_file(gsv, db, &db->data_file_of(*entry.field), entry.field->file));
  }
  return kOk;
}

}  // namespace

StatusCode QDB_open_file(GlobalState* gsv, const QdbHandle* db, ChannelHandle* out, const char* path, int priority,
                         QdbOldContent content) {
  OpenMode mode = ModeOf(db);
  // Swapping create for update keeps the old content of the file, and leaves the other mode bits
  // alone. The container is opened this way even by a creating handle.
  if (content == QdbOldContent::kKeep && AccessOf(mode) == OpenMode::kCreate) {
    mode = ModeWithout(mode, OpenMode::kCreate) | OpenMode::kUpdate;
  }
  const ChannelOption direct{ChannelOptionKey::kPhysicalClass, ToNumber(ChannelClass::kDirect)};
  ScopedChannel file(gsv);
  ZUM_TRY(QCT_open(gsv, ChannelClass::kShared | ChannelClass::kCached, path, mode, ChannelFlagsOf(db, priority),
                   {&direct, 1}, file.out()));
  // A writer that joins a reader's open would otherwise find out at its close that nothing can be written.
  if (AccessOf(mode) != OpenMode::kRead) ZUM_TRY(QDB_make_writable(gsv, file.get()));
  *out = file.release();
  return kOk;
}

StatusCode QDB_open_member(GlobalState* gsv, const QdbHandle* db, ChannelHandle* out, const char* name, int priority) {
  ScopedChannel member(gsv);
  ZUM_TRY(member.open_member(db->container, name, ModeOf(db), ChannelFlagsOf(db, priority)));
  *out = member.release();
  return kOk;
}

StatusCode QDB_open_marker(GlobalState* gsv, const QdbHandle* db, ChannelHandle* out) {
  return QDB_open_member(gsv, db, out, kMarkerMember, 0);
}

StatusCode QDB_open_table_file(GlobalState* gsv, const QdbHandle* db, ChannelHandle* out, const QdbFileRecord& file) {
  PathBuffer path;
  // Worked out even for a member, since the check below may have to see whether the separate file
  // exists.
  ZUM_TRY(QdbSeparateFilePath(gsv, db->path, file.name.data(), &path));
  bool is_member = false;
  ZUM_TRY(IsKeptInContainer(gsv, db, file, path, &is_member));
  return is_member ? QDB_open_member(gsv, db, out, file.name.data(), file.priority)
                   : QDB_open_file(gsv, db, out, path.c_str(), file.priority, QdbOldContent::kAsHandleSays);
}

StatusCode QDB_open_plain(GlobalState* gsv, const QdbHandle* /*db*/, ChannelHandle* out, const char* path) {
  return QCT_open(gsv, ChannelClass::kShared, path, OpenMode::kRead, {}, {}, out);
}

StatusCode QdbSeparateFilePath(GlobalState* gsv, std::string_view database_path, std::string_view name,
                               PathBuffer* out) {
  ZUM_TRY(PathAssign(gsv, database_path, out));
  return IO_set_extension(gsv, out, name, OldExtension::kReplace);
}

StatusCode QDB_open_tables(GlobalState* gsv, QdbHandle* db) {
  return OpenEveryFile(gsv, db) == kOk ? kOk : ReportFailure(gsv, msg::kQdbTableOpenFailed, db->name);
}

StatusCode QDB_open_files(GlobalState* gsv, QdbHandle* db) {
  if (db->schema->flags.has(QdbSchemaFlag::kPacked) &&
      QDB_open_file(gsv, db, &db->container, db->path.c_str(), db->schema->priority, QdbOldContent::kKeep) != kOk) {
    return ReportFailure(gsv, msg::kQdbTableOpenFailed, db->name);
  }
  return QDB_open_tables(gsv, db);
}

StatusCode QDB_table_count(GlobalState* gsv, QdbHandle* db, const QdbDataTable& table, bool creating) {
  QdbTableState& state = db->state_of(table);
  const std::int32_t size = QCT_size(gsv, state.channel);
  if (size < 0) return kFailed;
  if (state.count == 0 && table.num_records == 0) {
    // A partial record at the end is not counted: with offset 32, width 10 and size 75, 43 / 10
    // gives 4 records. A file shorter than its offset gives 0.
    state.count = std::max(size - table.file.offset, 0) / table.record_width;
    return kOk;
  }

  // A count already in the state takes precedence over the one the schema fixes.
  if (state.count == 0) state.count = table.num_records;
  // Computed in 64 bits, since 100000 records of 30000 bytes already pass the 32-bit range.
  const std::int64_t needed = std::int64_t{state.count} * table.record_width + table.file.offset;
  const bool may_extend = creating || db->flags.has(QdbOpenFlag::kCreate);
  if (size >= needed || (may_extend && QdbEnsureSize(gsv, db, state.channel, needed) == kOk)) return kOk;
  return ReportFailure(gsv, msg::kQdbTableTooShort, db->name, table.file.name.data());
}

StatusCode QDB_read_bytes(GlobalState* gsv, const QdbHandle* db, ChannelHandle channel, std::int64_t offset,
                          std::int32_t length, void* buffer) {
  std::int32_t count = 0;
  // A range outside the limits is not read at all, and ends as a short read of 0 bytes.
  if (offset >= 0 && offset + length <= kMaxFileSize) {
    const auto start = static_cast<std::int32_t>(offset);
    count = QCT_read(gsv, channel, start, length, buffer);
    // Looking again flushes the file, which would commit retained changes.
    if (count != length && !db->flags.has(QdbOpenFlag::kRetained) && QDB_resync(gsv, channel, start + length) == kOk) {
      count = QCT_read(gsv, channel, start, length, buffer);
    }
  }
  if (count != length) return ReportFailure(gsv, msg::kQdbShortRead, std::max(count, 0), length);
  // Done in place, and only after the full length has arrived.
  if (db->schema->flags.has(QdbSchemaFlag::kEncrypt)) Scramble(buffer, length, buffer);
  return kOk;
}

StatusCode QDB_write_bytes(GlobalState* gsv, const QdbHandle* db, ChannelHandle channel, std::int64_t offset,
                           std::int32_t length, const void* data) {
  // The transform goes into a copy, as the caller's data must not change. It is declared out here
  // because `data` points into it until the write is done.
  HeapPtr<std::uint8_t> scrambled;
  if (db->schema->flags.has(QdbSchemaFlag::kEncrypt)) {
    scrambled = MakeHeapArray<std::uint8_t>(gsv, gsv->root_heap, length);
    if (!scrambled) return ReportFailure(gsv, msg::kQdbOutOfMemory);
    Scramble(data, length, scrambled.get());
    data = scrambled.get();
  }
  const bool fits = offset >= 0 && CanReach(gsv, db, channel, offset + length);
  // An unreachable range never gets to the channel and counts as 0 bytes written.
  const std::int32_t count = fits ? QCT_write(gsv, channel, static_cast<std::int32_t>(offset), length, data) : 0;
  return count == length ? kOk : ReportFailure(gsv, msg::kQdbShortWrite, std::max(count, 0), length);
}

StatusCode QdbEnsureSize(GlobalState* gsv, const QdbHandle* db, ChannelHandle channel, std::int64_t size) {
  // This refusal makes no report of its own; QDB_table_count, for one, reports the failure itself.
  if (!CanReach(gsv, db, channel, size)) return kFailed;
  return QCT_extend(gsv, channel, static_cast<std::int32_t>(size), Extend::kAtLeast) >= size ? kOk : kFailed;
}

StatusCode QDB_resync(GlobalState* gsv, ChannelHandle channel, std::int32_t end) {
  // A file that already reaches `end` was not read short for lack of length, so another look would
  // not help.
  if (IsMemberChannel(channel) || QCT_size(gsv, channel) >= end) return kFailed;
  // Failures in here stay quiet, because QDB_read_bytes reports the short read itself.
  const ScopedSilence silence(gsv);
  ZUM_TRY(QCT_control(gsv, channel, QCT_CTL_REFRESH | QCT_CTL_DROP | QCT_CTL_FLUSH));
  // The size is asked for again, since the refresh can succeed without the file having grown.
  return QCT_size(gsv, channel) >= end ? kOk : kFailed;
}

StatusCode QDB_make_writable(GlobalState* gsv, ChannelHandle channel) {
  return QCT_set_mode(gsv, channel, OpenMode::kUpdate) == kOk ? kOk : ReportFailure(gsv, msg::kQdbNotWritable);
}

}  // namespace zum
