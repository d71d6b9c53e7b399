/*
 * Gives callers one set of functions for document lists of every kind, and passes the work to the
 * driver that each list carries. Where a driver addresses by index, the tag is taken off the
 * caller's entry before the driver sees it. The field functions all go through one helper and
 * differ in the access mode and in the arguments they fill in or read back. Questions about the
 * list itself or its result list are mostly answered from their stored state, the others by the
 * driver. Lists can rest on other lists, and the conversion to a document id follows that chain
 * downwards.
 */
#include "engine/doclist/access.h"

#include <algorithm>

#include "core/runtime/heap_vector.h"
#include "core/runtime/message.h"
#include "engine/doclist/result_list.h"
#include "engine/partition/partition.h"
#include "messages/document_lists.h"

namespace zum {
namespace {

/// Makes the entry what the list's driver takes.
StatusCode Untag(const Dlst* list, DlstEntry* entry) {
  // Without index addressing the entry is passed on with all its bits, since there the tag's bit
  // may be part of the value. `kNoEntry` has to be tested before the mask, which could make an
  // ordinary index of it.
  if (!list->driver->index_addressing) return kOk;
  if (*entry == kNoEntry) return kFailed;
  *entry &= ~kIndexTag;
  return kOk;
}

// `entry` is a copy, so the caller's value keeps its tag. If the entry is refused, the driver is
// not called and `args` stays as the caller set it up.
StatusCode Access(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field, AccessMode mode,
                  DlstAccessArgs* args) {
  ZUM_TRY(Untag(list, &entry));
  return list->driver->Access(gsv, list, entry, field, mode, args);
}

// The driver takes a signed 32-bit size, so a larger span is cut to INT32_MAX; a plain cast could
// turn it negative.
DlstAccessArgs Into(std::span<char> buffer) {
  return {.buffer = buffer.data(), .size = static_cast<std::int32_t>(std::min<std::size_t>(buffer.size(), INT32_MAX))};
}

// Relies on the order of the enumerators: one added between these two counts as a question about
// the result list, and fails for lists that have none.
bool IsOfResultList(DlstInfoType type) {
  return type >= DlstInfoType::kScoreField && type <= DlstInfoType::kFlushOnAdd;
}

}  // namespace

StatusCode DlstGetInfo(GlobalState* gsv, Dlst* list, DlstInfoType type, DlstInfoValue* out) {
  *out = {};
  const ResultList* results = list->results;
  // The cases below read `results` without a test of their own, and depend on this one.
  if (IsOfResultList(type) && results == nullptr) return kFailed;
  switch (type) {
    using enum DlstInfoType;
    case kKind:
      out->number = ToNumber(list->driver->kind);
      return kOk;
    case kBaseList:
      out->list = list->base;
      return kOk;
    case kResultList:
      out->results = list->results;
      return kOk;
    case kScoreField:
      // The text is not copied: it points into the result list, and holds only while that list
      // exists and its field name is unchanged.
      out->text = results->score_field.data();
      return kOk;
    case kRestrictionField:
      out->text = results->restriction_field.data();
      return kOk;
    case kCallback:
      out->callback = results->callback;
      return kOk;
    case kCallbackDatum:
      out->datum = results->callback_datum;
      return kOk;
    case kFlushOnAdd:
      out->number = results->flush_on_add;
      return kOk;
    case kName:
      out->text = DlstName(gsv, list);
      return kOk;
    case kUserDatum:
      out->datum = list->user_datum;
      return kOk;
    default:
      return list->driver->GetInfo(gsv, list, type, out);
  }
}

StatusCode DlstSetInfo(GlobalState* gsv, Dlst* list, DlstInfoType type, const DlstInfoValue& value) {
  ResultList* results = list->results;
  if (IsOfResultList(type) && results == nullptr) return kFailed;
  switch (type) {
    using enum DlstInfoType;
    case kResultList:
      list->results = value.results;
      break;
    case kCallback:
      results->callback = value.callback;
      break;
    case kCallbackDatum:
      results->callback_datum = value.datum;
      break;
    case kFlushOnAdd:
      results->flush_on_add = value.number != 0;
      break;
    case kUserDatum:
      list->user_datum = value.datum;
      break;
    // Types that `DlstGetInfo` answers itself but that have no case here, such as the kind, the
    // base list and the score field, go to the driver to accept or refuse.
    default:
      return list->driver->SetInfo(gsv, list, type, value);
  }
  return results != nullptr ? kOk : kFailed;
}

// For types that yield a number. A failure comes back as `kFailed` in the number's place, so a
// value equal to that cannot be told from a failure.
std::int32_t DlstInfo(GlobalState* gsv, Dlst* list, DlstInfoType type) {
  DlstInfoValue value;
  return DlstGetInfo(gsv, list, type, &value) == kOk ? value.number : kFailed;
}

DlstKindId DlstKindOf(GlobalState* /*gsv*/, const Dlst* list) { return list->driver->kind; }

std::uint32_t DlstPrimaryId(GlobalState* gsv, Dlst* list, DlstEntry entry) {
  // The entries of such a list are the primary ids themselves, so no field is read. For other
  // lists 0 stands for a failed read as well as for a document without an id.
  if (list->driver->kind == DlstKindId::kPrimaryKey) return entry;
  std::int32_t id = 0;
  return DlstFieldGet(gsv, list, entry, kDocIdField, &id) == kOk ? static_cast<std::uint32_t>(id) : 0;
}

DocId DlstToDocId(GlobalState* gsv, Dlst* list, DlstEntry entry) {
  // Index 0 and position 0 are entries like any other; only as an id does 0 mean none.
  bool is_entry = entry != 0 || list->driver->index_addressing || list->results != nullptr;
  if (Untag(list, &entry) != kOk) return 0;
  // Goes down one list at a time until the entry belongs to a `kSrvSesKey` list, whose entries are
  // the document ids. Entry 3 may become 8 in the base list and 41 in the one below; if that is
  // the session list, 41 is the result. A chain that ends earlier gives 0.
  while (list->driver->kind != DlstKindId::kSrvSesKey && is_entry) {
    if (list->base == nullptr) return 0;
    entry = list->driver->GetBase(gsv, list, entry);
    list = list->base;
    // The exception for 0 holds just for the entry passed in. Once a driver has translated it, 0
    // means there is no document, and the walk ends with 0.
    is_entry = entry != 0;
  }
  return entry;
}

StatusCode DlstResultToBase(GlobalState* gsv, Dlst* list, DlstEntry entry, Dlst** out_list, DlstEntry* out_entry) {
  *out_list = list;
  *out_entry = entry;
  // Entries of other lists come back unchanged with their own list, so callers need not ask for
  // the kind first. Only one step is taken, from a result list to the list of its documents.
  if (list->driver->kind != DlstKindId::kResultKey) return kOk;
  if (list->results == nullptr || list->results->DocAt(gsv, entry, out_entry) != kOk) return kFailed;
  *out_list = list->results->documents;
  return kOk;
}

// Takes a document id and not an entry, so there is no tag to remove.
StatusCode DlstFind(GlobalState* gsv, Dlst* list, DocId document, DlstEntry* out) {
  return list->driver->Find(gsv, list, document, out);
}

StatusCode DlstGetPart(GlobalState* gsv, Dlst* list, DlstEntry entry, DocumentRow* out) {
  *out = {};
  ZUM_TRY(Untag(list, &entry));
  ZUM_TRY(list->driver->GetPart(gsv, list, entry, out));
  // A driver may succeed without naming a partition. That counts as a failure here, which lets
  // callers such as `DlstGetTable` use the partition without a test.
  return out->partition != nullptr ? kOk : kFailed;
}

// Either output may be null if the caller does not want it. Neither is written on failure.
StatusCode DlstGetTable(GlobalState* gsv, Dlst* list, DlstEntry entry, QdbHandle** table, RecNo* row) {
  DocumentRow place;
  ZUM_TRY(DlstGetPart(gsv, list, entry, &place));
  if (table != nullptr) *table = place.partition->ddd;
  if (row != nullptr) *row = place.row;
  return kOk;
}

StatusCode DlstDelete(GlobalState* gsv, Dlst* list, std::span<const DlstEntry> entries, DlstDeletion deletion,
                      std::span<std::uint8_t> failed) {
  if (!list->driver->index_addressing) return list->driver->Delete(gsv, list, entries, deletion, failed);

  // The caller's entries are read-only, so the tags are removed in a copy of the same order and
  // length.
  HeapVector<DlstEntry> indexes(gsv, gsv->root_heap);
  if (indexes.append(entries) != kOk) return ReportError(gsv, msg::kListOutOfMemory);
  // One `kNoEntry` among the entries ends the call before the driver has deleted anything, and
  // `failed` is then not filled in.
  for (DlstEntry& index : indexes)
    ZUM_TRY(Untag(list, &index));
  return list->driver->Delete(gsv, list, indexes.span(), deletion, failed);
}

QdbType DlstFieldType(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field, bool report_missing) {
  // Tested here so that a missing entry gives `kTypeOfNoEntry`, while a failed access gives an
  // empty type. `Access` clears the tag once more, which changes nothing.
  if (Untag(list, &entry) != kOk) return kTypeOfNoEntry;
  DlstAccessArgs args = {.report_missing = report_missing};
  return Access(gsv, list, entry, field, AccessMode::kType, &args) == kOk ? args.type : QdbType();
}

std::int32_t DlstFieldSize(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field) {
  DlstAccessArgs args;
  return Access(gsv, list, entry, field, AccessMode::kSize, &args) == kOk ? args.number : kFailed;
}

StatusCode DlstFieldGet(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field, std::int32_t* out) {
  DlstAccessArgs args;
  const StatusCode status = Access(gsv, list, entry, field, AccessMode::kGetInteger, &args);
  *out = args.number;
  return status;
}

StatusCode DlstFieldSet(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field, std::int32_t value) {
  DlstAccessArgs args = {.number = value};
  return Access(gsv, list, entry, field, AccessMode::kSetInteger, &args);
}

StatusCode DlstFieldText(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field, std::span<char> out,
                         QdbTextOptions options) {
  // Leaves an empty string if the access fails before the driver writes; an empty span has no
  // first byte to set.
  if (!out.empty()) out.front() = '\0';
  DlstAccessArgs args = Into(out);
  args.text_options = options;
  return Access(gsv, list, entry, field, AccessMode::kGetText, &args);
}

StatusCode DlstFieldSetText(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field, const char* text) {
  DlstAccessArgs args = {.source = text};
  return Access(gsv, list, entry, field, AccessMode::kSetText, &args);
}

// Unlike `DlstFieldText`, this neither clears the buffer beforehand nor reports how many bytes
// were read; `DlstFieldSize` gives the length.
StatusCode DlstFieldRead(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field, std::span<char> out) {
  DlstAccessArgs args = Into(out);
  return Access(gsv, list, entry, field, AccessMode::kRead, &args);
}

StatusCode DlstFieldWrite(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field,
                          std::span<const char> bytes) {
  DlstAccessArgs args = {.source = bytes.data(), .size = static_cast<std::int32_t>(bytes.size())};
  return Access(gsv, list, entry, field, AccessMode::kWrite, &args);
}

StatusCode DlstFieldStream(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field, Dstr** out,
                           DstrFileMode mode) {
  DlstAccessArgs args = {.stream_mode = mode};
  const StatusCode status = Access(gsv, list, entry, field, AccessMode::kStream, &args);
  *out = args.stream;
  // Any other status of the driver is turned into `kFailed`.
  return status == kOk ? kOk : kFailed;
}

StatusCode DlstFieldFileName(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field, std::span<char> out) {
  DlstAccessArgs args = Into(out);
  return Access(gsv, list, entry, field, AccessMode::kFileName, &args);
}

StatusCode DlstFieldValue(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field, DlstTypedValue* out) {
  *out = {};
  // The driver writes the text straight into the result, which is why `out` is cleared before and
  // not after the access.
  DlstAccessArgs args = Into(out->text);
  const StatusCode status = Access(gsv, list, entry, field, AccessMode::kTypedValue, &args);
  out->type = args.type.bits();
  // For types that are not integers the number stays 0, and the text is what counts.
  if (QdbIsInteger(args.type.value_type)) out->number = static_cast<std::uint32_t>(args.number);
  return status;
}

StatusCode DlstEntMark(GlobalState* gsv, Dlst* list, DlstEntry entry, std::array<std::uint32_t, 3> marks) {
  ZUM_TRY(Untag(list, &entry));
  return list->driver->EntMark(gsv, list, entry, marks);
}

StatusCode DlstRngRdInt(GlobalState* gsv, Dlst* list, DlstEntry first, std::uint32_t count, const char* field,
                        std::span<std::uint8_t> out) {
  // Only the start of the range is an entry; the rest is given as a count, so one tag is all there
  // is to remove.
  ZUM_TRY(Untag(list, &first));
  return list->driver->RngRdInt(gsv, list, first, count, field, out);
}

StatusCode DlstRngWrInt(GlobalState* gsv, Dlst* list, DlstEntry first, std::uint32_t count, const char* field,
                        DlstRangeValues values) {
  ZUM_TRY(Untag(list, &first));
  return list->driver->RngWrInt(gsv, list, first, count, field, values);
}

}  // namespace zum
