#include "storage/config/entry.h"

#include "core/base/characters.h"

namespace zum {
namespace {

bool Answers(GlobalState* gsv, const CdbEntry& entry, const char* name) {
  return name == nullptr || CdbHasName(gsv, &entry, name);
}

}  // namespace

CdbEntry* CDB_next(const CdbEntry* container, const CdbEntry* entry, CdbId id) {
  if (entry == nullptr && container == nullptr) return nullptr;
  for (CdbEntry* next = entry != nullptr ? entry->next : container->nested; next != nullptr; next = next->next) {
    if (next->valid() && (id.number == kAnyKeyword.number || next->is(id))) return next;
  }
  return nullptr;
}

CdbEntry* CDB_nth(const CdbEntry* container, CdbId id, int n) {
  for (CdbEntry& entry : CdbEntries(container, id)) {
    if (n-- == 0) return &entry;
  }
  return nullptr;
}

int CDB_count(const CdbEntry* container, CdbId id) {
  int count = 0;
  for ([[maybe_unused]] const CdbEntry& entry : CdbEntries(container, id))
    ++count;
  return count;
}

bool CdbHasName(GlobalState* gsv, const CdbEntry* entry, const char* name) {
  return entry->name != nullptr && Stricmp(gsv, entry->name, name) == 0;
}

CdbEntry* CDB_find(GlobalState* gsv, const CdbEntry* container, const char* name, int n) {
  for (CdbEntry& entry : CdbEntries(container, kAnyKeyword)) {
    if (Answers(gsv, entry, name) && n-- == 0) return &entry;
  }
  return nullptr;
}

int CDB_count_named(GlobalState* gsv, const CdbEntry* container, const char* name) {
  int count = 0;
  for (const CdbEntry& entry : CdbEntries(container, kAnyKeyword)) {
    if (Answers(gsv, entry, name)) ++count;
  }
  return count;
}

int CDB_nargs(const CdbEntry* entry) { return entry != nullptr && entry->valid() ? entry->value_count + 1 : 0; }

CdbValue CDB_arg(const CdbEntry* entry, int item) {
  if (entry == nullptr) return {};
  if (item == kCdbIdItem) return entry->id;
  if (item == kCdbNameItem) return entry->name;
  return entry->value(item);
}

const char* CDB_arg_text(const CdbEntry* entry, int item) {
  if (entry == nullptr || item < kCdbNameItem || item > entry->value_count) return nullptr;
  return item == kCdbNameItem ? entry->name : entry->values[item - 1].text;
}

}  // namespace zum
