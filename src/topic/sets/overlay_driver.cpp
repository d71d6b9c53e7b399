// The operations of an overlay.
#include <algorithm>
#include <cstring>

#include "core/containers/paged_array.h"
#include "core/runtime/heap_ptr.h"
#include "topic/model/attributes.h"
#include "topic/sets/overlay_records.h"

namespace zum {
namespace {

using enum TopicAttr;

// The cast is not checked, so the set must be one that runs on `kOverlayDriver`.
Overlay* AsOverlay(TopicSet* set) { return static_cast<Overlay*>(set); }

StatusCode NotKept(GlobalState* gsv, TopicId id, TopicAttr attribute) {
  return TopError(gsv, id, msg::kTopicAttributeNotKept, false, TopAttrName(gsv, attribute));
}

// Null for an attribute that is no string.
const char** HeldString(NodeRecord* record, TopicAttr attribute) {
  // An attribute's place in `kTopicStringAttrs` is also its slot in `strings`: the third one
  // listed gives `strings[2]`.
  const auto* found = std::find(kTopicStringAttrs.begin(), kTopicStringAttrs.end(), attribute);
  return found != kTopicStringAttrs.end() ? record->strings.data() + (found - kTopicStringAttrs.begin()) : nullptr;
}

bool IsString(TopicAttr attribute) {
  return std::find(kTopicStringAttrs.begin(), kTopicStringAttrs.end(), attribute) != kTopicStringAttrs.end();
}

// What the overlay holds of a string attribute, which must be one: null while the base's value counts.
const char* HeldText(const Overlay* set, TopicId id, TopicAttr attribute) {
  NodeRecord* record = OverlayFind(set->nodes, id);
  return record != nullptr ? *HeldString(record, attribute) : nullptr;
}

void FreeHeldString(GlobalState* gsv, Overlay* set, const char* text) {
  // `kHeldEmpty` is a shared constant and no block of the heap, so the test for an empty text
  // keeps it from being freed.
  if (text == nullptr || *text == '\0') return;
  TopForgetString(set, text);
  HEAP_free_huge(gsv, set->heap, text);
}

// A row that the overlay has not loaded counts as protected too, so a blank record from
// `OverlayPeek` gives the right answer. Rows in state `kMade` can be changed freely even when the
// base is protected.
template <typename Record>
bool IsProtected(const Overlay* set, const Record& record) {
  return set->flags.has(TopicSetFlag::kProtected) &&
         (record.state == RecordState::kInBase || record.state == RecordState::kProtected);
}

// Whether the overlay has loaded or made the node, with no protection holding it, and holds the string as empty.
bool IsHeldEmpty(const Overlay* set, TopicId id, TopicAttr attribute) {
  NodeRecord* record = OverlayFind(set->nodes, id);
  if (record == nullptr || (record->state != RecordState::kLoaded && record->state != RecordState::kMade)) return false;
  const char* held = *HeldString(record, attribute);
  return held != nullptr && *held == '\0';
}

// The record of a row whose `attribute` is about to change, with the base's values if the overlay has none yet.
template <typename Record>
StatusCode LoadForWrite(GlobalState* gsv, Overlay* set, const OverlayRows<Record>& rows, TopicId id,
                        TopicAttr attribute, Record* record) {
  *record = OverlayPeek(rows, id);
  // `kOpenAttribute` passes because the header in row 0 must be able to change its chain of free
  // rows, and a node of the base its first parent, even over a protected base.
  if (IsProtected(set, *record) && attribute != Record::kOpenAttribute) return TopReadOnlyError(gsv, id);
  // A record in another state already has its numbers. Loading it again would overwrite the
  // changes made here.
  if (record->state != RecordState::kInBase) return kOk;

  // The state is kept with the record, so a row loaded for its open attribute still refuses later
  // changes to the others.
  record->state = set->flags.has(TopicSetFlag::kProtected) ? RecordState::kProtected : RecordState::kLoaded;
  for (std::size_t index = 0; index < record->numbers.size(); ++index) {
    const TopicAttr each = Record::attribute_at(index);
    std::uint32_t value = 0;
    // Only rows below `base_count` exist in the base. A row added by the overlay is stored as
    // `kMade` and has returned before this.
    if (TopicRow(id) >= rows.base_count || set->base->driver.GetInt(gsv, set->base, id, each, &value) != kOk) {
      return TopError(gsv, id, msg::kOverlayLoadFailed, true);
    }
    (*record)[each] = TdrvValueIn(each, value);
  }
  // The loaded record is stored before the caller changes its own copy. If the caller fails later,
  // the row stays loaded with the base's values.
  return OverlayStore(gsv, rows, id, *record);
}

// True only if the overlay's number counts. On false the number may be a meaningless 0 from a
// record that was not loaded, and the caller has to ask elsewhere.
template <typename Record>
bool PeekInt(const OverlayRows<Record>& rows, TopicId id, TopicAttr attribute, std::uint32_t* value) {
  if (!Record::keeps(attribute)) return false;
  const Record* record = OverlayFind(rows, id);
  if (record == nullptr) {
    *value = 0;
    return false;
  }
  *value = (*record)[attribute];
  return record->state != RecordState::kInBase;
}

StatusCode EdtGetInt(GlobalState* gsv, TopicSet* self, TopicId id, TopicAttr attribute, std::uint32_t* value) {
  Overlay* set = AsOverlay(self);
  *value = 0;
  if (attribute == kWeight2) return kOk;
  // For the two index columns `id` is a position in the index and not a node. Once an index has
  // left the base, its own order has to answer; an unusable one reports an error in the lookup
  // instead of giving the base's outdated order.
  for (const OverlayIndex* index : {&set->names, &set->texts}) {
    if (attribute != index->column || index->state == IndexState::kInBase) continue;
    return OverlayIndexLookup(gsv, set, *index, TopicLookup::kIdAtPosition, id, value);
  }

  std::uint32_t stored = 0;
  // Each call declines an attribute that its kind of record does not keep, so a node attribute is
  // never looked for among the links, nor the reverse. What neither holds comes from the base.
  if (!PeekInt(set->nodes, id, attribute, &stored) && !PeekInt(set->links, id, attribute, &stored)) {
    ZUM_TRY(set->base->driver.GetInt(gsv, set->base, id, attribute, &stored));
  }
  *value = TdrvValueOut(set, attribute, stored);
  return kOk;
}

// Changing the record where it lies saves a copy and a store. Any other record goes through
// `LoadForWrite`, which refuses a protected one or fetches the base's numbers first.
template <typename Record>
StatusCode WriteInt(GlobalState* gsv, Overlay* set, const OverlayRows<Record>& rows, TopicId id, TopicAttr attribute,
                    std::uint32_t value) {
  // A record the overlay has loaded or made, and that no protection holds, changes where it lies.
  if (Record* held = OverlayFind(rows, id);
      held != nullptr && (held->state == RecordState::kLoaded || held->state == RecordState::kMade)) {
    // An attribute that the record has no place for is accepted and its value dropped. Through
    // `EdtSetInt` this can only be one of links, as the others end in `NotKept`.
    if (Record::keeps(attribute)) (*held)[attribute] = TdrvValueIn(attribute, value);
    return kOk;
  }
  Record record;
  ZUM_TRY(LoadForWrite(gsv, set, rows, id, attribute, &record));
  if (Record::keeps(attribute)) record[attribute] = TdrvValueIn(attribute, value);
  return OverlayStore(gsv, rows, id, record);
}

StatusCode EdtSetInt(GlobalState* gsv, TopicSet* self, TopicId id, TopicAttr attribute, std::uint32_t value) {
  Overlay* set = AsOverlay(self);
  if (NodeRecord::keeps(attribute)) return WriteInt(gsv, set, set->nodes, id, attribute, value);
  if (TopAttrTraits(attribute).has(AttrTrait::kOfLinks)) return WriteInt(gsv, set, set->links, id, attribute, value);
  return NotKept(gsv, id, attribute);
}

StatusCode EdtGetData(GlobalState* gsv, TopicSet* self, TopicId id, TopicAttr attribute, const char** text,
                      std::size_t* length) {
  Overlay* set = AsOverlay(self);
  *text = nullptr;
  *length = 0;
  if (!IsString(attribute)) return NotKept(gsv, id, attribute);
  const char* held = HeldText(set, id, attribute);
  // Null means that the overlay has no say yet. A string held as empty is not null, so it hides
  // the base's text and gives a null text of length 0.
  if (held == nullptr) return set->base->driver.GetData(gsv, set->base, id, attribute, text, length);
  if (*held != '\0') {
    *text = held;
    *length = std::strlen(held) + 1;
  }
  return kOk;
}

// A held text belongs to the overlay and is recognized by its address, so giving it back does
// nothing; any other text goes to the base that lent it. Give a text back before setting the
// attribute again, because the address is compared with what is held at that moment.
StatusCode EdtFreeData(GlobalState* gsv, TopicSet* self, TopicId id, TopicAttr attribute, const char* text) {
  Overlay* set = AsOverlay(self);
  if (text == nullptr || (IsString(attribute) && HeldText(set, id, attribute) == text)) return kOk;
  return set->base->driver.FreeData(gsv, set->base, id, attribute, text);
}

StatusCode EdtSetData(GlobalState* gsv, TopicSet* self, TopicId id, TopicAttr attribute, const char* text,
                      std::size_t length) {
  Overlay* set = AsOverlay(self);
  if (!IsString(attribute)) return NotKept(gsv, id, attribute);
  const std::string_view value = TdrvText(text, length);
  // Emptying what the overlay holds as empty leaves the record, the indexes and the held strings as they are.
  if (value.empty() && IsHeldEmpty(set, id, attribute)) return kOk;
  NodeRecord record;
  const char** held = HeldString(&record, attribute);
  // This comes before the copy and the index, so that a protected node is refused while nothing
  // has changed. In a record loaded just now all strings are null, and setting one leaves the
  // others to the base.
  ZUM_TRY(LoadForWrite(gsv, set, set->nodes, id, attribute, &record));

  HeapPtr<char> copy;
  if (!value.empty()) {
    copy = MakeHeapArray<char>(gsv, set->heap, value.size() + 1);
    if (!copy) return TopError(gsv, id, msg::kTopicOutOfMemory, false);
    value.copy(copy.get(), value.size());
  }
  if (!set->index_mode && (attribute == kName || attribute == kText)) {
    // The index must move the entry while the old text can still be read, since it compares
    // entries by reading them through the driver. If it fails, the record keeps its old string and
    // `copy` frees the new one.
    ZUM_TRY(edtIndexUpdate(gsv, set, attribute == kName ? &set->names : &set->texts, id, copy ? copy.get() : ""));
  }
  // From here the record owns the new block. The old one is freed only now, when the index no
  // longer has to read it.
  FreeHeldString(gsv, set, std::exchange(*held, copy ? copy.release() : kHeldEmpty));
  return OverlayStore(gsv, set->nodes, id, record);
}

// Takes the row that was freed last, or else a new one. `kEnd` when there is none left.
template <typename Record>
StatusCode TakeRow(GlobalState* gsv, Overlay* set, OverlayRows<Record>* rows, std::uint32_t limit, TopicId id_base,
                   TopicId* id) {
  *id = kNoTopic;
  // Row 0 is a header whose open attribute holds the first free row, or 0 for none. With head 0
  // and a count of 12, row 12 is taken and the count becomes 13. With head 7, row 7 is taken and
  // the row chained behind it becomes the head.
  Record header;
  ZUM_TRY(LoadForWrite(gsv, set, *rows, id_base, Record::kOpenAttribute, &header));
  std::uint32_t& head = header[Record::kOpenAttribute];
  const TopicId taken = id_base | (head != 0 ? head : rows->count);
  if (TopicRow(taken) >= limit) return kEnd;

  if (head != 0) {
    ZUM_TRY(TdrvCheckRowFree(gsv, set, taken, rows->count));
    // `head` refers into `header`, so this puts the next free row straight into it. It must happen
    // before the blank record overwrites the chain in the taken row. A row freed in the base is
    // read from there.
    ZUM_TRY(EdtGetInt(gsv, set, taken, Record::kOpenAttribute, &head));
  }
  // The number read may carry the bits of a set's ids, while the chain holds bare rows.
  head = TopicRow(head);
  ZUM_TRY(OverlayStore(gsv, *rows, taken, Record::blank()));
  // `OverlayFind` ignores rows from `count` on, so a new row can be found only after this.
  rows->count = std::max(rows->count, TopicRow(taken) + 1);
  *id = taken;
  return OverlayStore(gsv, *rows, id_base, header);
}

// Puts the row at the front of the free chain. With head 3, freeing row 7 stores 3 in row 7 and 7
// in the header, so `TakeRow` gives out row 7 next and then row 3. The row is stored first, so the
// header never leads to one that is not yet free.
template <typename Record>
StatusCode FreeRow(GlobalState* gsv, Overlay* set, const OverlayRows<Record>& rows, TopicId id, Record freed) {
  if (IsProtected(set, OverlayPeek(rows, id))) return TopReadOnlyError(gsv, id);
  Record header;
  ZUM_TRY(LoadForWrite(gsv, set, rows, 0, Record::kOpenAttribute, &header));
  freed[Record::kOpenAttribute] = std::exchange(header[Record::kOpenAttribute], TopicRow(id));
  ZUM_TRY(OverlayStore(gsv, rows, id, freed));
  return OverlayStore(gsv, rows, 0, header);
}

// Reports twice, but the caller gets the status of `message`.
StatusCode RowsUsedUp(GlobalState* gsv, TopicId id_base, Message<> message) {
  ReportError(gsv, message);
  TopError(gsv, id_base, msg::kTopicOutOfMemory, false);
  return message;
}

StatusCode EdtNewTopic(GlobalState* gsv, TopicSet* self, TopicId* id) {
  Overlay* set = AsOverlay(self);
  const StatusCode status = TakeRow(gsv, set, &set->nodes, kMaxNodeRows, set->topic_base, id);
  return status == kEnd ? RowsUsedUp(gsv, set->topic_base, msg::kTooManyTopics) : status;
}

StatusCode EdtNewLink(GlobalState* gsv, TopicSet* self, TopicId* link) {
  Overlay* set = AsOverlay(self);
  const StatusCode status = TakeRow(gsv, set, &set->links, kMaxLinkRows, set->link_base, link);
  return status == kEnd ? RowsUsedUp(gsv, set->link_base, msg::kTooManyTopicLinks) : status;
}

StatusCode EdtDeleteTopic(GlobalState* gsv, TopicSet* self, TopicId id) {
  Overlay* set = AsOverlay(self);
  // Row 0 is the header of the free chain and is never freed.
  if (TopicRow(id) == 0) return kOk;
  for (const TopicAttr attribute : kTopicStringAttrs) {
    // Emptying the strings one by one takes the node out of the indexes and frees its blocks. The
    // blank record stored afterwards would lose track of both. A protected node already fails at
    // the first string.
    ZUM_TRY(EdtSetData(gsv, set, id, attribute, nullptr, 0));
  }
  NodeRecord freed = NodeRecord::blank();
  freed[kFlags] = ToNumber(NodeFlag::kFree);
  return FreeRow(gsv, set, set->nodes, id, freed);
}

StatusCode EdtDeleteLink(GlobalState* gsv, TopicSet* self, TopicId link) {
  Overlay* set = AsOverlay(self);
  return TopicRow(link) == 0 ? kOk : FreeRow(gsv, set, set->links, link, LinkRecord::blank());
}

StatusCode EdtLookup(GlobalState* gsv, TopicSet* self, TopicLookup mode, TopicKey key, std::uint32_t* result) {
  Overlay* set = AsOverlay(self);
  // Any state but `kInBase` goes to the overlay's own index, so an unusable one gives an error and
  // not an answer from the base.
  if (set->names.state != IndexState::kInBase) return OverlayIndexLookup(gsv, set, set->names, mode, key, result);
  ZUM_TRY(set->base->driver.Lookup(gsv, set->base, mode, key, result));
  return TdrvLookupResult(set, mode, static_cast<std::int32_t>(*result), result);
}

StatusCode EdtLookupText(GlobalState* gsv, TopicSet* self, const char* text, std::uint32_t* position) {
  Overlay* set = AsOverlay(self);
  if (set->texts.state == IndexState::kInBase) return set->base->driver.LookupText(gsv, set->base, text, position);
  return OverlayIndexLookup(gsv, set, set->texts, TopicLookup::kPositionOfName, text, position);
}

OverlayIndex* IndexOfItem(Overlay* set, TopicSetInfo item) {
  return item == TopicSetInfo::kNameCount ? &set->names : &set->texts;
}

StatusCode EdtGetInfo(GlobalState* gsv, TopicSet* self, TopicSetInfo item, TopicInfoValue* value) {
  Overlay* set = AsOverlay(self);
  switch (item) {
    case TopicSetInfo::kMaxIid:
      // The value is read as well as written: a number other than 0 becomes the new maximum. To
      // ask only, the caller passes 0.
      if (value->number != 0) set->max_iid = TdrvValueIn(kIid, value->number);
      value->number = set->max_iid;
      return kOk;
    case TopicSetInfo::kNodeRows:
      // This counts row 0 and the freed rows too, as it is the highest row in use so far plus one.
      value->number = set->nodes.count;
      return kOk;
    case TopicSetInfo::kLinkRows:
      value->number = set->links.count;
      return kOk;
    case TopicSetInfo::kIndexMode:
      value->number = set->index_mode ? 1 : 0;
      return kOk;
    case TopicSetInfo::kNameCount:
    case TopicSetInfo::kTextCount:
      if (IndexOfItem(set, item)->state != IndexState::kBuilt) break;
      value->number = static_cast<std::uint32_t>(MARR_count(IndexOfItem(set, item)->rows));
      return kOk;
    default:
      break;
  }
  return set->base->driver.GetInfo(gsv, set->base, item, value);
}

StatusCode EdtSetInfo(GlobalState* gsv, TopicSet* self, TopicSetInfo item, std::uint32_t value) {
  Overlay* set = AsOverlay(self);
  switch (item) {
    case TopicSetInfo::kMaxIid:
      set->max_iid = TdrvValueIn(kIid, value);
      break;
    case TopicSetInfo::kNameCount:
    case TopicSetInfo::kTextCount:
      // The base's entries must be copied before the size changes, since a later build would set
      // the size back to the base's count.
      ZUM_TRY(OverlayIndexBuild(gsv, set, IndexOfItem(set, item)));
      return MARR_resize(gsv, IndexOfItem(set, item)->rows, static_cast<std::int32_t>(value));
    case TopicSetInfo::kIndexMode:
      // While this is on, `EdtSetData` leaves both indexes alone, and keeping them in step with
      // the texts is up to the caller.
      set->index_mode = value != 0;
      return kOk;
    default:
      break;
  }
  return set->base->driver.SetInfo(gsv, set->base, item, value);
}

StatusCode EdtIsProtected(GlobalState* /*gsv*/, TopicSet* self, TopicId id, TopicAttr attribute, bool* answer) {
  const Overlay* set = AsOverlay(self);
  // Only a question about `kNameIndex` is answered. For another attribute `answer` stays as it
  // was.
  if (attribute != kNameIndex) return kFailed;
  *answer =
      IsTopicLink(id) ? IsProtected(set, OverlayPeek(set->links, id)) : IsProtected(set, OverlayPeek(set->nodes, id));
  return kOk;
}

}  // namespace

const TopicDriver kOverlayDriver = {
    .GetData = EdtGetData,
    .FreeData = EdtFreeData,
    .SetData = EdtSetData,
    .GetInt = EdtGetInt,
    .SetInt = EdtSetInt,
    .NewTopic = EdtNewTopic,
    .DeleteTopic = EdtDeleteTopic,
    .CreateTopic = TdrvCreateTopic,
    .RemoveTopic = TdrvRemoveTopic,
    .NewLink = EdtNewLink,
    .DeleteLink = EdtDeleteLink,
    .InsertLink = TdrvInsertLink,
    .Unlink = TdrvUnlink,
    .Lookup = EdtLookup,
    .LookupText = EdtLookupText,
    .GetInfo = EdtGetInfo,
    .SetInfo = EdtSetInfo,
    .IsProtected = EdtIsProtected,
};

}  // namespace zum
