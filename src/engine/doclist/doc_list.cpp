/*
 * Keeps the table of list kinds, the chains of lists that hang from it, and the behaviour that a
 * driver gets for methods it leaves null. Installing fills in the drivers and links each kind's
 * slot to the slot of its base kind; a list attached later copies both pointers from its slot. A
 * defaulted deletion, row lookup or field access turns the entry into a key of the base list and
 * repeats the request there, so a request can pass down several kinds. Entries that lead nowhere
 * end in one reporting routine, which stays silent when the same entry fails twice in a row.
 */
#include "engine/doclist/doc_list.h"

#include <utility>

#include "core/base/characters.h"
#include "core/runtime/heap_vector.h"
#include "core/runtime/message.h"
#include "core/runtime/message_text.h"
#include "engine/doclist/access.h"
#include "messages/document_lists.h"
#include "messages/pseudo_fields.h"

namespace zum {

struct DlstKindTable {
  std::array<Dlst, kDlstKindCount> slots;  ///< Each is its kind's one list, and heads the chain of the others.
  // Slots and attached lists point into this array, so the table has to stay where it was
  // allocated.
  std::array<DlstDriver, kDlstKindCount> drivers;
  std::array<char*, 3> special_names;  ///< Fetched on first use.
  char* unreadable_text;
  // With `failed_entry`, the last failure reported; null when there is none to compare with.
  const Dlst* failed_list;
  DlstEntry failed_entry;
};

namespace {

constexpr char kMissingText[] = "???";

/// The entry's key in the base list, or 0.
DlstEntry BaseKey(GlobalState* gsv, Dlst* list, DlstEntry entry) {
  // The test for a base comes first, so that a list without one gives 0 and its driver's `GetBase`
  // is not called.
  return list->base != nullptr ? list->driver->GetBase(gsv, list, entry) : 0;
}

// Translates the entries to base keys, deletes those in one call and spreads the answers back over
// the entries. With entries 5, 6 and 7, where 6 has no key, `failed` starts as 0, 1, 0 and the
// base gets two keys. If it answers 0, 1 for them, `failed` ends as 0, 1, 1 and the status is
// `kSomeEntriesUnknown`.
StatusCode DeleteThroughBase(GlobalState* gsv, Dlst* list, std::span<const DlstEntry> entries, DlstDeletion deletion,
                             std::span<std::uint8_t> failed) {
  if (entries.empty()) return kOk;
  if (list->base == nullptr) return DlvXdefUnsupported(gsv, list, entries.front(), "Delete");

  HeapVector<DlstEntry> keys(gsv, gsv->root_heap);
  HeapVector<std::uint8_t> keys_failed(gsv, gsv->root_heap);
  if (keys.reserve(entries.size()) != kOk || keys_failed.reserve(failed.size()) != kOk) {
    return ReportError(gsv, msg::kListOutOfMemory);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const DlstEntry key = BaseKey(gsv, list, entries[i]);
    if (!failed.empty()) failed[i] = key == 0;
    if (key == 0) {
      // A null method leaves out the message about a missing method, as only this entry is at
      // fault. The others are still deleted.
      DlvXdefUnsupported(gsv, list, entries[i], nullptr);
    } else {
      ZUM_TRY(keys.push_back(key));
    }
  }
  // Stays empty when the caller gave no `failed`, so the base also sees that failures are to be
  // told by its status.
  if (!failed.empty()) ZUM_TRY(keys_failed.resize(keys.size()));
  const StatusCode status = list->base->driver->Delete(gsv, list->base, keys.span(), deletion, keys_failed.span());

  // Keys were collected in entry order, so the bytes still 0 match them one to one. This is done
  // before the status is looked at, which gives the caller its bytes even when the base fails.
  std::size_t next_key = 0;
  for (std::uint8_t& byte : failed) {
    if (byte == 0) byte = keys_failed[next_key++];
  }
  ZUM_TRY(status);
  return keys.size() == entries.size() ? kOk : kSomeEntriesUnknown;
}

// Only `Delete`, `GetPart` and `Access` go on to the base list; `close` does nothing and the
// others report. When the default `GetBase` has already reported an entry, the second report from
// `GetPart` or `Access` names the same list and entry and so adds no message.
constexpr DlstDriver kDefaults = {
    .close = [](GlobalState*, Dlst*) {},
    .GetInfo = [](GlobalState* gsv, Dlst* list, DlstInfoType,
                  DlstInfoValue*) { return DlvXdefUnsupported(gsv, list, 0, "GetInfo"); },
    .SetInfo = [](GlobalState* gsv, Dlst* list, DlstInfoType,
                  const DlstInfoValue&) { return DlvXdefUnsupported(gsv, list, 0, "SetInfo"); },
    .Find =
        [](GlobalState* gsv, Dlst* list, DocId document, DlstEntry* out) {
          *out = 0;
          return DlvXdefUnsupported(gsv, list, document, "Find");
        },
    .Delete = DeleteThroughBase,
    .GetBase =
        [](GlobalState* gsv, Dlst* list, DlstEntry entry) {
          DlvXdefUnsupported(gsv, list, entry, "GetBase");
          return DlstEntry{0};
        },
    .GetPart =
        [](GlobalState* gsv, Dlst* list, DlstEntry entry, DocumentRow* out) {
          const DlstEntry key = BaseKey(gsv, list, entry);
          if (key == 0) return DlvXdefUnsupported(gsv, list, entry, "GetPart");
          return list->base->driver->GetPart(gsv, list->base, key, out);
        },
    .Access =
        [](GlobalState* gsv, Dlst* list, DlstEntry entry, const char* field, AccessMode mode, DlstAccessArgs* args) {
          const DlstEntry key = BaseKey(gsv, list, entry);
          if (key == 0) return DlvXdefUnsupported(gsv, list, entry, "Access");
          return list->base->driver->Access(gsv, list->base, key, field, mode, args);
        },
    .EntMark = [](GlobalState* gsv, Dlst* list, DlstEntry entry,
                  std::array<std::uint32_t, 3>) { return DlvXdefUnsupported(gsv, list, entry, "EntMark"); },
    .RngRdInt = [](GlobalState* gsv, Dlst* list, DlstEntry first, std::uint32_t, const char*,
                   std::span<std::uint8_t>) { return DlvXdefUnsupported(gsv, list, first, "RngRdInt"); },
    .RngWrInt = [](GlobalState* gsv, Dlst* list, DlstEntry first, std::uint32_t, const char*,
                   DlstRangeValues) { return DlvXdefUnsupported(gsv, list, first, "RngWrInt"); },
};

DlstDriver WithDefaults(DlstDriver driver) {
  const auto fill = [&](auto... methods) {
    ((driver.*methods = driver.*methods != nullptr ? driver.*methods : kDefaults.*methods), ...);
  };
  using D = DlstDriver;
  // A method added to `DlstDriver` has to be listed here as well, or it stays null in drivers that
  // omit it, and calls are made without a null test.
  fill(&D::close, &D::GetInfo, &D::SetInfo, &D::Find, &D::Delete, &D::GetBase, &D::GetPart, &D::Access, &D::EntMark,
       &D::RngRdInt, &D::RngWrInt);
  return driver;
}

// The base is the slot of the base kind itself, not one of the lists chained to it.
Dlst* BaseSlot(GlobalState* gsv, const DlstDriver& driver) {
  return driver.base_kind != DlstKindId::kDefault ? DlstKindSlot(gsv, driver.base_kind) : nullptr;
}

}  // namespace

StatusCode DlstInstall(GlobalState* gsv, std::span<const DlstDriver* const> drivers) {
  // An earlier table goes first, with all its lists, so pointers to lists do not survive a new
  // installation.
  DlstCleanup(gsv);
  DlstKindTable* table = gsv->list_kinds = HeapNew<DlstKindTable>(gsv, gsv->root_heap, HeapColor::kDocList);
  if (table == nullptr) return kFailed;

  // Each kind first gets a driver made of defaults alone, so a kind missing from `drivers` can
  // still be called and reports its failures.
  for (std::size_t kind = 0; kind < kDlstKindCount; ++kind) {
    table->drivers[kind] = WithDefaults({.kind = static_cast<DlstKindId>(kind)});
    table->slots[kind].driver = &table->drivers[kind];
  }
  // Drivers are replaced in place and base pointers are addresses of slots, so the order of
  // `drivers` does not matter, even if a kind comes before its base.
  for (const DlstDriver* driver : drivers) {
    table->drivers[ToNumber(driver->kind)] = WithDefaults(*driver);
    DlstKindSlot(gsv, driver->kind)->base = BaseSlot(gsv, *driver);
  }
  table->unreadable_text = MSG_text_dup(gsv, msg::kUnreadableValue);
  return kOk;
}

StatusCode DlstCleanup(GlobalState* gsv) {
  DlstKindTable* table = gsv->list_kinds;
  if (table == nullptr) return kOk;
  // The slots are part of the table, so just the lists behind them are freed. `DlstFree` unlinks
  // the first one, which moves `slot.next` on; it also uses the table, which is therefore released
  // last.
  for (const Dlst& slot : table->slots) {
    while (slot.next != nullptr)
      DlstFree(gsv, slot.next);
  }
  for (const char* name : table->special_names)
    HEAP_free(gsv, gsv->root_heap, name);
  HEAP_free(gsv, gsv->root_heap, table->unreadable_text);
  HeapDelete(gsv, gsv->root_heap, std::exchange(gsv->list_kinds, nullptr));
  gsv->doc_list_services = nullptr;
  return kOk;
}

Dlst* DlstKindSlot(GlobalState* gsv, DlstKindId kind) { return &gsv->list_kinds->slots[ToNumber(kind)]; }

// The list goes directly behind the slot, which makes the chain run from newest to oldest.
void DlstAttach(GlobalState* gsv, Dlst* list, DlstKindId kind) {
  Dlst* slot = DlstKindSlot(gsv, kind);
  list->driver = slot->driver;
  list->base = slot->base;
  list->next = std::exchange(slot->next, list);
}

// The list must be in its kind's chain, because the search for its predecessor has no end test. A
// kind's own slot is not in the chain and must not be passed.
void DlstFree(GlobalState* gsv, Dlst* list) {
  if (list == nullptr) return;
  list->driver->close(gsv, list);
  // A later list could get the same address, and its first failure would then pass for a repeated
  // one and go unreported.
  if (gsv->list_kinds->failed_list == list) gsv->list_kinds->failed_list = nullptr;

  Dlst* before = DlstKindSlot(gsv, list->driver->kind);
  while (before->next != list)
    before = before->next;
  before->next = list->next;
  HEAP_free(gsv, gsv->root_heap, list);
}

StatusCode DlstForEach(GlobalState* gsv, FunctionRef<StatusCode(Dlst*)> visit, DlstKindId kind) {
  for (Dlst* next = DlstKindSlot(gsv, kind)->next; next != nullptr;) {
    // The successor is fetched before the visit because the list may be freed after it. A visitor
    // must therefore not free that successor itself.
    Dlst* list = std::exchange(next, next->next);
    const StatusCode status = visit(list);
    if (status == kFreeThisList) {
      DlstFree(gsv, list);
    } else if (status != kOk) {
      return status;
    }
  }
  return kOk;
}

const char* DlstName(GlobalState* gsv, Dlst* list) {
  // The name is made from the address once and kept in the record, so the returned text lives as
  // long as the list.
  if (list->name[0] == '\0') {
    STR_snprintf(gsv, list->name.data(), list->name.size(), "DLST: %lx", reinterpret_cast<std::uintptr_t>(list));
  }
  return list->name.data();
}

const char* DlstSpecialName(GlobalState* gsv, DlstSpecial field) {
  // The order has to follow the numbers of `DlstSpecial`, which index both this array and the
  // stored names.
  constexpr std::array<MessageCode, 3> kNames = {msg::kScoreFieldName, msg::kRankFieldName, msg::kKeyFieldName};
  char*& name = gsv->list_kinds->special_names[ToNumber(field)];
  // If the text cannot be had, the name stays null: this call gives the fallback and the next one
  // tries again.
  if (name == nullptr) name = MSG_text_dup(gsv, kNames[ToNumber(field)]);
  return name != nullptr ? name : kMissingText;
}

bool IsSpecialField(GlobalState* gsv, const char* name, DlstSpecial field) {
  return Stricmp(gsv, name, DlstSpecialName(gsv, field)) == 0;
}

const char* DlstUnreadableText(GlobalState* gsv) {
  const char* text = gsv->list_kinds->unreadable_text;
  return text != nullptr ? text : kMissingText;
}

StatusCode DlvXdefUnsupported(GlobalState* gsv, Dlst* list, DlstEntry entry, const char* method) {
  DlstKindTable* table = gsv->list_kinds;
  // Only the latest failure is remembered, so entries 4, 4, 5, 4 of one list give reports for the
  // first 4, for 5 and for the last 4.
  if (table->failed_list == list && table->failed_entry == entry) return kFailed;
  table->failed_list = list;
  table->failed_entry = entry;

  // Here the entry is itself the primary id, so one message that names it replaces those about the
  // method and the list.
  if (list->driver->kind == DlstKindId::kPrimaryKey) return ReportError(gsv, msg::kNoSuchPrimaryId, entry);
  if (method != nullptr) ReportError(gsv, msg::kListMethodMissing, method);
  const auto unusable = list->driver->id_keys ? msg::kListKeyUnusable : msg::kListIndexUnusable;
  return ReportFailure(gsv, unusable, DlstName(gsv, list), entry);
}

}  // namespace zum
