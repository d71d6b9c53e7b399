#include "storage/config/cdb.h"

#include <algorithm>
#include <limits>
#include <string>

#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/runtime/message_text.h"
#include "messages/configuration.h"
#include "storage/config/check.h"
#include "storage/config/reader.h"
#include "storage/config/writer.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

constexpr int kHeapPageKb = 1;
constexpr std::size_t kLongestKindText = 79;

CdbArg* ValueAt(CdbEntry* entry, int item) {
  return entry != nullptr && item >= 1 && item <= entry->value_count ? &entry->values[item - 1] : nullptr;
}

StatusCode ReportMissingRecord(GlobalState* gsv, MessageCode kind, const char* name) {
  const std::string kind_text = MSG_text(gsv, kind != kAnyFileKind ? kind : msg::kConfigFileKind.code);
  return ReportFailure(gsv, msg::kConfigRecordMissing, kind_text.substr(0, kLongestKindText), name);
}

}  // namespace

StatusCode CDB_new(GlobalState* gsv, const char* path, CDB** out) {
  const std::string name = "CDB(" + std::string(IO_basename(path != nullptr ? path : "")) + ")";
  Heap* heap = HEAP_create(gsv, kHeapPageKb, kHeapPageKb, name.c_str());
  *out = heap != nullptr ? HeapNew<CDB>(gsv, heap) : nullptr;
  if (*out == nullptr) {
    if (heap != nullptr) HEAP_destroy(gsv, heap);
    return ReportError(gsv, msg::kConfigNoMemory);
  }
  (*out)->heap = heap;
  return kOk;
}

StatusCode CDB_free(GlobalState* gsv, CDB* cdb) {
  if (cdb == nullptr) return kOk;
  const StatusCode status = cdb->usage != nullptr ? CdbFinishFile(gsv, cdb->usage) : kOk;
  HEAP_destroy(gsv, cdb->heap);
  return status;
}

StatusCode CDB_load(GlobalState* gsv, const char* path, MessageCode kind, CdbSchema keywords, const char* name,
                    CDB** out, CdbEntry** first) {
  *out = nullptr;
  if (first != nullptr) *first = nullptr;

  ScopedCdb cdb(gsv);
  if (cdb.create(path) != kOk) return kFailed;
  ZUM_TRY(CDB_read(gsv, cdb.get(), path, kind));
  ZUM_TRY(CDB_check(gsv, cdb.get(), keywords));
  if (name != nullptr) {
    CdbEntry* record = CDB_find(gsv, cdb.get(), name);
    if (record == nullptr) return ReportMissingRecord(gsv, kind, name);
    if (first != nullptr) *first = record;
  }
  *out = cdb.release();
  return kOk;
}

void* CDB_alloc(GlobalState* gsv, CDB* cdb, std::size_t size) { return HEAP_alloc(gsv, cdb->heap, size); }

void* CDB_realloc(GlobalState* gsv, CDB* cdb, void* block, std::size_t size) {
  return HEAP_realloc(gsv, cdb->heap, block, size);
}

char* CDB_strdup(GlobalState* gsv, CDB* cdb, std::string_view text) { return HEAP_strdup(gsv, cdb->heap, text); }

void CDB_free_mem(GlobalState* gsv, CDB* cdb, const void* block) { HEAP_free(gsv, cdb->heap, block); }

CdbEntry* CDB_new_entry(GlobalState* gsv, CDB* cdb, CdbEntry** list, const char* name, CdbId id) {
  auto* entry = HeapNew<CdbEntry>(gsv, cdb->heap);
  if (entry == nullptr) return nullptr;
  *entry = {.next = *list, .name = name, .id = id.number, .origin = CDB_ORIGIN_PROGRAM, .flags = {}};
  return *list = entry;
}

CdbEntry** CdbListEnd(CdbEntry* container) {
  CdbEntry** link = &container->nested;
  while (*link != nullptr)
    link = &(*link)->next;
  return link;
}

StatusCode CDB_unlink(CdbEntry* container, const CdbEntry* entry) {
  for (CdbEntry** link = &container->nested; *link != nullptr; link = &(*link)->next) {
    if (*link == entry) {
      *link = entry->next;
      return kOk;
    }
  }
  return kFailed;
}

StatusCode CDB_set_nargs(GlobalState* gsv, CDB* cdb, CdbEntry* entry, int count) {
  if (entry == nullptr || count < 1) return kFailed;
  const int value_count = count - 1;
  if (value_count == 0) {
    entry->values = nullptr;
    entry->flags.set(CdbMark::kValid);
  } else if (value_count > entry->value_count) {
    const std::size_t size = static_cast<std::size_t>(value_count) * sizeof(CdbArg);
    entry->values = static_cast<CdbArg*>(CDB_alloc(gsv, cdb, size));
    entry->value_count = 0;
    if (entry->values == nullptr) return kFailed;
  }
  std::fill_n(entry->values, value_count, CdbArg());
  entry->value_count = value_count;
  return kOk;
}

StatusCode CDB_set_arg(CdbEntry* entry, int item, CdbValue value) {
  if (entry == nullptr) return kFailed;
  if (item == kCdbIdItem) {
    entry->id = value.number;
  } else if (item == kCdbNameItem) {
    entry->name = value.text;
  } else if (CdbArg* target = ValueAt(entry, item)) {
    target->parsed = value;
  } else {
    return kFailed;
  }
  entry->flags.set(CdbMark::kValid);
  return kOk;
}

StatusCode CDB_set_arg_text(CdbEntry* entry, int item, std::string_view text) {
  CdbArg* target = ValueAt(entry, item);
  if (target == nullptr || text.size() > std::numeric_limits<std::uint16_t>::max()) return kFailed;
  target->text = text.data();
  target->length = static_cast<std::uint16_t>(text.size());
  entry->origin = CDB_ORIGIN_PROGRAM;
  entry->flags.clear(CdbMark::kValid);
  return kOk;
}

StatusCode CDB_replace_arg(GlobalState* gsv, CDB* cdb, CdbEntry* entry, int item, std::string_view text,
                           CdbSchema keywords) {
  CdbArg* target = ValueAt(entry, item);
  const char* copy = target != nullptr ? CDB_strdup(gsv, cdb, text) : nullptr;
  if (copy == nullptr) return kFailed;

  const CdbEntry old_entry = *entry;
  const CdbArg old_value = *target;
  StatusCode status = CDB_set_arg_text(entry, item, {copy, text.size()});
  if (status == kOk && !keywords.empty()) status = CDB_check_one(gsv, cdb, entry, keywords);
  if (status != kOk) {
    *target = old_value;
    entry->origin = old_entry.origin;
    entry->flags = old_entry.flags;
    CDB_free_mem(gsv, cdb, copy);
  }
  return status;
}

}  // namespace zum
