/*
 * Adds fields to a table, finds them by name, and frees a schema with all that it holds. Ownership
 * is a tree: the schema frees its tables, a table its fields, and a field its strings and its own
 * driver.
 */
#include "storage/database/schema.h"

#include <utility>

#include "core/base/characters.h"
#include "core/drivers/driver.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/database.h"
#include "storage/database/compound_services.h"

namespace zum {
namespace {

void FreeExternal(GlobalState* gsv, const QdbExternalDriver& external) {
  DRVR_release(gsv, external.driver);
  HEAP_free(gsv, gsv->root_heap, external.key_template);
}

void FreeField(GlobalState* gsv, QdbField* field) {
  if (field->elements != nullptr) gsv->compound_services->free(gsv, &field->elements);
  // `external` is left alone: it repeats the driver of the field, its table or the schema, and
  // freeing it as well would release that driver twice.
  FreeExternal(gsv, field->own_external);
  HEAP_free_huge(gsv, gsv->root_heap, field->constant);
  HEAP_free(gsv, gsv->root_heap, field->target_name);
  HEAP_free(gsv, gsv->root_heap, field->name);
  HeapDelete(gsv, gsv->root_heap, field);
}

void FreeTable(GlobalState* gsv, QdbDataTable* table) {
  while (table->fields != nullptr)
    FreeField(gsv, std::exchange(table->fields, table->fields->next));
  FreeExternal(gsv, table->external);
  HeapDelete(gsv, gsv->root_heap, table);
}

}  // namespace

QdbField* QdbAppendField(GlobalState* gsv, QdbDataTable* table, std::string_view name, QdbType type,
                         std::int32_t size) {
  auto* field = HeapNew<QdbField>(gsv, gsv->root_heap);
  // `key` and `name` share one string, which `FreeField` frees once, through `name`.
  if (field != nullptr) field->key = field->name = HEAP_strdup(gsv, gsv->root_heap, name);
  if (field == nullptr || field->name == nullptr) {
    HeapDelete(gsv, gsv->root_heap, field);
    ReportError(gsv, msg::kQdbOutOfMemory);
    return nullptr;
  }
  field->type = type;
  field->size = size;

  // Walking to the end keeps the fields in the order in which they were added.
  QdbField** end = &table->fields;
  while (*end != nullptr)
    end = &(*end)->next;
  return *end = field;
}

QdbField* QdbFieldNamed(GlobalState* gsv, const QdbSchema& schema, const char* name) {
  if (schema.fields_by_name != nullptr) {
    HashEntry* found = HASH_find(gsv, schema.fields_by_name, name, HashMiss::kQuiet);
    if (found != nullptr) return static_cast<QdbField*>(found);
  }
  // A miss proves nothing: the language, and with it the hash, may have changed since the schema was loaded.
  QdbField* last = nullptr;
  for (const QdbDataTable* table = schema.tables; table != nullptr; table = table->next) {
    for (QdbField* field = table->fields; field != nullptr; field = field->next) {
      // The loops go on after a match, so of several fields with the same name the last one wins.
      if (Stricmp(gsv, field->name, name) == 0) last = field;
    }
  }
  return last;
}

void QdbFreeSchema(GlobalState* gsv, QdbSchema* schema) {
  if (schema == nullptr) return;
  // The entries of the hash table are the fields themselves, so it goes first, while they still
  // exist.
  HASH_free(gsv, schema->fields_by_name);
  while (schema->tables != nullptr)
    FreeTable(gsv, std::exchange(schema->tables, schema->tables->next));
  FreeExternal(gsv, schema->external);
  HEAP_free_huge(gsv, gsv->root_heap, schema->fields.data());
  HeapDelete(gsv, gsv->root_heap, schema);
}

}  // namespace zum
