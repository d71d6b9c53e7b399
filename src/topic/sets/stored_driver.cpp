/*
 * Serves the operations of a topic set from the records of a database table, and gathers them in
 * kStoredSetDriver, through which a set reaches them. A set without a file reads as empty, while
 * writing an attribute to it is a reported error. Deleting a node or a link clears its fields and
 * puts its row on a free list, from which TakeRow serves the next new one. Writes of names and
 * texts carry their index along unless index mode is on. The stamps and `max_iid` live both in the
 * file and in the StoredSet, and StoreInfo keeps the two in step.
 */
#include "topic/sets/stored_driver.h"

#include <string>

#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/database/record_search.h"
#include "storage/paths/path.h"
#include "topic/model/attributes.h"
#include "topic/model/errors.h"
#include "topic/sets/common_driver.h"
#include "topic/sets/set_files.h"

namespace zum {
namespace {

using enum TopicAttr;

constexpr std::int32_t kUnusedIndexEntry = -1;

// The cast is unchecked. It holds because OpenSet installs this driver on objects that it has made
// as StoredSet.
StoredSet* Stored(TopicSet* set) { return static_cast<StoredSet*>(set); }
// Drops the base that an id carries, so a bare row number does as well as a full id. TakeRow and
// FreeRow rely on this when they pass 0 for the head row.
RecNo RecordOf(TopicId id) { return static_cast<RecNo>(TopicRow(id)); }

// These name the node by its id, for its name lies in the file that has just failed.
StatusCode ReadFailed(GlobalState* gsv, TopicId id, TopicAttr attribute) {
  return TopError(gsv, id, msg::kTopicReadFailed, false, TopAttrName(gsv, attribute));
}
StatusCode WriteFailed(GlobalState* gsv, TopicId id, TopicAttr attribute) {
  return TopError(gsv, id, msg::kTopicWriteFailed, false, TopAttrName(gsv, attribute));
}
StatusCode NoFile(GlobalState* gsv, TopicId id) { return TopError(gsv, id, msg::kTopicSetHasNoFile, false); }

// The text handed out is the database's allocation and has to go back through TdbFreeData. The
// length counts the closing NUL, so "cat" gives 4, while an empty value gives a null text and
// length 0.
StatusCode TdbGetData(GlobalState* gsv, TopicSet* base, TopicId id, TopicAttr attribute, const char** text,
                      std::size_t* length) {
  const StoredSet* set = Stored(base);
  *text = nullptr;
  *length = 0;
  if (set->table == nullptr) return kOk;

  char* value = nullptr;
  if (QDBF_read_alloc_huge(gsv, set->table, set->column(attribute), RecordOf(id), &value, nullptr) != kOk) {
    return ReadFailed(gsv, id, attribute);
  }
  if (value != nullptr && *value == '\0') {
    // The caller is about to get a null text and could not release this buffer, so it is released
    // here.
    QDBF_free_value(gsv, value);
  } else if (value != nullptr) {
    *text = value;
    *length = std::string_view(value).size() + 1;
  }
  return kOk;
}

StatusCode TdbFreeData(GlobalState* gsv, TopicSet* /*set*/, TopicId /*id*/, TopicAttr /*attribute*/, const char* text) {
  if (text != nullptr) QDBF_free_value(gsv, text);
  return kOk;
}

// Empty values have no index entry, so the action follows from the value before and after: "" to
// "cat" inserts, "cat" to "" removes, "cat" to "dog" changes, and "" to "" does nothing.
// `was_empty` must describe the value before the write.
StatusCode UpdateIndex(GlobalState* gsv, StoredSet* set, TopicId id, TopicAttr attribute, bool was_empty,
                       const std::string& value) {
  if (was_empty && value.empty()) return kOk;
  const QdbOrderAction action = was_empty       ? QdbOrderAction::kInsert
                                : value.empty() ? QdbOrderAction::kRemove
                                                : QdbOrderAction::kChange;
  // Whatever is not kName goes to the text index, so the caller must pass no attribute but kName
  // or kText.
  const FieldId order = set->column(attribute == kName ? kNameIndex : kTextIndex);
  return QDB_idx_update(gsv, set->table, order, set->column(attribute), RecordOf(id), nullptr, QdbValue(value), action);
}

StatusCode TdbSetData(GlobalState* gsv, TopicSet* base, TopicId id, TopicAttr attribute, const char* text,
                      std::size_t length) {
  StoredSet* set = Stored(base);
  if (set->table == nullptr) return NoFile(gsv, id);
  const std::string value(TdrvText(text, length));
  // In index mode the indexes are left alone and do not follow the names and texts written
  // meanwhile.
  const bool indexed = !set->index_mode && (attribute == kName || attribute == kText);
  bool was_empty = true;
  // This has to be asked before the write below, which replaces the old value.
  if (indexed) ZUM_TRY(TdrvTextIsEmpty(gsv, set, id, attribute, &was_empty));

  // The NUL is stored with the text, so "cat" takes 4 bytes, but an empty value is written with
  // size 0.
  const auto size = static_cast<std::int32_t>(value.empty() ? 0 : value.size() + 1);
  if (QDBF_write_huge(gsv, set->table, set->column(attribute), RecordOf(id), value.c_str(), size) != kOk ||
      (indexed && UpdateIndex(gsv, set, id, attribute, was_empty, value) != kOk)) {
    return WriteFailed(gsv, id, attribute);
  }
  return kOk;
}

StatusCode TdbGetInt(GlobalState* gsv, TopicSet* base, TopicId id, TopicAttr attribute, std::uint32_t* value) {
  const StoredSet* set = Stored(base);
  *value = 0;
  if (set->table == nullptr) return kOk;

  std::uint32_t stored = 0;
  if (QDBF_get_int(gsv, set->table, set->column(attribute), RecordOf(id), &stored) != kOk) {
    return ReadFailed(gsv, id, attribute);
  }
  *value = TdrvValueOut(set, attribute, stored);
  return kOk;
}

StatusCode TdbSetInt(GlobalState* gsv, TopicSet* base, TopicId id, TopicAttr attribute, std::uint32_t value) {
  const StoredSet* set = Stored(base);
  if (set->table == nullptr) return NoFile(gsv, id);
  // The two stamps bypass TdrvValueIn and are narrowed to 16 signed bits, so 40000 is stored as
  // -25536.
  const std::int32_t stored = attribute == kStamp || attribute == kStamp2
                                  ? static_cast<std::int16_t>(value)
                                  : static_cast<std::int32_t>(TdrvValueIn(attribute, value));
  const StatusCode status = QDBF_set_int(gsv, set->table, set->column(attribute), RecordOf(id), stored);
  return status == kOk ? kOk : WriteFailed(gsv, id, attribute);
}

// A negative count is the database's sign of failure and must be caught before the cast, which
// would make a huge number of it. `out` is then left untouched.
StatusCode CountOrFailure(std::int32_t count, std::uint32_t* out) {
  if (count < 0) return kFailed;
  *out = static_cast<std::uint32_t>(count);
  return kOk;
}

StatusCode CountRows(GlobalState* gsv, const StoredSet* set, TopicAttr attribute, std::uint32_t* count) {
  return CountOrFailure(set->table != nullptr ? QDBF_count(gsv, set->table, set->column(attribute)) : 0, count);
}

// Counts the used entries rather than the records, since an index column can end in unused ones.
StatusCode CountEntries(GlobalState* gsv, const StoredSet* set, TopicAttr index, std::uint32_t* count) {
  return CountOrFailure(set->table != nullptr ? QDBF_used_count(gsv, set->table, set->column(index)) : 0, count);
}

// Takes the row that was freed last, or else a new one. `kEnd` when the table is full.
StatusCode TakeRow(GlobalState* gsv, TopicSet* set, TopicAttr free_list, std::uint32_t limit, std::uint32_t* row) {
  // Suppose there are 10 rows, the list starts at row 7, and row 7 leads to row 4. Row 7 is taken
  // and row 0 then points to 4. With an empty list the new row is 10, one past the last.
  std::uint32_t rows = 0;
  TopicId head = kNoTopic;
  ZUM_TRY(CountRows(gsv, Stored(set), free_list, &rows));
  // Row 0 can be read only once the column has records. Without any, the list counts as empty.
  if (rows > 0) ZUM_TRY(TdbGetInt(gsv, set, 0, free_list, &head));
  *row = head != kNoTopic ? TopicRow(head) : rows;
  if (*row >= limit) return kEnd;

  if (head != kNoTopic) {
    const TopicId id_base = free_list == kNextOfChild ? set->link_base : set->topic_base;
    // The check comes before the list is changed, so the list is still as it was when the check
    // fails.
    ZUM_TRY(TdrvCheckRowFree(gsv, set, id_base | *row, rows));
    TopicId next = kNoTopic;
    ZUM_TRY(TdbGetInt(gsv, set, head, free_list, &next));
    ZUM_TRY(TdbSetInt(gsv, set, 0, free_list, next));
  }
  // Takes the row off the list for good. For a new row this write also matters to the next call,
  // which counts the records of this same column to find the first row past the end.
  return TdbSetInt(gsv, set, *row, free_list, kNoTopic);
}

// Pushes the row onto the front of the list. The row is linked to the old head before row 0 points
// to it, so a failure between the two writes leaves the old list whole. With 4 at the head,
// freeing 7 gives 0 to 7 to 4.
StatusCode FreeRow(GlobalState* gsv, TopicSet* set, TopicAttr free_list, TopicId id) {
  TopicId head = kNoTopic;
  ZUM_TRY(TdbGetInt(gsv, set, 0, free_list, &head));
  ZUM_TRY(TdbSetInt(gsv, set, id, free_list, head));
  return TdbSetInt(gsv, set, 0, free_list, id);
}

StatusCode TdbNewTopic(GlobalState* gsv, TopicSet* set, TopicId* id) {
  *id = kNoTopic;
  std::uint32_t row = 0;
  const StatusCode status = TakeRow(gsv, set, kFirstParent, kMaxNodeRows, &row);
  if (status == kEnd) {
    ReportError(gsv, msg::kTooManyTopics);
    // TakeRow sets `row` before it returns kEnd, so the message can name the row that did not fit.
    // The status of this second report is dropped in favour of kTooManyTopics.
    WriteFailed(gsv, set->topic_base | row, kOp);
    return msg::kTooManyTopics;
  }
  ZUM_TRY(status);
  // A reused row still carries the kFree flag that TdbDeleteTopic set.
  ZUM_TRY(TdbSetInt(gsv, set, row, kFlags, 0));
  *id = set->topic_base | row;
  return kOk;
}

StatusCode TdbDeleteTopic(GlobalState* gsv, TopicSet* set, TopicId id) {
  // Row 0 heads the free list and must not be put on it.
  if (TopicRow(id) == 0) return kOk;
  ZUM_TRY(TdbSetInt(gsv, set, id, kFlags, ToNumber(NodeFlag::kFree)));
  // kFirstParent is not cleared here because FreeRow overwrites it with the link to the next free
  // row.
  for (const TopicAttr attribute : {kOp, kOpArg, kIid, kStamp, kStamp2, kFirstChild}) {
    ZUM_TRY(TdbSetInt(gsv, set, id, attribute, 0));
  }
  for (const TopicAttr attribute : kTopicStringAttrs) {
    // Going through TdbSetData, rather than clearing the column directly, lets an indexed string
    // also leave its index.
    ZUM_TRY(TdbSetData(gsv, set, id, attribute, nullptr, 0));
  }
  return FreeRow(gsv, set, kFirstParent, id);
}

StatusCode TdbNewLink(GlobalState* gsv, TopicSet* set, TopicId* link) {
  *link = kNoTopic;
  std::uint32_t row = 0;
  const StatusCode status = TakeRow(gsv, set, kNextOfChild, kMaxLinkRows, &row);
  if (status == kOk) *link = set->link_base | row;
  return status == kEnd ? ReportError(gsv, msg::kTooManyTopicLinks) : status;
}

// Row 0 is spared as in TdbDeleteTopic, and kNextOfChild is left to FreeRow, which threads the
// list of free links through it.
StatusCode TdbDeleteLink(GlobalState* gsv, TopicSet* set, TopicId link) {
  if (TopicRow(link) == 0) return kOk;
  for (const TopicAttr attribute : {kParent, kChild, kNextOfParent, kWeight, kWeight2}) {
    ZUM_TRY(TdbSetInt(gsv, set, link, attribute, 0));
  }
  return FreeRow(gsv, set, kNextOfChild, link);
}

StatusCode SearchIndex(GlobalState* gsv, const StoredSet* set, TopicAttr attribute, TopicLookup mode, TopicKey key,
                       std::uint32_t* result) {
  *result = 0;
  const bool by_text = TdrvLooksUpText(mode);
  // The key is tested before the table, so an empty key is an error even in a set without a file,
  // where other keys are simply not found.
  if (by_text && (key.name == nullptr || *key.name == '\0')) return ReportError(gsv, msg::kTopicKeyEmpty);
  if (set->table == nullptr) return kTopicNotFound;

  const FieldId order = set->column(attribute == kName ? kNameIndex : kTextIndex);
  const QdbValue argument = by_text ? QdbValue(key.name) : QdbValue(TopicRow(key.number));
  std::int32_t found = 0;
  // The mode is passed on by its number, so the values of TopicLookup must stay equal to those of
  // the QdbOrderQuery entries they stand for.
  ZUM_TRY(QDB_idx_lookup(gsv, set->table, order, set->column(attribute), nullptr, static_cast<QdbOrderQuery>(mode),
                         argument, &found));
  return TdrvLookupResult(set, mode, found, result);
}

StatusCode TdbLookup(GlobalState* gsv, TopicSet* set, TopicLookup mode, TopicKey key, std::uint32_t* result) {
  return SearchIndex(gsv, Stored(set), kName, mode, key, result);
}

StatusCode TdbLookupText(GlobalState* gsv, TopicSet* set, const char* text, std::uint32_t* position) {
  // The mode speaks of a name but serves for texts too, because SearchIndex chooses the index by
  // the attribute.
  return SearchIndex(gsv, Stored(set), kText, TopicLookup::kPositionOfName, text, position);
}

// Can only shorten an index. With 9 entries in use and a count of 7, rows 8 and 7 are marked
// unused, in that order, so the used entries stay together at the front. Without a table the count
// is 0 and the loop never touches it.
StatusCode CutIndex(GlobalState* gsv, const StoredSet* set, TopicAttr index, std::uint32_t count) {
  std::uint32_t used = 0;
  ZUM_TRY(CountEntries(gsv, set, index, &used));
  for (; used > count; --used) {
    ZUM_TRY(QDBF_set_int(gsv, set->table, set->column(index), RecordOf(used - 1), kUnusedIndexEntry));
  }
  return kOk;
}

// The file is written first, so the copy in memory changes only after the write has succeeded. A
// set without a file keeps just the copy.
StatusCode StoreInfo(GlobalState* gsv, const StoredSet* set, const char* field, std::uint32_t value,
                     std::uint32_t* copy) {
  if (set->table != nullptr) ZUM_TRY(QDBN_set_int(gsv, set->table, field, 0, static_cast<std::int32_t>(value)));
  *copy = value;
  return kOk;
}

StatusCode TdbSetInfo(GlobalState* gsv, TopicSet* base, TopicSetInfo item, std::uint32_t value) {
  StoredSet* set = Stored(base);
  switch (item) {
    case TopicSetInfo::kMajorStamp:
      return StoreInfo(gsv, set, kMajorStampField, value, &set->stamps.major);
    case TopicSetInfo::kMinorStamp:
      return StoreInfo(gsv, set, kMinorStampField, value, &set->stamps.minor);
    case TopicSetInfo::kMaxIid:
      return StoreInfo(gsv, set, kMaxIidField, TdrvValueIn(kIid, value), &set->max_iid);
    case TopicSetInfo::kNameCount:
      return CutIndex(gsv, set, kNameIndex, value);
    case TopicSetInfo::kTextCount:
      return CutIndex(gsv, set, kTextIndex, value);
    case TopicSetInfo::kIndexMode:
      set->index_mode = value != 0;
      return kOk;
    // The row counts and paths end up here, since they can be read but not set.
    default:
      return TdrvBadInfoItem(gsv, item);
  }
}

StatusCode TdbGetInfo(GlobalState* gsv, TopicSet* base, TopicSetInfo item, TopicInfoValue* value) {
  StoredSet* set = Stored(base);
  // The number is both input and output: anything but 0 on entry is written, and 0 asks for the
  // current value. A caller must therefore clear it before reading, and can store a 0 only through
  // TdbSetInfo.
  const auto read_or_write = [&](std::uint32_t current) {
    if (value->number != 0) return TdbSetInfo(gsv, set, item, value->number);
    value->number = current;
    return kOk;
  };
  switch (item) {
    case TopicSetInfo::kMajorStamp:
      return read_or_write(set->stamps.major);
    case TopicSetInfo::kMinorStamp:
      return read_or_write(set->stamps.minor);
    case TopicSetInfo::kMaxIid:
      return read_or_write(set->max_iid);
    case TopicSetInfo::kNodeRows:
      // The count includes row 0 and the rows on the free list, so it is a bound for walking the
      // rows and not the number of live nodes.
      return CountRows(gsv, set, kOp, &value->number);
    case TopicSetInfo::kLinkRows:
      return CountRows(gsv, set, kParent, &value->number);
    case TopicSetInfo::kNameCount:
      return CountEntries(gsv, set, kNameIndex, &value->number);
    case TopicSetInfo::kTextCount:
      return CountEntries(gsv, set, kTextIndex, &value->number);
    case TopicSetInfo::kPath:
      value->path = set->table != nullptr ? QDB_path(gsv, set->table) : "";
      return kOk;
    case TopicSetInfo::kBackupPath:
      value->path = set->table != nullptr ? TopBackupName(TopKindOf(set->flags), QDB_path(gsv, set->table)) : "";
      return kOk;
    case TopicSetInfo::kIndexMode:
      value->number = set->index_mode ? 1 : 0;
      return kOk;
  }
  return TdrvBadInfoItem(gsv, item);
}

}  // namespace

// The Tdrv entries are the common driver's code, and the Tdb entries are the functions above.
// IsProtected is null and has to be tested before it is called.
const TopicDriver kStoredSetDriver = {
    .GetData = TdbGetData,
    .FreeData = TdbFreeData,
    .SetData = TdbSetData,
    .GetInt = TdbGetInt,
    .SetInt = TdbSetInt,
    .NewTopic = TdbNewTopic,
    .DeleteTopic = TdbDeleteTopic,
    .CreateTopic = TdrvCreateTopic,
    .RemoveTopic = TdrvRemoveTopic,
    .NewLink = TdbNewLink,
    .DeleteLink = TdbDeleteLink,
    .InsertLink = TdrvInsertLink,
    .Unlink = TdrvUnlink,
    .Lookup = TdbLookup,
    .LookupText = TdbLookupText,
    .GetInfo = TdbGetInfo,
    .SetInfo = TdbSetInfo,
    .IsProtected = nullptr,
};

}  // namespace zum
