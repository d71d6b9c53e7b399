#include "storage/options/preferences.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/runtime/services.h"
#include "messages/configuration.h"
#include "storage/config/check.h"
#include "storage/files/file_system.h"
#include "storage/options/arguments.h"
#include "storage/options/preference_store.h"

namespace zum {
namespace {

StatusCode ParseDriverArguments(GlobalState* gsv, int* argc, char** argv, int count, const ArgOption* options,
                                ArgValue* values) {
  const auto size = static_cast<std::size_t>(std::max(count, 0));
  return ARG_parse(gsv, argc, argv, {options, size}, {values, size});
}

constexpr ConfigServices kServices{.preference_text = PREF_first_arg, .parse_arguments = ParseDriverArguments};

CdbEntries AllPreferences(GlobalState* gsv) { return {PREF_cdb(gsv), kAnyKeyword}; }

// A new entry is not valid until it has a value.
CdbEntry* FindOrAdd(GlobalState* gsv, const char* name) {
  CDB* cdb = PREF_cdb(gsv);
  if (cdb == nullptr) return nullptr;
  if (CdbEntry* entry = PREF_find(gsv, name)) return entry;
  const char* kept_name = CDB_strdup(gsv, cdb, name);
  return kept_name != nullptr ? CDB_new_entry(gsv, cdb, &cdb->nested, kept_name, kAnyKeyword) : nullptr;
}

// Gives the entry `count` empty values unless that is 0, then sets one. The written form follows the parsed one, since
// that is what $-variables expand to.
StatusCode StoreValue(GlobalState* gsv, CdbEntry* entry, int count, int item, CdbValue value) {
  CDB* cdb = PREF_cdb(gsv);
  const bool has_room = count == 0 || CDB_set_nargs(gsv, cdb, entry, count + 1) == kOk;
  if (!has_room || item < 1 || CDB_set_arg(entry, item, value) != kOk) {
    if (!entry->valid()) static_cast<void>(CDB_unlink(cdb, entry));
    return kFailed;
  }
  CdbArg& stored = entry->values[item - 1];
  stored.text = value.text;
  stored.length = static_cast<std::uint16_t>(value.text != nullptr ? std::string_view(value.text).size() : 0);
  entry->flags.clear(CdbMark::kDefaulted);
  PREF_mark(entry, true);
  return kOk;
}

}  // namespace

StatusCode PREF_init(GlobalState* gsv) {
  if (gsv->preferences != nullptr) return kOk;
  auto* store = HeapNew<PrefStore>(gsv, gsv->root_heap);
  if (store == nullptr) return kFailed;
  if (CDB_new(gsv, "cdb_pref", &store->cdb) != kOk) {
    HeapDelete(gsv, gsv->root_heap, store);
    return kFailed;
  }
  gsv->preferences = store;
  gsv->config_services = &kServices;
  return kOk;
}

StatusCode PREF_term(GlobalState* gsv) {
  PrefStore* store = std::exchange(gsv->preferences, nullptr);
  if (store == nullptr) return kOk;
  const StatusCode status = CDB_free(gsv, store->cdb);
  HeapDelete(gsv, gsv->root_heap, store);
  return status;
}

CDB* PREF_cdb(GlobalState* gsv) { return gsv->preferences != nullptr ? gsv->preferences->cdb : nullptr; }

const char* PREF_file_name(GlobalState* gsv) {
  return gsv->preferences != nullptr ? gsv->preferences->file_name.c_str() : "";
}

StatusCode PREF_load(GlobalState* gsv, const char* name, CdbDefines defines) {
  PrefStore* store = gsv->preferences;
  if (store == nullptr) return kFailed;
  store->file_mark = store->cdb->main_file = nullptr;
  if (PathAssign(gsv, name != nullptr && name[0] != '\0' ? name : "defaults", &store->file_name) != kOk) return kFailed;
  if (IO_file_time(gsv, store->file_name.c_str(), &store->file_time) != kOk) store->file_time = 0;

  const StatusCode status = CDB_read(gsv, store->cdb, store->file_name.c_str(), msg::kPreferenceFileKind, defines);
  store->file_mark = store->cdb->main_file;
  return status;
}

StatusCode PREF_register(GlobalState* gsv, CdbSchema keywords) {
  PrefStore* store = gsv->preferences;
  if (store == nullptr) return kFailed;
  const auto slot = std::find_if(store->tables.begin(), store->tables.end(),
                                 [keywords](CdbSchema table) { return table.empty() || table == keywords; });
  if (slot == store->tables.end()) return ReportFailure(gsv, msg::kPreferenceTablesFull);
  *slot = keywords;
  return CDB_check(gsv, store->cdb, keywords);
}

const CdbKeyword* PREF_row(GlobalState* gsv, const char* name) {
  if (gsv->preferences == nullptr) return nullptr;
  for (const CdbSchema table : gsv->preferences->tables) {
    if (const CdbKeyword* row = CdbFindRow(gsv, table, name)) return row;
  }
  return nullptr;
}

CdbEntry* PREF_find(GlobalState* gsv, const char* name) { return CDB_find(gsv, PREF_cdb(gsv), name); }

CdbEntry* PREF_find_set(GlobalState* gsv, const char* name) {
  CdbEntry* entry = PREF_find(gsv, name);
  return entry != nullptr && !entry->flags.has(CdbMark::kDefaulted) ? entry : nullptr;
}

CdbEntry* PREF_find_id(GlobalState* gsv, CdbId id) { return CDB_nth(PREF_cdb(gsv), id); }

bool PREF_take_set(GlobalState* gsv, const char* name) {
  CdbEntry* entry = PREF_find(gsv, name);
  if (entry == nullptr || !entry->flags.has(CdbMark::kChecked)) return false;
  entry->flags.clear(CdbMark::kChecked);
  return true;
}

CdbValue PREF_get(GlobalState* gsv, const char* name) { return PREF_get_arg(gsv, name, 1); }
CdbValue PREF_get_arg(GlobalState* gsv, const char* name, int item) { return CDB_arg(PREF_find(gsv, name), item); }
const char* PREF_first_arg(GlobalState* gsv, const char* name) { return CDB_arg_text(PREF_find(gsv, name), 1); }
CdbValue PREF_get_id(GlobalState* gsv, CdbId id) { return PREF_get_arg_id(gsv, id, 1); }
CdbValue PREF_get_arg_id(GlobalState* gsv, CdbId id, int item) { return CDB_arg(PREF_find_id(gsv, id), item); }
const char* PREF_first_arg_id(GlobalState* gsv, CdbId id) { return CDB_arg_text(PREF_find_id(gsv, id), 1); }

StatusCode PREF_store(GlobalState* gsv, const char* name, CdbValue value) {
  CdbEntry* entry = FindOrAdd(gsv, name);
  return entry != nullptr ? StoreValue(gsv, entry, 1, 1, value) : kFailed;
}

StatusCode PREF_set(GlobalState* gsv, const char* name, const char* text) {
  CDB* cdb = PREF_cdb(gsv);
  const char* copy = cdb != nullptr && text != nullptr ? CDB_strdup(gsv, cdb, text) : nullptr;
  return copy != nullptr ? PREF_store(gsv, name, copy) : kFailed;
}

StatusCode PREF_store_arg(GlobalState* gsv, const char* name, int item, int count, CdbValue value) {
  CdbEntry* entry = FindOrAdd(gsv, name);
  return entry != nullptr ? StoreValue(gsv, entry, entry->value_count == 0 ? count : 0, item, value) : kFailed;
}

PrefNode* PREF_list(GlobalState* gsv, const char* name, std::size_t node_size, const CdbEntry* container) {
  CDB* cdb = PREF_cdb(gsv);
  if (cdb == nullptr) return nullptr;
  PrefNode* head = nullptr;
  PrefNode** end = &head;
  for (CdbEntry& entry : (container != nullptr ? container : cdb)->entries()) {
    if (!CdbHasName(gsv, &entry, name)) continue;
    *end = static_cast<PrefNode*>(CDB_alloc(gsv, cdb, std::max(node_size, sizeof(PrefNode))));
    if (*end == nullptr) {
      while (head != nullptr)
        CDB_free_mem(gsv, cdb, std::exchange(head, head->next));
      return nullptr;
    }
    (*end)->entry = &entry;
    end = &(*end)->next;
  }
  return head;
}

bool PREF_any_dirty(GlobalState* gsv) {
  for (const CdbEntry& entry : AllPreferences(gsv)) {
    if (entry.flags.has(CdbMark::kDirty)) return true;
  }
  return false;
}

void PREF_clear_dirty(GlobalState* gsv) {
  for (CdbEntry& entry : AllPreferences(gsv))
    PREF_mark(&entry, false);
}

void PREF_mark(CdbEntry* entry, bool changed) {
  if (changed) {
    entry->flags.set(CdbMark::kChecked | CdbMark::kDirty);
  } else {
    entry->flags.clear(CdbMark::kDirty);
  }
}

}  // namespace zum
