/*
 * Opens, saves, copies, sweeps and closes topic sets that live in a database file. Opening makes
 * the StoredSet, gives it a slot, and then reads the file step by step. A failure at any step
 * after the allocation ends in TdbClose, which therefore has to cope with a set that is only
 * partly open. A user set starts as a copy of the system set's file, which is opened as a system
 * set and then given its new type. Sweeping works by topic ids and through the driver, so it needs
 * the slot and the columns to be in place.
 */
#include "topic/sets/stored_set.h"

#include <string>

#include "core/base/scope_guard.h"
#include "core/runtime/heap.h"
#include "storage/channels/channel_utilities.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/database/maintenance.h"
#include "storage/files/file_system.h"
#include "topic/model/attributes.h"
#include "topic/model/errors.h"
#include "topic/model/tree.h"
#include "topic/outline/writer.h"
#include "topic/sets/common_driver.h"
#include "topic/sets/set_files.h"
#include "topic/sets/stored_driver.h"

namespace zum {
namespace {

StatusCode OpenTable(GlobalState* gsv, StoredSet* set, const char* path) {
  if (set->flags.has(TopicSetFlag::kCreate)) {
    const char* descriptor = TopSetExtension(TopKindOf(set->flags));
    // With kCreate a file that already stands at the path is replaced.
    return QDB_create(gsv, &set->table, path, QdbExisting::kReplace, {}, descriptor);
  }
  QdbOpenFlags mode;
  mode.set(QdbOpenFlag::kUpdate, set->flags.has(TopicSetFlag::kUpdate));
  return QDB_open(gsv, &set->table, path, mode);
}

StatusCode FindColumns(GlobalState* gsv, StoredSet* set) {
  ZUM_TRY(TopAttrLoadNames(gsv));
  // Attribute 0 has no column of its own, so the search starts at 1. Each other attribute must
  // have one, or the set does not open.
  set->columns[0] = kNoField;
  for (std::size_t number = 1; number < kTopicAttrCount; ++number) {
    set->columns[number] = QDBN_field_id(gsv, set->table, TopAttrName(gsv, static_cast<TopicAttr>(number)));
    if (set->columns[number] < 0) return kFailed;
  }
  return kOk;
}

// Gives an empty table its row 0, which heads the free lists. Rows that exist are left as they
// are, so opening an old set writes nothing here.
StatusCode MakeHeaderRows(GlobalState* gsv, StoredSet* set) {
  for (const TopicAttr attribute : {TopicAttr::kOp, TopicAttr::kParent}) {
    if (QDBF_count(gsv, set->table, set->column(attribute)) > 0) continue;
    ZUM_TRY(set->driver.SetInt(gsv, set, 0, attribute, 0));
  }
  return kOk;
}

StatusCode WriteType(GlobalState* gsv, const StoredSet* set) {
  return QDBN_set_int(gsv, set->table, kSetTypeField, 0, ToNumber(TopKindOf(set->flags)));
}

StatusCode CheckType(GlobalState* gsv, const StoredSet* set, const char* path) {
  std::uint32_t type = 0;
  ZUM_TRY(TdbReadInfoInt(gsv, set->table, kSetTypeField, &type));
  // A type of 0 means that none has been stored yet, as in a file just created, so the type is
  // taken from the flags instead of being checked.
  if (type == 0) return WriteType(gsv, set);
  const TopicSetRole kind = TopKindOf(set->flags);
  if (type == static_cast<std::uint32_t>(kind)) return kOk;
  return ReportError(gsv, kind == TopicSetRole::kSystem ? msg::kNotSystemTopicSet : msg::kNotUserTopicSet, path);
}

// The order matters: the columns must be known before the driver can write the header rows, and
// the type is checked before the stamps are taken over. The sweep removes nodes, so it runs last
// and only in a set open for update.
StatusCode OpenFile(GlobalState* gsv, StoredSet* set, const char* path) {
  ZUM_TRY(OpenTable(gsv, set, path));
  ZUM_TRY(FindColumns(gsv, set));
  ZUM_TRY(MakeHeaderRows(gsv, set));
  ZUM_TRY(CheckType(gsv, set, path));
  ZUM_TRY(TdbReadInfoInt(gsv, set->table, kMajorStampField, &set->stamps.major));
  ZUM_TRY(TdbReadInfoInt(gsv, set->table, kMinorStampField, &set->stamps.minor));
  ZUM_TRY(TdbReadInfoInt(gsv, set->table, kMaxIidField, &set->max_iid));
  return set->flags.has(TopicSetFlag::kUpdate) ? TdbSweep(gsv, set) : kOk;
}

StatusCode OpenSet(GlobalState* gsv, TopicSet** out, const char* path, TopicSetFlags flags) {
  ZUM_TRY(TopStateInit(gsv));
  auto* set = HeapNew<StoredSet>(gsv, gsv->root_heap);
  if (set == nullptr) return TopError(gsv, kNoTopic, msg::kTopicOutOfMemory, false);
  set->driver = kStoredSetDriver;
  set->flags = flags;
  // Set up before the slot is taken, so that a failure from here on also frees the object.
  ScopeGuard close([&] { TdbClose(gsv, set); });

  // The slot must come before the file, because the sweep at the end of OpenFile calls TopGetInt,
  // which is given an id and no set.
  ZUM_TRY(TopSlotAdd(gsv, set));
  if (!flags.has(TopicSetFlag::kSystem | TopicSetFlag::kUser)) {
    MSG_internal(gsv, kInternalError, "a topic set must be a system or a user set");
  }
  if (path != nullptr) ZUM_TRY(OpenFile(gsv, set, path));
  close.dismiss();
  *out = set;
  return kOk;
}

// A node with a parent is kept without a look at its name, since `unnamed` then stays false.
StatusCode SweepNode(GlobalState* gsv, TopicSet* set, TopicId id) {
  TopicId parent_link = kNoTopic;
  bool unnamed = false;
  ZUM_TRY(TopGetInt(gsv, id, TopicAttr::kFirstParent, &parent_link));
  if (parent_link == kNoTopic) ZUM_TRY(TdrvNameIsEmpty(gsv, set, id, &unnamed));
  return unnamed ? TdrvRemoveTopic(gsv, set, id, true) : kOk;
}

}  // namespace

StatusCode TdbOpen(GlobalState* gsv, TopicSet** out, const char* path, TopicSetFlags flags, bool report) {
  *out = nullptr;
  if (OpenSet(gsv, out, path, flags) == kOk) return kOk;
  return report ? ReportFailure(gsv, msg::kTopicSetNotOpened, path != nullptr ? path : "") : kFailed;
}

StatusCode TdbSave(GlobalState* gsv, TopicSet* set, bool with_backup) {
  QdbHandle* table = TdbTable(gsv, set);
  if (table == nullptr) return TopError(gsv, set->topic_base, msg::kTopicSetHasNoFile, false);
  // A failed refresh returns at once, so no outline is written for changes that did not reach the
  // file.
  ZUM_TRY(QDB_refresh(gsv, table));
  return with_backup ? TopDumpSet(gsv, set) : kOk;
}

StatusCode TdbClose(GlobalState* gsv, TopicSet* set) {
  if (set == nullptr) return kOk;
  // The topic state may still refer to this set. Those references are cleared before the object is
  // freed, so none is left dangling.
  if (TopicState* state = CurrentTopicState(gsv)) {
    for (TopicSet** reference : {&state->system_set, &state->user_set, &state->default_set}) {
      if (*reference == set) *reference = nullptr;
    }
  }
  // Slot 0 means that the set never got one, as when OpenSet failed early.
  if (set->slot != 0) TopSlotRemove(gsv, set);

  StatusCode status = kOk;
  if (QdbHandle* table = TdbTable(gsv, set)) {
    // The path is copied while the table is open, because the message below needs it after
    // QDB_close.
    PathBuffer path;
    (void)path.assign(QDB_path(gsv, table));
    if (QDB_close(gsv, table) != kOk) status = ReportError(gsv, msg::kTopicSetNotClosed, path);
  }
  // The cast gives HeapDelete the type that HeapNew made. This runs even when closing the table
  // failed.
  HeapDelete(gsv, gsv->root_heap, static_cast<StoredSet*>(set));
  return status;
}

StatusCode TdbCreateUser(GlobalState* gsv, TopicSet** out, TopicSet* system_set, const char* user_path) {
  using enum TopicSetFlag;
  *out = nullptr;
  QdbHandle* system_table = TdbTable(gsv, system_set);
  if (system_table == nullptr) return ReportFailure(gsv, msg::kTopicSetNotOpened, user_path);
  // The copy is made from the file, so changes still held in memory must be written first.
  if (system_set->writable()) ZUM_TRY(TdbSave(gsv, system_set, false));
  ZUM_TRY(QCT_copy_file(gsv, user_path, QDB_path(gsv, system_table)));

  TopicSet* set = nullptr;
  // From here the copied file exists, so each failure has to close the set, if there is one, and
  // remove the file. `set` is still null when TdbOpen fails, which TdbClose accepts.
  ScopeGuard undo([&] {
    TdbClose(gsv, set);
    (void)IO_unlink(gsv, user_path);
  });
  // The copy is still a system set until its type is written.
  ZUM_TRY(TdbOpen(gsv, &set, user_path, kSystem | kTracked | kUpdate, true));
  // WriteType takes the type from the flags, so they have to change first.
  set->flags = set->flags.without(kSystem) | kUser;
  ZUM_TRY(WriteType(gsv, static_cast<StoredSet*>(set)));
  ZUM_TRY(TopSetInfo(gsv, set, TopicSetInfo::kMaxIid, 0));
  undo.dismiss();
  *out = set;
  return kOk;
}

// Testing the kind first is what makes the cast valid, as other kinds of set are not StoredSet
// objects.
QdbHandle* TdbTable(GlobalState* /*gsv*/, const TopicSet* set) {
  return set != nullptr && set->kind == TopicSetKind::kStored ? static_cast<const StoredSet*>(set)->table : nullptr;
}

StatusCode TdbSweep(GlobalState* gsv, TopicSet* set) {
  QdbHandle* table = TdbTable(gsv, set);
  if (table == nullptr) return kOk;
  // The removals are held back until the walk is over, then committed together or abandoned
  // together.
  ZUM_TRY(QDB_retain(gsv, table));
  const StatusCode swept =
      TopForEach(gsv, set, TopicSetInfo::kNodeRows, [&](TopicId id) { return SweepNode(gsv, set, id); });
  const StatusCode kept = QDB_unretain(gsv, table, swept == kOk ? QdbRetained::kCommit : QdbRetained::kAbandon);
  // The error of the walk takes precedence over that of ending the retained work.
  return swept != kOk ? swept : kept;
}

StatusCode TdbReadInfoInt(GlobalState* gsv, QdbHandle* table, const char* field, std::uint32_t* value) {
  *value = 0;
  const std::int32_t records = QDBN_count(gsv, table, field);
  // A negative count is a failure, whereas no records at all is a success that leaves the value 0.
  if (records < 0) return kFailed;
  return records > 0 ? QDBN_get_int(gsv, table, field, 0, value) : kOk;
}

StatusCode TopDumpSet(GlobalState* gsv, TopicSet* set) {
  set = TopDefaultSet(gsv, set);
  if (set == nullptr) return kFailed;
  std::string path;
  ZUM_TRY(TopGetInfo(gsv, set, TopicSetInfo::kBackupPath, &path));
  // A set without a file has an empty backup path, so it fails here.
  if (path.empty()) return kFailed;

  OutlineOptions options = OutlineOption::kStamps;
  options.set(OutlineOption::kChangesOnly, set->flags.has(TopicSetFlag::kUser));
  return TopPrint(gsv, set, kNoTopic, path.c_str(), options);
}

}  // namespace zum
