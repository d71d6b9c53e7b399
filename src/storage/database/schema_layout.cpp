// Completing a schema: the field table, the derived fields, the records' layout and the numbering.

#include <string>
#include <utility>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/database.h"
#include "storage/database/database.h"
#include "storage/database/descriptor.h"

namespace zum {
namespace {

using enum QdbStorageKind;

// Both names are used twice: QDB_add_field_table creates the fields with them, and
// FieldTableIsIntact looks them up again after numbering.
constexpr char kStateFieldName[] = "_DDFLAG";
constexpr char kValueFieldName[] = "_DDVALUE";
/// Names a document's file in a collection, for the dispatch fields that declare no _FN.
constexpr char kGatewayKeyName[] = "ZumPtlKey";

// Limits only text columns of the table file. HasFittingSize applies no size limit to texts of
// other storage kinds.
constexpr std::int32_t kMaxFieldSize = 0xFFFF;

// Decides which declared fields CanServe accepts, and which type QDB_derived_field gives to a
// field that it has to make.
enum class Role { kInteger, kFileName, kBound };

/// A field that serves another, whose name it has with a suffix.
struct Derived {
  const char* suffix;
  Role role;
  std::int32_t width;  ///< When it has to be made. A bound takes the size of its field.
};

constexpr Derived kValueOffset{"_OF", Role::kInteger, 4};
constexpr Derived kValueSize{"_SZ", Role::kInteger, 2};
constexpr Derived kDispatchSize{"_SZ", Role::kInteger, 4};
constexpr Derived kDispatchFile{"_FN", Role::kFileName, 16};
constexpr Derived kIndexColumn{"_IX", Role::kInteger, 3};
constexpr Derived kTargetRecord{"_RN", Role::kInteger, 3};
constexpr Derived kLeast{"_MI", Role::kBound, 0};
constexpr Derived kGreatest{"_MX", Role::kBound, 0};

// A field "DOC" with kValueOffset gives "DOC_OF".
std::string NameOf(const QdbField& field, const Derived& derived) { return std::string(field.name) + derived.suffix; }

// The field's own derived name wins. Only when a file name is sought in a collection and that name
// is not declared does the shared key field take its place.
QdbField* FindDerived(GlobalState* gsv, const QdbSchema& schema, const QdbField& field, const Derived& derived) {
  QdbField* found = QdbFieldNamed(gsv, schema, NameOf(field, derived).c_str());
  if (found == nullptr && derived.role == Role::kFileName && schema.flags.has(QdbSchemaFlag::kCollection)) {
    return QdbFieldNamed(gsv, schema, kGatewayKeyName);
  }
  return found;
}

// Tells whether a declared field may play the role. An integer may have any storage kind, signed
// or unsigned, but a date is refused. A file name is judged by storage kind alone, and a bound
// must have the value type of the field that it bounds.
bool CanServe(QdbType declared, Role role, QdbType served) {
  const QdbStorageKind kind = declared.kind;
  if (role == Role::kInteger) {
    return declared.value_type == QdbValueType::kSigned || declared.value_type == QdbValueType::kUnsigned;
  }
  if (role == Role::kFileName) {
    return kind == kConstant || kind == kFixed || kind == kVariable || kind == kAutomatic || kind == kWorm;
  }
  // The value type of an indirect field is not known yet, and writing it could lead back to the field that it bounds.
  return declared.value_type == served.value_type && kind != kIndirect;
}

/// Finds the derived field that the descriptor declares, or appends one to `table`.
StatusCode QDB_derived_field(GlobalState* gsv, const QdbHandle* db, QdbDataTable* table, const QdbField& field,
                             const Derived& derived, QdbField** out = nullptr) {
  QdbField* found = FindDerived(gsv, *db->schema, field, derived);
  if (found != nullptr && !CanServe(found->type, derived.role, field.type)) {
    return ReportFailure(gsv, msg::kQdbDerivedFieldMistyped, db->name, found->name);
  }
  // A bound is one value for the whole database, so it becomes a kWorm field with the type and
  // size of its field and takes no room in the records.
  if (found == nullptr && derived.role == Role::kBound) {
    found = QdbAppendField(gsv, table, NameOf(field, derived), {kWorm, field.type.value_type}, field.size);
  } else if (found == nullptr) {
    // A variable field "BODY" without declared helpers gets the fixed unsigned columns "BODY_OF"
    // of 4 bytes and "BODY_SZ" of 2 bytes.
    const QdbValueType type = derived.role == Role::kInteger ? QdbValueType::kUnsigned : QdbValueType::kText;
    found = QdbAppendField(gsv, table, NameOf(field, derived), {kFixed, type}, derived.width);
  }
  if (out != nullptr) *out = found;
  return found != nullptr ? kOk : kFailed;
}

/// An index is a column beside the values, so the table holds nothing else, but for the indirect field of an _RN.
bool IsAloneInTable(const QdbDataTable& table, const QdbField& field) {
  const QdbField* first = table.fields;
  return field.next == nullptr && (first == &field || (first->next == &field && first->type.kind == kIndirect));
}

StatusCode AddIndexAndBounds(GlobalState* gsv, const QdbHandle* db, QdbDataTable* table, const QdbField& field) {
  const bool indexed = field.flags.has(QdbFieldFlag::kIndexed);
  // This has to come before anything is appended for the field, since a successor in the list
  // would make it count as not alone. An indirect field is tested too, although its index is made
  // later, for its _RN.
  if (indexed && !IsAloneInTable(*table, field)) return ReportFailure(gsv, msg::kQdbIndexedFieldNotAlone, field.name);
  if (field.type.kind == kIndirect) return kOk;
  if (indexed) ZUM_TRY(QDB_derived_field(gsv, db, table, field, kIndexColumn));
  if (!field.flags.has(QdbFieldFlag::kMinMax)) return kOk;
  ZUM_TRY(QDB_derived_field(gsv, db, table, field, kLeast));
  return QDB_derived_field(gsv, db, table, field, kGreatest);
}

// Makes sure that the columns exist by which a value outside the table is found. Kinds that need
// none are left as they are.
StatusCode AddLocators(GlobalState* gsv, const QdbHandle* db, QdbDataTable* table, QdbField* field) {
  QdbField* derived = nullptr;
  switch (field->type.kind) {
    case kVariable:
      ZUM_TRY(QDB_derived_field(gsv, db, table, *field, kValueOffset, &derived));
      // The limit follows from the width of the offset column, declared or made: a 2-byte _OF
      // gives 0x5FFF. A limit that is already set stays.
      if (field->file.max_file_size == 0) field->file.max_file_size = QDB_size_limit(gsv, db, derived->size);
      return QDB_derived_field(gsv, db, table, *field, kValueSize);
    case kDispatch:
      ZUM_TRY(QDB_derived_field(gsv, db, table, *field, kValueOffset));
      ZUM_TRY(QDB_derived_field(gsv, db, table, *field, kDispatchSize));
      return QDB_derived_field(gsv, db, table, *field, kDispatchFile);
    case kIndirect:
      ZUM_TRY(QDB_derived_field(gsv, db, table, *field, kTargetRecord, &derived));
      // Index and bounds of an indirect field are kept on its record numbers, so the order flags
      // move to the _RN. They must be copied before the next line clears them. When the _RN was
      // just appended, CheckTable reaches it next and makes its _IX, _MI and _MX.
      derived->flags.set(field->flags & kQdbOrderFlags);
      field->flags.clear(kQdbOrderFlags);
      return kOk;
    default:
      return kOk;
  }
}

// Integers take 1 to 4 bytes, dates exactly 4 and floats exactly 8, whatever the storage kind.
bool HasFittingSize(const QdbField& field) {
  switch (field.type.value_type) {
    case QdbValueType::kSigned:
    case QdbValueType::kUnsigned:
      return field.size >= 1 && field.size <= kQdbIntBytes;
    case QdbValueType::kDate:
    case QdbValueType::kXdate:
      return field.size == kQdbIntBytes;
    case QdbValueType::kFloat:
      return field.size == kQdbFloatBytes;
    default:
      return field.type.kind != kFixed || (field.size >= 1 && field.size <= kMaxFieldSize);
  }
}

/// Visits the fields that it appends too.
StatusCode CheckTable(GlobalState* gsv, const QdbHandle* db, QdbDataTable* table) {
  for (QdbField* field = table->fields; field != nullptr; field = field->next) {
    // The order matters. AddLocators appends columns, after which an indexed field would no longer
    // be alone in its table, and it takes the order flags away from an indirect field, which would
    // then escape the check.
    ZUM_TRY(AddIndexAndBounds(gsv, db, table, *field));
    ZUM_TRY(AddLocators(gsv, db, table, field));
    if (!HasFittingSize(*field)) return ReportFailure(gsv, msg::kQdbBadFieldSize, db->name, field->name, field->size);
    // Columns lie back to back in list order. In the field table, _DDFLAG gets offset 0,
    // _DDVALUE_OF offset 1 and _DDVALUE_SZ offset 5, which makes a record of 7 bytes. _DDVALUE
    // itself takes no part.
    if (field->type.kind == kFixed) {
      field->record_offset = table->record_width;
      table->record_width += field->size;
    }
  }
  const char* name = table->file.name.data();
  if (table->fields == nullptr) return ReportFailure(gsv, msg::kQdbTableWithoutFields, db->name, name);
  // A table whose fields are all constants, for instance, has no column and is refused.
  return table->record_width > 0 ? kOk : ReportFailure(gsv, msg::kQdbTableWithoutColumns, db->name, name);
}

// Numbers tables and fields in list order, then builds the array by id and the hash by name. The
// first pass only counts, because the array needs its final size. The table and variable-width
// counts are raised from their present values, so a schema may pass through here only once.
StatusCode NumberFields(GlobalState* gsv, QdbSchema* schema) {
  FieldId count = 0;
  for (QdbDataTable* table = schema->tables; table != nullptr; table = table->next) {
    table->index = schema->table_count++;
    for (QdbField* field = table->fields; field != nullptr; field = field->next) {
      field->id = count++;
      if (field->type.kind == kVariable) field->ordinal = schema->varwidth_count++;
    }
  }

  auto* entries = HeapNewArray<QdbFieldEntry>(gsv, gsv->root_heap, count);
  if (entries == nullptr) return ReportFailure(gsv, msg::kQdbOutOfMemory);
  schema->fields = {entries, static_cast<std::size_t>(count)};
  if (HASH_new(gsv, "QDB fields", &schema->fields_by_name) != kOk) return kFailed;
  for (QdbDataTable* table = schema->tables; table != nullptr; table = table->next) {
    for (QdbField* field = table->fields; field != nullptr; field = field->next) {
      // Keeps the rule that the entry at position `id` describes the field with that id.
      entries[field->id] = {table, field};
      HASH_insert(gsv, schema->fields_by_name, field);
    }
  }
  return kOk;
}

/// The descriptor may not declare a field of the field table's, nor one that serves it.
bool FieldTableIsIntact(GlobalState* gsv, const QdbSchema& schema) {
  const QdbField& values = *schema.fields[kQdbValueField].field;
  // The two fields must have kept their fixed ids, and the name of the value field must lead to
  // that very field. At least two fields must follow it in its table, namely its own _OF and _SZ:
  // if the descriptor declares one of them elsewhere, none is appended here and the test fails.
  return QdbFieldNamed(gsv, schema, kStateFieldName)->id == kQdbStateField &&
         QdbFieldNamed(gsv, schema, kValueFieldName) == &values && values.next != nullptr &&
         values.next->next != nullptr;
}

// Stores the ids of the serving fields, so NumberFields must have run. A relation that does not
// apply gets kNoField, which later code can test without looking at kind or flags.
void LinkDerivedFields(GlobalState* gsv, const QdbSchema& schema, QdbField* field) {
  const auto id_of = [&](bool wanted, const Derived& derived) {
    const QdbField* found = wanted ? FindDerived(gsv, schema, *field, derived) : nullptr;
    return found != nullptr ? found->id : kNoField;
  };
  const QdbStorageKind kind = field->type.kind;
  field->index_id = id_of(field->flags.has(QdbFieldFlag::kIndexed), kIndexColumn);
  field->min_id = id_of(field->flags.has(QdbFieldFlag::kMinMax), kLeast);
  field->max_id = id_of(field->flags.has(QdbFieldFlag::kMinMax), kGreatest);
  field->offset_id = id_of(kind == kVariable || kind == kDispatch, kValueOffset);
  // Serves dispatch fields as well, because the search uses only suffix and role, and
  // kDispatchSize has the same ones.
  field->size_id = id_of(kind == kVariable || kind == kDispatch, kValueSize);
  field->file_name_id = id_of(kind == kDispatch, kDispatchFile);
  field->record_id = id_of(kind == kIndirect, kTargetRecord);

  // An _RN that is declared before its indirect field gets that field's flags too late for the columns to be made.
  if (field->index_id == kNoField) field->flags.clear(QdbFieldFlag::kIndexed);
  // Bounds count only as a pair, so one missing side turns the flag off.
  if (field->min_id == kNoField || field->max_id == kNoField) field->flags.clear(QdbFieldFlag::kMinMax);
}

/// Gives an indirect field its target, and the type and size of the field at the end of the chain of targets.
StatusCode LinkTarget(GlobalState* gsv, const QdbHandle* db, QdbField* field) {
  const QdbField* holder = field;
  for (std::size_t steps = 0; holder->type.kind == kIndirect; ++steps) {
    // A chain without a loop reaches its end in fewer steps than there are fields. As many steps
    // as fields mean that some field came up twice.
    if (steps == db->schema->fields.size())
      return ReportFailure(gsv, msg::kQdbFieldServesItself, db->name, field->name);
    const QdbField* target = QdbFieldNamed(gsv, *db->schema, holder->target_name);
    if (target == nullptr) return ReportFailure(gsv, msg::kQdbIndirectTargetMissing, holder->name);
    // Only the direct target is kept. With A pointing to B and B to the fixed field C, A gets the
    // id of B but the type and size of C. The walk goes to the end each time, so it does not
    // matter whether B was linked before A.
    if (steps == 0) field->target_id = target->id;
    holder = target;
  }
  field->type.value_type = holder->type.value_type;
  field->size = holder->size;
  return kOk;
}

}  // namespace

// Only packed schemas get a field table. The _OF and _SZ of its value field are not made here but
// by CheckTable, like those of other variable fields.
StatusCode QDB_add_field_table(GlobalState* gsv, QdbHandle* db) {
  QdbSchema* schema = db->schema;
  if (!schema->flags.has(QdbSchemaFlag::kPacked)) return kOk;
  auto* table = HeapNew<QdbDataTable>(gsv, gsv->root_heap);
  if (table == nullptr) return ReportFailure(gsv, msg::kQdbOutOfMemory);
  table->file = {.name = std::to_array(kQdbFieldTableName), .packed = true, .priority = schema->priority};
  // The table goes to the front so that NumberFields gives its fields the first ids, and so that
  // QDB_index_schema finds it as the first table.
  table->next = std::exchange(schema->tables, table);
  schema->flags.set(QdbSchemaFlag::kFieldTable);

  QdbField* state = QdbAppendField(gsv, table, kStateFieldName, {kFixed, QdbValueType::kUnsigned}, 1);
  QdbField* values = state != nullptr ? QdbAppendField(gsv, table, kValueFieldName, kVariable) : nullptr;
  if (values == nullptr) return kFailed;
  state->flags = QdbFieldFlag::kHexData;
  values->file = {.name = std::to_array(kQdbFieldValuesName), .packed = true, .priority = schema->priority};
  return kOk;
}

// Has to run before QDB_index_schema, since the fields appended here need ids too.
StatusCode QDB_check_schema(GlobalState* gsv, QdbHandle* db) {
  for (QdbDataTable* table = db->schema->tables; table != nullptr; table = table->next) {
    ZUM_TRY(CheckTable(gsv, db, table));
  }
  return kOk;
}

StatusCode QDB_index_schema(GlobalState* gsv, QdbHandle* db) {
  QdbSchema* schema = db->schema;
  // QDRV_aut_value takes the path of the descriptor from this handle.
  schema->owner = db;
  ZUM_TRY(NumberFields(gsv, schema));
  if (schema->flags.has(QdbSchemaFlag::kFieldTable)) {
    // The field table has one record for each field, with the field's id as record number, so its
    // size is known only after the numbering.
    schema->tables->num_records = schema->tables->max_records = QDB_field_count(gsv, db);
    if (!FieldTableIsIntact(gsv, *schema)) return ReportFailure(gsv, msg::kQdbFieldTableMisplaced);
  }
  for (const QdbFieldEntry& entry : schema->fields) {
    LinkDerivedFields(gsv, *schema, entry.field);
    if (entry.field->type.kind == kIndirect) ZUM_TRY(LinkTarget(gsv, db, entry.field));
  }
  return kOk;
}

// Offsets of 1 to 3 bytes have limits of their own, so width 2 gives 0x5FFF. For other widths the
// open flags decide, and a handle with kDescriptorOnly gets 0.
std::int32_t QDB_size_limit(GlobalState* /*gsv*/, const QdbHandle* db, std::int32_t width) {
  constexpr std::array kNarrowLimits = {111, 0x5FFF, 0x7FDFFF};
  constexpr std::int32_t kUsualLimit = 0x3FFDFFF;
  constexpr std::int32_t kLargeLimit = 0x7FFFDFFF;
  if (width >= 1 && width < kQdbIntBytes) return kNarrowLimits[width - 1];
  if (db->flags.has(QdbOpenFlag::kDescriptorOnly)) return 0;
  return db->flags.has(QdbOpenFlag::kLarge) ? kLargeLimit : kUsualLimit;
}

// Only sets marks and clears none, so the caller provides a byte for each field and the starting
// values.
void QDB_mark_derived(GlobalState* /*gsv*/, const QdbHandle* db, std::span<std::uint8_t> marks) {
  const auto mark = [&](std::initializer_list<FieldId> ids) {
    for (const FieldId id : ids) {
      if (id != kNoField) marks[id] = 1;
    }
  };
  if (db->schema->flags.has(QdbSchemaFlag::kFieldTable)) mark({kQdbStateField, kQdbValueField});
  for (const QdbFieldEntry& entry : db->schema->fields) {
    const QdbField& field = *entry.field;
    mark({field.index_id, field.min_id, field.max_id, field.record_id, field.target_id});
    const QdbStorageKind kind = field.type.kind;
    // A variable field has its two locating columns marked, but not itself.
    if (kind == kVariable) {
      mark({field.offset_id, field.size_id});
    } else if (kind != kFixed && kind != kIndirect && kind != kWorm) {
      // Reached by constant, dispatch, compound, external and automatic fields, which are marked
      // themselves. The locating columns of a dispatch field are not marked on its account.
      mark({field.id});
    }
  }
}

}  // namespace zum
