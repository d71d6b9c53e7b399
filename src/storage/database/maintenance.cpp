/*
 * Applies one channel operation, such as a flush, a close or a change of mode, to the files behind
 * a database handle. QDB_each_file and QDB_each_field_file do the walking: they skip channels that
 * are not open and go on after a failure, so their result tells whether all went well, not where
 * it went wrong. Refreshing or emptying a file makes the record count in its table's state stale,
 * so the count is then derived again. Partial refreshes collect the affected channels without
 * duplicates and stop at the first failure.
 */
#include "storage/database/maintenance.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/runtime/message.h"
#include "core/values/wildcard.h"
#include "messages/database.h"
#include "storage/channels/channel.h"
#include "storage/channels/container.h"
#include "storage/database/files.h"

namespace zum {
namespace {

constexpr ControlFlags kEmptyCode = QCT_CTL_EMPTY | QCT_CTL_DISCARD;
// A drop alone would lose changes that have not been flushed, so the two go together.
constexpr ControlFlags kWriteOutCode = QCT_CTL_FLUSH | QCT_CTL_DROP;

/// With more files of one sort than this, the whole database is refreshed.
constexpr std::size_t kMaxSingleRefreshes = 16;

bool HasFiles(const QdbHandle* db) { return !db->flags.has(QdbOpenFlag::kDescriptorOnly); }

// A refresh may show a size that another writer has set, and emptying cuts the file, so after
// either the record counts no longer hold.
bool ChangesSizes(ControlFlags code) { return code.has(QCT_CTL_REFRESH | QCT_CTL_EMPTY); }

/// A failure keeps the old count: with none, the next append would overwrite record 0.
StatusCode Recount(GlobalState* gsv, QdbHandle* db, const QdbDataTable& table, bool creating) {
  // The count is 0 while QDB_table_count runs, and on success whatever that call leaves here
  // stands. With 12 records and a failing call it goes 12, 0, 12.
  std::int32_t& count = db->state_of(table).count;
  const std::int32_t old_count = std::exchange(count, 0);
  const StatusCode status = QDB_table_count(gsv, db, table, creating);
  if (status != kOk) count = old_count;
  return status;
}

// A channel that is not open counts as success, so a partly opened handle can be walked like a
// full one.
bool Apply(QdbFileOperation operation, ChannelHandle* channel) {
  return *channel == kNoChannel || operation(channel) == kOk;
}

bool ApplyToTable(GlobalState* gsv, QdbHandle* db, const QdbDataTable& table, QdbFileOperation operation,
                  QdbWalkOptions options) {
  ChannelHandle* channel = &db->state_of(table).channel;
  if (*channel == kNoChannel) return true;
  // The result is kept aside, because a test placed before the recount would skip it after a
  // failure, when the file may have changed in part.
  const bool applied = operation(channel) == kOk;
  return (!options.has(QdbWalkOption::kRecount) || Recount(gsv, db, table, true) == kOk) && applied;
}

template <typename Item>
void AddOnce(std::vector<Item>* items, Item item) {
  // Several fields can share a data file or a table, which would otherwise be refreshed once for
  // each of them. The search is linear, which suits lists this short.
  if (std::find(items->begin(), items->end(), item) == items->end()) items->push_back(item);
}

StatusCode RefreshFiles(GlobalState* gsv, QdbHandle* db, std::span<const ChannelHandle> data_files,
                        std::span<const QdbDataTable* const> tables) {
  constexpr ControlFlags kCode = kWriteOutCode | QCT_CTL_REFRESH;
  bool container_is_fresh = false;
  const auto refresh = [&](ChannelHandle channel) {
    // Members take their sizes from the container, so it is refreshed once, ahead of the first
    // member. For a separate file followed by two members, it has its turn between the first and
    // the second channel. The flag is set even if the container fails, but that failure ends the
    // whole refresh.
    if (IsMemberChannel(channel) && !std::exchange(container_is_fresh, true)) {
      ZUM_TRY(QCT_control(gsv, db->container, kCode));
    }
    return QCT_control(gsv, channel, kCode);
  };
  for (const ChannelHandle channel : data_files) {
    if (refresh(channel) != kOk) return kFailed;
  }
  for (const QdbDataTable* table : tables) {
    // A failed refresh skips the recount, which leaves the old count in place.
    if (refresh(db->state_of(*table).channel) != kOk || Recount(gsv, db, *table, false) != kOk) return kFailed;
  }
  return kOk;
}

}  // namespace

// Data files go first, then the tables, and the container last, because closing it earlier would
// take it away from members that are still open.
StatusCode QDB_each_file(GlobalState* gsv, QdbHandle* db, QdbFileOperation operation, QdbWalkOptions options) {
  bool ok = true;
  // The operation gets the address of the handle's own slot, not a copy, so that closing can mark
  // the slot as empty.
  for (ChannelHandle& channel : db->data_files) {
    // `&=` evaluates its right side even when `ok` is already false, which is what keeps the walk
    // going; `&&` would end it.
    ok &= Apply(operation, &channel);
  }
  // A handle that failed to open may have neither table states nor a schema.
  for (const QdbDataTable* table = db->tables.empty() ? nullptr : db->schema->tables; table != nullptr;
       table = table->next) {
    ok &= ApplyToTable(gsv, db, *table, operation, options);
  }
  if (options.has(QdbWalkOption::kContainer)) ok &= Apply(operation, &db->container);
  return ok ? kOk : kFailed;
}

StatusCode QDB_each_field_file(GlobalState* gsv, QdbHandle* db, FieldId field, QdbFileOperation operation,
                               QdbWalkOptions options) {
  if (!HasFiles(db)) return kOk;
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  if (entry == nullptr) return kFailed;
  // Fields of other storage kinds have no data file of their own, so the first test lets them pass
  // without asking for one. The table's file is shared with the table's other fields, which are
  // affected as well.
  bool ok = entry->field->type.kind != QdbStorageKind::kVariable || Apply(operation, &db->data_file_of(*entry->field));
  ok &= ApplyToTable(gsv, db, *entry->table, operation, options);
  return ok ? kOk : kFailed;
}

StatusCode QDB_control(GlobalState* gsv, QdbHandle* db, ControlFlags code) {
  const auto control = [&](ChannelHandle* channel) { return QCT_control(gsv, *channel, code); };
  // Codes that leave the sizes alone need one walk and no recount.
  if (!ChangesSizes(code)) return QDB_each_file(gsv, db, control, QdbWalkOption::kContainer);

  // The members take their sizes from the container, so that comes first.
  if (db->container != kNoChannel) {
    const StatusCode status = code.has(QCT_CTL_EMPTY) ? QDIR_reset(gsv, db->container) : control(&db->container);
    // Going on after a failure here would have the members work with sizes that are out of date.
    if (status != kOk) return kFailed;
  }
  // The container has had its turn, so this walk leaves it out. For QDB_empty the steps are: reset
  // the container, empty each open file, recount each open table.
  return QDB_each_file(gsv, db, control, QdbWalkOption::kRecount);
}

StatusCode QDBF_control(GlobalState* gsv, QdbHandle* db, FieldId field, ControlFlags code) {
  const auto control = [&](ChannelHandle* channel) { return QCT_control(gsv, *channel, code); };
  return QDB_each_field_file(gsv, db, field, control, ChangesSizes(code) ? QdbWalkOption::kRecount : QdbWalkOptions());
}

StatusCode QDB_close_files(GlobalState* gsv, QdbHandle* db, ControlFlags code) {
  // The slot is cleared before the close. A channel whose close fails is therefore not closed a
  // second time, and later walks pass over it.
  const auto close = [&](ChannelHandle* channel) { return QCT_close(gsv, std::exchange(*channel, kNoChannel), code); };
  return QDB_each_file(gsv, db, close, QdbWalkOption::kContainer);
}

StatusCode QDB_set_file_flags(GlobalState* gsv, QdbHandle* db, OpenMode mode, ChannelFlags flags, FlagChange change) {
  const auto set = [&](ChannelHandle* channel) { return QCT_set_mode(gsv, *channel, mode, flags, change); };
  return QDB_each_file(gsv, db, set, QdbWalkOption::kContainer);
}

StatusCode QDB_flush(GlobalState* gsv, QdbHandle* db, ControlFlags extra) {
  return QDB_control(gsv, db, extra | QCT_CTL_FLUSH);
}

StatusCode QDB_empty(GlobalState* gsv, QdbHandle* db) { return QDB_control(gsv, db, kEmptyCode); }

StatusCode QDBF_empty(GlobalState* gsv, QdbHandle* db, FieldId field) {
  return QDBF_control(gsv, db, field, kEmptyCode);
}

StatusCode QDB_refresh(GlobalState* gsv, QdbHandle* db) {
  // All files are written before the first is refreshed, and a failed write ends the call here.
  // This pass does not recount; the next one does.
  ZUM_TRY(QDB_control(gsv, db, kWriteOutCode));
  return QDB_control(gsv, db, QCT_CTL_REFRESH);
}

StatusCode QDBF_refresh(GlobalState* gsv, QdbHandle* db, FieldId field) {
  const QdbFieldEntry* entry = QDB_field_entry(gsv, db, field);
  if (entry == nullptr) return kFailed;
  // The field's own name serves as the pattern. This brings its table and, for a variable field,
  // its data file up to date.
  ZUM_TRY(QDB_refresh_matching(gsv, db, entry->field->name));
  if (!HasFiles(db)) return kOk;
  // What the handle knows of the values, their state, index and bounds, has to be as fresh as they are. The field
  // table keeps some of that in its own values.
  std::vector<ChannelHandle> data_files;
  std::vector<const QdbDataTable*> tables;
  const QdbField& values = *entry->field;
  // Ids that are `kNoField` or have no entry are passed over. The field's own table was refreshed
  // above, so just the other tables are collected.
  for (const FieldId known : {kQdbStateField, kQdbValueField, values.index_id, values.min_id, values.max_id}) {
    const QdbFieldEntry* holder = known != kNoField ? QDB_field_entry(gsv, db, known) : nullptr;
    if (holder == nullptr) continue;
    if (holder->table != entry->table) AddOnce<const QdbDataTable*>(&tables, holder->table);
    if (holder->field->type.kind == QdbStorageKind::kVariable) AddOnce(&data_files, db->data_file_of(*holder->field));
  }
  return RefreshFiles(gsv, db, data_files, tables);
}

StatusCode QDB_refresh_matching(GlobalState* gsv, QdbHandle* db, const char* pattern) {
  if (!HasFiles(db)) return kOk;
  std::vector<ChannelHandle> data_files;
  std::vector<const QdbDataTable*> tables;
  for (const auto& [table, field] : db->schema->fields) {
    if (!WILD_match(gsv, pattern, field->name, LetterCase::kFold)) continue;
    // Nothing has been refreshed yet, so changing over to the whole database repeats no work. Each
    // field adds at most one entry to each list, so the larger size cannot jump past 16 and `==`
    // is enough.
    if (std::max(tables.size(), data_files.size()) == kMaxSingleRefreshes) return QDB_refresh(gsv, db);
    AddOnce<const QdbDataTable*>(&tables, table);
    if (field->type.kind == QdbStorageKind::kVariable) AddOnce(&data_files, db->data_file_of(*field));
  }
  return RefreshFiles(gsv, db, data_files, tables);
}

StatusCode QDB_close_os_handles(GlobalState* gsv, QdbHandle* db) {
  const auto release = [&](ChannelHandle* channel) { return QCT_release_os_handle(gsv, *channel); };
  return QDB_each_file(gsv, db, release, QdbWalkOption::kContainer);
}

StatusCode QDB_release_os_handles(GlobalState* gsv, QdbHandle* db) {
  // The result is kept rather than returned, so that the operating system's handles are released
  // even when the drop fails.
  const bool dropped = QDB_control(gsv, db, QCT_CTL_DROP) == kOk;
  return QDB_close_os_handles(gsv, db) == kOk && dropped ? kOk : kFailed;
}

StatusCode QDB_retain(GlobalState* gsv, QdbHandle* db) {
  if (!HasFiles(db)) return kOk;
  if (db->flags.has(QdbOpenFlag::kRetained)) return ReportFailure(gsv, msg::kQdbAlreadyRetained, db->name);
  // Earlier changes are written out first. What is held from here on is then just what came after
  // this call, and abandoning it leads back to this state.
  if (QDB_control(gsv, db, kWriteOutCode) != kOk ||
      QDB_set_file_flags(gsv, db, OpenMode::kUnchanged, ChannelFlag::kHoldChanges, FlagChange::kSet) != kOk) {
    return ReportFailure(gsv, msg::kQdbRetainFailed, db->name);
  }
  db->flags.set(QdbOpenFlag::kRetained);
  return kOk;
}

StatusCode QDB_unretain(GlobalState* gsv, QdbHandle* db, QdbRetained outcome) {
  if (!HasFiles(db)) return kOk;
  if (!db->flags.has(QdbOpenFlag::kRetained)) return ReportFailure(gsv, msg::kQdbNotRetained, db->name);
  const bool commit = outcome == QdbRetained::kCommit;
  // Abandoning includes a refresh, so QDB_control takes the container first and derives the record
  // counts again, which undoes the counting of forgotten records. Committing keeps the counts as
  // they are.
  const ControlFlags code = commit ? QCT_CTL_FLUSH | Control::kReleaseHold : QCT_CTL_REFRESH | QCT_CTL_DISCARD;
  bool ok = QDB_control(gsv, db, code) == kOk;

  // Changes that could not be written wait for the next flush, so their files stay writable.
  const OpenMode mode = ok && db->flags.has(QdbOpenFlag::kWriteOnDemand) ? OpenMode::kRead : OpenMode::kUnchanged;
  // This runs after a failed commit too, since the files must not go on holding changes once the
  // handle's flag is cleared.
  ok &= QDB_set_file_flags(gsv, db, mode, ChannelFlag::kHoldChanges, FlagChange::kClear) == kOk;
  db->flags.clear(QdbOpenFlag::kRetained);
  return ok ? kOk : ReportFailure(gsv, commit ? msg::kQdbCommitFailed : msg::kQdbAbandonFailed, db->name);
}

}  // namespace zum
