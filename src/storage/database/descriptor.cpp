#include "storage/database/descriptor.h"

#include <cstring>

#include "core/base/global_state.h"
#include "core/drivers/driver.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/database.h"
#include "messages/database_fields.h"
#include "storage/config/cdb.h"
#include "storage/database/compound_services.h"
#include "storage/database/value_text.h"

namespace zum {
namespace {

enum class Key {
  kDescriptor = 1,
  kInstanceOf = 2,
  kCollection = 3,
  kEncrypt = 4,
  kDataTable = 10,
  kConstant = 20,
  kFixwidth = 21,
  kVarwidth = 22,
  kDispatch = 23,
  kCompound = 24,
  kIndirect = 25,
  kAutoval = 26,
  kWorm = 27,
  kExternal = 28,
  kPacked = 30,
  kPriority = 31,
  kNumRecords = 32,
  kMaxRecords = 33,
  kMaxFileSize = 34,
  kOffset = 35,
  kIndexed = 36,
  kCaseSensitive = 37,
  kHexData = 40,
  kNoFast = 41,
  kNoCache = 42,
  kMinMax = 43,
  kDriverSpec = 44,
  kDriverArgs = 45,
  // These are accepted and have no effect.
  kReadAccess = 100,
  kWriteAccess = 101,
  kName = 102,
  kParaSize = 103,
};

constexpr CdbEnumRow kValueTypeNames[] = {
    {QdbValueType::kText, "TEXT"},
    {QdbValueType::kSigned, "SIGNED-INTEGER"},
    {QdbValueType::kUnsigned, "UNSIGNED-INTEGER"},
    {QdbValueType::kFloat, "FLOAT"},
    {QdbValueType::kDate, "DATE"},
    {QdbValueType::kXdate, "XDATE"},
};
constexpr CdbEnumRow kAutoKindNames[] = {
    {QdbAutoKind::DBNAME, "DBNAME"},     {QdbAutoKind::DBPATH, "DBPATH"}, {QdbAutoKind::MIRNNAME, "MIRNNAME"},
    {QdbAutoKind::MIRNPATH, "MIRNPATH"}, {QdbAutoKind::DBROOT, "DBROOT"}, {QdbAutoKind::MIRNROOT, "MIRNROOT"},
};
constexpr CdbEnumRow kPriorityNames[] = {{0, "NONE"}, {1, "LOW"}, {2, "MEDIUM"}, {3, "HIGH"}};
constexpr CdbValueType kValueType = CdbEnum(kValueTypeNames);

constexpr CdbKeyword Option(const char* name, Key key, const CdbValueType& type) {
  return CdbKey(name, key, type).unique();
}

constexpr CdbKeyword kPacked = Option("packed", Key::kPacked, kCdbBoolean);
constexpr CdbKeyword kPriority = Option("priority", Key::kPriority, CdbEnum(kPriorityNames));
constexpr CdbKeyword kOffset = Option("offset", Key::kOffset, kCdbInt);
constexpr CdbKeyword kMaxFileSize = Option("max-file-size", Key::kMaxFileSize, kCdbInt);
constexpr CdbKeyword kParaSize = Option("PARA-SIZE", Key::kParaSize, kCdbInt);
constexpr CdbKeyword kDriverSpec = Option("driver-spec", Key::kDriverSpec, kCdbString);
constexpr CdbKeyword kDriverArgs = Option("driver-args", Key::kDriverArgs, kCdbString);

constexpr CdbKeyword kFieldOptions[] = {Option("_hexdata", Key::kHexData, kCdbBoolean),
                                        Option("_nocache", Key::kNoCache, kCdbBoolean)};
constexpr CdbKeyword kColumnOptions[] = {Option("indexed", Key::kIndexed, kCdbBoolean),
                                         Option("case-sensitive", Key::kCaseSensitive, kCdbBoolean),
                                         Option("minmax", Key::kMinMax, kCdbBoolean), CdbContinueWith(kFieldOptions)};
constexpr CdbKeyword kVarwidthOptions[] = {kPacked,
                                           kPriority,
                                           kOffset,
                                           kMaxFileSize,
                                           Option("_nofast", Key::kNoFast, kCdbBoolean),
                                           kParaSize,
                                           CdbContinueWith(kColumnOptions)};
constexpr CdbKeyword kDispatchOptions[] = {kPriority, kOffset, kParaSize, CdbContinueWith(kFieldOptions)};
constexpr CdbKeyword kExternalOptions[] = {kDriverSpec, kDriverArgs, CdbContinueWith(kFieldOptions)};

/// Of the whole descriptor and of each table.
constexpr CdbKeyword kSharedOptions[] = {kPacked,
                                         kPriority,
                                         kDriverSpec,
                                         kDriverArgs,
                                         Option("READ-ACCESS", Key::kReadAccess, kCdbString),
                                         Option("WRITE-ACCESS", Key::kWriteAccess, kCdbString)};

constexpr CdbKeyword kTableKeys[] = {
    CdbKey("constant", Key::kConstant, kCdbString, kValueType, kCdbString).repeatable().holding(kFieldOptions),
    CdbKey("fixwidth", Key::kFixwidth, kCdbString, kCdbInt, kValueType).repeatable().holding(kColumnOptions),
    CdbKey("varwidth", Key::kVarwidth, kCdbString, kCdbString).repeatable().holding(kVarwidthOptions),
    CdbKey("dispatch", Key::kDispatch, kCdbString).repeatable().holding(kDispatchOptions),
    CdbKey("indirect", Key::kIndirect, kCdbString, kCdbString).repeatable().holding(kColumnOptions),
    CdbKey("autoval", Key::kAutoval, kCdbString, CdbEnum(kAutoKindNames)).repeatable().holding(kFieldOptions),
    CdbKey("worm", Key::kWorm, kCdbString, kValueType).repeatable().holding(kFieldOptions),
    CdbKey("external", Key::kExternal, kCdbString, kValueType).repeatable().holding(kExternalOptions),
    Option("num-records", Key::kNumRecords, kCdbInt),
    Option("max-records", Key::kMaxRecords, kCdbInt),
    kOffset,
    kMaxFileSize,
    CdbContinueWith(kSharedOptions),
};
constexpr CdbKeyword kDescriptorKeys[] = {
    Option("instance-of", Key::kInstanceOf, kCdbString),
    Option("collection", Key::kCollection, kCdbBoolean),
    Option("_encrypt", Key::kEncrypt, kCdbBoolean),
    Option("NAME", Key::kName, kCdbString),
    CdbContinueWith(kSharedOptions),
};

/// In the order of `QdbExternalEntry`.
constexpr const char* kExternalEntries[] = {"SIZE", "READ", "WRITE", "FILTER"};

constexpr std::pair<Key, QdbFieldFlag> kFlagOptions[] = {
    {Key::kIndexed, QdbFieldFlag::kIndexed}, {Key::kCaseSensitive, QdbFieldFlag::kCaseSensitive},
    {Key::kMinMax, QdbFieldFlag::kMinMax},   {Key::kHexData, QdbFieldFlag::kHexData},
    {Key::kNoCache, QdbFieldFlag::kNoCache}, {Key::kNoFast, QdbFieldFlag::kNoFast},
};

/// The keywords of a compound field belong to a higher layer, so the rows that lead to them are made at run time.
StatusCode LoadFile(GlobalState* gsv, const char* path, ScopedCdb* file) {
  const CdbSchema compound_keys = gsv->compound_services != nullptr ? gsv->compound_services->keywords : CdbSchema();
  const CdbKeyword table_keys[] = {CdbKey("_compound", Key::kCompound, kCdbString).repeatable().holding(compound_keys),
                                   CdbContinueWith(kTableKeys)};
  const CdbKeyword descriptor_keys[] = {
      CdbKey("data-table", Key::kDataTable, kCdbString).repeatable().holding(table_keys),
      CdbContinueWith(kDescriptorKeys)};
  const CdbKeyword top[] = {CdbKey("descriptor", Key::kDescriptor).holding(descriptor_keys)};
  return file->load(path, msg::kQdbDescriptorFileKind, top, "descriptor");
}

StatusCode CopyText(GlobalState* gsv, const char* text, const char** out) {
  *out = HEAP_strdup(gsv, gsv->root_heap, text);
  return *out != nullptr ? kOk : ReportFailure(gsv, msg::kQdbOutOfMemory);
}

/// An option that counts bytes or records; 0 when it is absent.
StatusCode ReadAmount(GlobalState* gsv, const CdbEntry& entry, Key key, std::int32_t* out) {
  *out = entry.number_of(key);
  return *out >= 0 ? kOk : ReportFailure(gsv, msg::kQdbNegativeOption, entry.first(key)->name, *out);
}

StatusCode SetFileName(GlobalState* gsv, QdbFileRecord* file, std::string_view name) {
  if (name.size() > kMaxQdbFileName) return ReportFailure(gsv, msg::kQdbFileNameTooLong, name);
  name.copy(file->name.data(), name.size());
  return kOk;
}

StatusCode QDB_table_options(GlobalState* gsv, const QdbSchema& schema, QdbFileRecord* file, const CdbEntry& entry) {
  file->priority = entry.number_of(Key::kPriority, schema.priority);
  file->packed = schema.flags.has(QdbSchemaFlag::kPacked) && entry.boolean_of(Key::kPacked, true);
  ZUM_TRY(ReadAmount(gsv, entry, Key::kOffset, &file->offset));
  return ReadAmount(gsv, entry, Key::kMaxFileSize, &file->max_file_size);
}

StatusCode QDB_driver_options(GlobalState* gsv, QdbExternalDriver* external, const CdbEntry& entry) {
  if (const char* driver = entry.text_of(Key::kDriverSpec)) {
    ZUM_TRY(DRVR_open(gsv, driver, "QDBFIELD", kExternalEntries, &external->driver));
  }
  const char* key_template = entry.text_of(Key::kDriverArgs);
  return key_template != nullptr ? CopyText(gsv, key_template, &external->key_template) : kOk;
}

constexpr std::int32_t NaturalSize(QdbValueType type) {
  return QdbIsInteger(type) ? kQdbIntBytes : type == QdbValueType::kFloat ? kQdbFloatBytes : 0;
}

StatusCode ReadConstant(GlobalState* gsv, QdbField* field, QdbValueType type, const char* text) {
  field->type = {QdbStorageKind::kConstant, type};
  field->size = type == QdbValueType::kText ? static_cast<std::int32_t>(std::strlen(text)) + 1 : NaturalSize(type);
  void* bytes = HEAP_alloc_huge(gsv, gsv->root_heap, field->size);
  if (bytes == nullptr) return ReportFailure(gsv, msg::kQdbOutOfMemory);
  field->constant = bytes;

  // A float that does not parse is zero.
  QdbValue value;
  const bool parsed = QdbParseValue(gsv, type, text, &value) == kOk;
  if (QdbIsInteger(type)) {
    if (!parsed) return ReportFailure(gsv, msg::kQdbBadConstantDate, text);
    return QDB_int_store(bytes, value.number, kQdbIntBytes, true);
  }
  std::memcpy(bytes, type == QdbValueType::kText ? static_cast<const void*>(text) : value.real.bytes.data(),
              field->size);
  return kOk;
}

StatusCode ReadExternal(GlobalState* gsv, const QdbSchema& schema, const QdbDataTable& table, QdbField* field,
                        const CdbEntry& entry) {
  ZUM_TRY(QDB_driver_options(gsv, &field->own_external, entry));
  QdbExternalDriver& used = field->external = field->own_external;
  for (const QdbExternalDriver& outer : {table.external, schema.external}) {
    if (used.driver == nullptr) used.driver = outer.driver;
    if (used.key_template == nullptr) used.key_template = outer.key_template;
  }
  if (used.driver != nullptr && used.key_template != nullptr) return kOk;
  const CdbKeyword& missing = used.driver == nullptr ? kDriverSpec : kDriverArgs;
  return ReportFailure(gsv, msg::kFieldExternalOptionMissing, missing.name, field->name);
}

/// What the keyword of a field adds to its name and flags.
StatusCode ReadKind(GlobalState* gsv, const QdbSchema& schema, const QdbDataTable& table, QdbField* field,
                    const CdbEntry& entry, const char* path) {
  using enum QdbStorageKind;
  switch (entry.keyword<Key>()) {
    case Key::kConstant:
      return ReadConstant(gsv, field, entry.choice<QdbValueType>(2), entry.text(3));
    case Key::kFixwidth:
      field->type = {kFixed, entry.choice<QdbValueType>(3)};
      field->size = entry.number(2);
      return kOk;
    case Key::kVarwidth:
      field->type = kVariable;
      ZUM_TRY(SetFileName(gsv, &field->file, entry.text(2)));
      return QDB_table_options(gsv, schema, &field->file, entry);
    case Key::kDispatch:
      field->type = kDispatch;
      ZUM_TRY(QDB_table_options(gsv, schema, &field->file, entry));
      field->file.packed = false;
      return kOk;
    case Key::kCompound:
      field->type = kCompound;
      if (gsv->compound_services == nullptr) return ReportFailure(gsv, msg::kFieldOperationNotOffered);
      return gsv->compound_services->parse(gsv, &entry, &field->elements, path);
    case Key::kIndirect:
      field->type = kIndirect;
      return CopyText(gsv, entry.text(2), &field->target_name);
    case Key::kAutoval:
      field->type = kAutomatic;
      field->auto_kind = entry.choice<QdbAutoKind>(2);
      return kOk;
    case Key::kWorm:
      field->type = {kWorm, entry.choice<QdbValueType>(2)};
      field->size = NaturalSize(field->type.value_type);
      return schema.flags.has(QdbSchemaFlag::kPacked) ? kOk : ReportFailure(gsv, msg::kQdbWormNotPacked, field->name);
    default:
      field->type = {kExternal, entry.choice<QdbValueType>(2)};
      field->size = NaturalSize(field->type.value_type);
      return ReadExternal(gsv, schema, table, field, entry);
  }
}

StatusCode QDB_read_fields(GlobalState* gsv, const QdbSchema& schema, QdbDataTable* table, const CdbEntry& table_entry,
                           const char* path) {
  for (const CdbEntry& entry : table_entry.entries()) {
    if (entry.keyword<Key>() < Key::kConstant || entry.keyword<Key>() > Key::kExternal) continue;
    const char* name = entry.text();
    if (QdbFieldNamed(gsv, schema, name) != nullptr) return ReportFailure(gsv, msg::kQdbDuplicateField, name);

    QdbField* field = QdbAppendField(gsv, table, name, {});
    if (field == nullptr) return kFailed;
    for (const auto& [key, flag] : kFlagOptions)
      field->flags.set(flag, entry.boolean_of(key));
    if (field->flags.has(QdbFieldFlag::kMinMax) && !schema.flags.has(QdbSchemaFlag::kPacked)) {
      return ReportFailure(gsv, msg::kQdbMinMaxNotPacked, name);
    }
    ZUM_TRY(ReadKind(gsv, schema, *table, field, entry, path));
  }
  return kOk;
}

/// Several tables may share a file as long as only one of them takes its record count from the file's size.
StatusCode CheckFileSharing(GlobalState* gsv, const QdbSchema& schema, const QdbDataTable* table) {
  for (const QdbDataTable* earlier = schema.tables; earlier != table; earlier = earlier->next) {
    if (table->num_records == 0 && earlier->num_records == 0 && earlier->file.name == table->file.name) {
      return ReportFailure(gsv, msg::kQdbDuplicateTable, table->file.name.data(), "num-records");
    }
  }
  return kOk;
}

StatusCode ReadTable(GlobalState* gsv, const QdbSchema& schema, QdbDataTable* table, const CdbEntry& entry,
                     const char* path) {
  ZUM_TRY(QDB_table_options(gsv, schema, &table->file, entry));
  ZUM_TRY(QDB_driver_options(gsv, &table->external, entry));
  ZUM_TRY(ReadAmount(gsv, entry, Key::kNumRecords, &table->num_records));
  ZUM_TRY(ReadAmount(gsv, entry, Key::kMaxRecords, &table->max_records));
  ZUM_TRY(SetFileName(gsv, &table->file, entry.text()));
  ZUM_TRY(CheckFileSharing(gsv, schema, table));
  return QDB_read_fields(gsv, schema, table, entry, path);
}

StatusCode ReadSchema(GlobalState* gsv, QdbHandle* db, const CdbEntry& descriptor) {
  QdbSchema* schema = db->schema = HeapNew<QdbSchema>(gsv, gsv->root_heap);
  if (schema == nullptr) return ReportFailure(gsv, msg::kQdbOutOfMemory);
  schema->priority = descriptor.number_of(Key::kPriority);
  schema->flags.set(QdbSchemaFlag::kPacked, descriptor.boolean_of(Key::kPacked, true));
  schema->flags.set(QdbSchemaFlag::kCollection, descriptor.boolean_of(Key::kCollection));
  schema->flags.set(QdbSchemaFlag::kEncrypt, descriptor.boolean_of(Key::kEncrypt));
  ZUM_TRY(QDB_driver_options(gsv, &schema->external, descriptor));

  QdbDataTable** end = &schema->tables;
  for (const CdbEntry& entry : descriptor.entries(Key::kDataTable)) {
    QdbDataTable* table = *end = HeapNew<QdbDataTable>(gsv, gsv->root_heap);
    if (table == nullptr) return ReportFailure(gsv, msg::kQdbOutOfMemory);
    end = &table->next;
    ZUM_TRY(ReadTable(gsv, *schema, table, entry, db->path.c_str()));
  }
  return kOk;
}

}  // namespace

StatusCode QDB_read_descriptor(GlobalState* gsv, QdbHandle* db, PathBuffer* instance_of) {
  ScopedCdb file(gsv);
  if (LoadFile(gsv, db->path.c_str(), &file) != kOk) return kFailed;
  const CdbEntry& descriptor = file.record();
  const char* other = descriptor.text_of(Key::kInstanceOf);
  if (other == nullptr) return ReadSchema(gsv, db, descriptor) == kOk ? kOk : kFailed;

  for (const Key key : {Key::kDataTable, Key::kPriority, Key::kPacked, Key::kCollection, Key::kEncrypt}) {
    if (descriptor.first(key) != nullptr) return ReportFailure(gsv, msg::kQdbWrapperWithSchema);
  }
  return instance_of == nullptr || PathAssign(gsv, other, instance_of) == kOk ? kQdbWrapper : kFailed;
}

StatusCode QDB_load_schema(GlobalState* gsv, QdbHandle* db, PathBuffer* instance_of) {
  ZUM_TRY(QDB_read_descriptor(gsv, db, instance_of));
  ZUM_TRY(QDB_add_field_table(gsv, db));
  ZUM_TRY(QDB_check_schema(gsv, db));
  return QDB_index_schema(gsv, db);
}

}  // namespace zum
