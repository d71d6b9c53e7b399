/*
 * Builds the list of fields that an application sees, first from the style's document table and
 * then from the gateway's, if there is one. Each source has its own converter to the common
 * `ZumSchemaField`, and both pass through `Add`, which refuses a field whose type has no
 * counterpart. Names are kept as pointers into the two sources, so the list must not be used after
 * either is closed.
 */
#include "collection/setup/schema.h"

#include <string>

#include "collection/gateways/gateway.h"
#include "core/runtime/message.h"
#include "messages/collection_files.h"
#include "messages/collections.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

constexpr std::uint32_t kUnknownType = 0;

// Text is split by storage: dispatch fields get a type of their own, and other text is plain. A
// value type that no case names falls out of the switch as `kUnknownType`, which makes `Add` fail.
std::uint32_t SchemaType(QdbType type) {
  switch (type.value_type) {
    case QdbValueType::kText:
      return type.kind == QdbStorageKind::kDispatch ? ZUM_SCHEMA_DISPATCH : ZUM_SCHEMA_TEXT;
    case QdbValueType::kSigned:
      return ZUM_SCHEMA_SIGNED;
    case QdbValueType::kUnsigned:
      return ZUM_SCHEMA_UNSIGNED;
    case QdbValueType::kDate:
    case QdbValueType::kXdate:
      return ZUM_SCHEMA_DATE;
    case QdbValueType::kFloat:
      return ZUM_SCHEMA_FLOAT;
  }
  return kUnknownType;
}

std::uint32_t SchemaFlags(bool constant) { return ZUM_SCHEMA_ORDINARY | (constant ? ZUM_SCHEMA_CONSTANT : 0); }

ZumSchemaField OfTable(GlobalState* gsv, const QdbHandle* descriptor, FieldId field) {
  const QdbType type = QDBF_type(gsv, descriptor, field);
  return {.reserved = nullptr,
          .name = QDBF_name(gsv, descriptor, field),
          .type = SchemaType(type),
          .source = ZUM_SCHEMA_FROM_TABLE,
          .width = static_cast<std::uint32_t>(QDBF_width(gsv, descriptor, field)),
          .flags = SchemaFlags(type.kind == QdbStorageKind::kConstant)};
}

ZumSchemaField OfGateway(const PtlField& field) {
  std::uint32_t type = kUnknownType;
  if (field.type == PtlFieldType::kText) type = ZUM_SCHEMA_TEXT;
  if (field.type == PtlFieldType::kStream) type = ZUM_SCHEMA_DISPATCH;
  return {.reserved = nullptr,
          .name = field.name,
          .type = type,
          .source = ZUM_SCHEMA_FROM_GATEWAY,
          .width = field.width,
          .flags = SchemaFlags((field.flags & PtlField::kConstant) != 0)};
}

StatusCode Add(GlobalState* gsv, CollectionHandle* collection, const ZumSchemaField& field) {
  if (field.type == kUnknownType) return ReportFailure(gsv, msg::kSchemaTypeUnknown, field.name, collection->path);
  return collection->schema.push_back(field) == kOk ? kOk : ReportFailure(gsv, msg::kCollectionOutOfMemory);
}

}  // namespace

StatusCode IdxSchemaBuild(GlobalState* gsv, CollectionHandle* collection) {
  // Emptying the list first lets a rebuild start afresh instead of adding every field twice.
  IdxSchemaFree(collection);
  const QdbHandle* descriptor = collection->style_ddd;
  const std::int32_t count = descriptor != nullptr ? QDB_field_count(gsv, descriptor) : 0;
  for (FieldId field = 0; field < count; ++field) {
    const char* name = QDBF_name(gsv, descriptor, field);
    // A hidden field is skipped before its type is converted, so an unknown type there does not
    // fail the build.
    if (name != nullptr && IdxSchemaFieldVisible(gsv, descriptor, name)) {
      ZUM_TRY(Add(gsv, collection, OfTable(gsv, descriptor, field)));
    }
  }
  if (collection->document_table == nullptr) return kOk;
  // Gateway fields are all listed, without the visibility test that the table's fields undergo.
  for (const PtlField& field : collection->document_table->fields)
    ZUM_TRY(Add(gsv, collection, OfGateway(field)));
  return kOk;
}

void IdxSchemaFree(CollectionHandle* collection) { collection->schema.reset(); }

bool IdxSchemaFieldVisible(GlobalState* gsv, const QdbHandle* descriptor, std::string_view name) {
  constexpr std::size_t kSuffix = sizeof("_OF") - 1;
  if (name.empty() || name.front() == '_') return false;
  // Only the underscore's place is tested, so any ending of two characters after it counts. For
  // "TITLE_OF", with 8 characters, the one at index 5 is '_' and the owner is "TITLE". The size is
  // tested first because the subtraction would wrap for a shorter name.
  if (name.size() < kSuffix || name[name.size() - kSuffix] != '_') return true;
  const FieldId owner = QDBN_find_field(gsv, descriptor, std::string(name.substr(0, name.size() - kSuffix)).c_str());
  // A name that merely looks derived has no owner in the table and stays visible, as does one
  // whose owner is not of variable width.
  return owner < 0 || QDBF_type(gsv, descriptor, owner).kind != QdbStorageKind::kVariable;
}

}  // namespace zum
