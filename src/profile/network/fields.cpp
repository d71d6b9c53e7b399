/*
 * Keeps the document fields that queries test, as a list of attributes that each hold a current
 * value and the criteria to compare it with. FtabFldInsert adds a criterion and, when the name is
 * new, its attribute; FtabFldFree takes the attribute away again with its last criterion. During a
 * load, FtabAttrLoad puts a field's value into its attribute, stamps it with the profile's pass
 * and marks the criteria as hits. Attributes and texts live in the table's heap and criteria in
 * its pool, so FtabCreate has to come before any use of the table.
 */
#include "storage/database/fields.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/base/characters.h"
#include "core/base/global_state.h"
#include "core/hashing/string_hash.h"
#include "core/numbers/qfloat.h"
#include "core/runtime/heap.h"
#include "core/strings/strings.h"
#include "profile/network/profile.h"
#include "storage/database/database.h"
#include "storage/dates/date_format.h"
#include "storage/dates/date_parser.h"

namespace zum {
namespace {

constexpr std::size_t kNumberText = 64;

// Returns null when the copy fails; the loop tests the pointer as well, so that case passes
// through to the caller.
char* UpperCopy(GlobalState* gsv, Heap* heap, const char* name) {
  char* copy = PrfStrdup(gsv, heap, name);
  for (char* c = copy; c != nullptr && *c != '\0'; ++c)
    *c = ToUpper(gsv, *c);
  return copy;
}

bool SameValue(GlobalState* gsv, TopicOp op, const char* a, const char* b) {
  return op.has(Modifier::kCase) ? std::strcmp(a, b) == 0 : Stricmp(gsv, a, b) == 0;
}

// Walks the links rather than the nodes, so taking out the first attribute needs no special case.
// The attribute is not freed, and one that is not in the list changes nothing.
void Unlink(FtabAttr** first, FtabAttr* attribute) {
  FtabAttr** place = first;
  while (*place != nullptr && *place != attribute)
    place = &(*place)->next;
  if (*place != nullptr) *place = attribute->next;
}

/// Stores the value text of a field token. Its length, when given, counts the NUL, which the copy has even where the
/// application's text lacks it.
char* StoreText(GlobalState* gsv, Heap* heap, const char* text, std::size_t length) {
  // A length of 4 for "abc" gives 3 characters and a copy of 4 bytes, and a length of 1 gives an
  // empty string. Zero means that the length is unknown, and then the text must end in a NUL.
  const std::size_t characters = length > 0 ? length - 1 : std::strlen(text);
  auto* copy = static_cast<char*>(HEAP_alloc_huge(gsv, heap, characters + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, characters);
  copy[characters] = '\0';
  return copy;
}

}  // namespace

StatusCode FtabCreate(Profile* profile) {
  GlobalState* gsv = profile->gsv;
  Ftab* table = HeapNew<Ftab>(gsv, gsv->root_heap, HeapColor::kSession);
  profile->fields = table;
  // The first part that fails ends the chain, and FtabDestroy then releases a table that is
  // missing or partly built.
  if (table != nullptr && PrfPoolNew(gsv, &table->criteria, sizeof(FtabCrit)) == kOk &&
      (table->heap = HEAP_create(gsv, 0, 0, "PrfFtab")) != nullptr) {
    return kOk;
  }
  FtabDestroy(profile);
  return PrfReportNoMemory(gsv, "FtabCreate");
}

void FtabDestroy(Profile* profile) {
  GlobalState* gsv = profile->gsv;
  Ftab* table = std::exchange(profile->fields, nullptr);
  if (table == nullptr) return;
  // Names, value texts and attributes come from this heap, so destroying it frees them without a
  // walk over the list.
  if (table->heap != nullptr) HEAP_destroy(gsv, table->heap);
  PrfPoolFree(gsv, table->criteria);
  HEAP_free(gsv, gsv->root_heap, table);
}

FtabAttr* FtabLookup(Profile* profile, const char* name) {
  GlobalState* gsv = profile->gsv;
  // FtabFind hashes the upper-cased name and this the name as given, so a match relies on
  // UTL_hash_fold giving one value for both. Comparing hashes first spares string compares;
  // Stricmp settles names that share a hash.
  const std::uint16_t hash = UTL_hash_fold(gsv, name);
  FtabAttr* attribute = profile->fields->first;
  while (attribute != nullptr && !(attribute->hash == hash && Stricmp(gsv, attribute->name, name) == 0))
    attribute = attribute->next;
  return attribute;
}

// Adds an attribute without looking for an existing one, so callers try FtabLookup first, as
// FtabFldInsert does.
FtabAttr* FtabFind(Profile* profile, const char* name) {
  GlobalState* gsv = profile->gsv;
  Ftab* table = profile->fields;
  auto* attribute = HeapNew<FtabAttr>(gsv, table->heap);
  char* upper = attribute != nullptr ? UpperCopy(gsv, table->heap, name) : nullptr;
  if (upper == nullptr) {
    HEAP_free(gsv, table->heap, attribute);
    PrfReportNoMemory(gsv, "FtabFind");
    return nullptr;
  }
  attribute->name = upper;
  attribute->hash = UTL_hash_fold(gsv, upper);
  // A name that the documents database does not know stays a text field.
  attribute->type = QdbValueType::kText;
  if (const FieldId field = QDBN_find_field(gsv, profile->documents, upper); field >= 0) {
    attribute->type = QDBF_type(gsv, profile->documents, field).value_type;
  }
  attribute->next = std::exchange(table->first, attribute);
  return attribute;
}

// Values are compared as the query wrote them, not as converted, so on a numeric field "7" and
// "07" are two criteria.
FtabCrit* FtabFldFind(Profile* profile, const char* name, TopicOp op, const char* value) {
  const FtabAttr* attribute = FtabLookup(profile, name);
  FtabCrit* criterion = attribute != nullptr ? attribute->criteria : nullptr;
  while (criterion != nullptr &&
         !(criterion->node.op() == op && SameValue(profile->gsv, op, criterion->value_text, value))) {
    criterion = criterion->next;
  }
  return criterion;
}

FtabCrit* FtabFldInsert(Profile* profile, const char* name, TopicOp op, const char* value) {
  GlobalState* gsv = profile->gsv;
  Ftab* table = profile->fields;
  FtabAttr* attribute = FtabLookup(profile, name);
  if (attribute == nullptr) attribute = FtabFind(profile, name);
  if (attribute == nullptr) return nullptr;
  auto* criterion = PoolGet<FtabCrit>(gsv, table->criteria);
  char* text = criterion != nullptr ? PrfStrdup(gsv, table->heap, value) : nullptr;
  if (text == nullptr) {
    if (criterion != nullptr) PrfPoolPut(gsv, table->criteria, criterion);
    // An attribute left without criteria is removed, which undoes the FtabFind above; one that
    // other criteria use stays.
    if (attribute->criteria == nullptr) {
      Unlink(&table->first, attribute);
      HEAP_free_huge(gsv, table->heap, attribute->name);
      HEAP_free(gsv, table->heap, attribute);
    }
    PrfReportNoMemory(gsv, "FtabFldInsert");
    return nullptr;
  }
  criterion->node.kind = NodeKind::kField;
  criterion->node.set_op(op);
  criterion->attribute = attribute;
  // The criterion owns this copy, which FtabFldFree gives back to the table's heap.
  criterion->value_text = text;
  // A value that is none of the field's type compares as zero.
  if (FtabConvert(gsv, attribute->type, &criterion->value, text) != kOk) criterion->value = QdbValue();
  criterion->next = std::exchange(attribute->criteria, criterion);
  return criterion;
}

void FtabFldFree(Profile* profile, FtabCrit* criterion) {
  GlobalState* gsv = profile->gsv;
  Ftab* table = profile->fields;
  FtabAttr* attribute = criterion->attribute;
  FtabCrit** place = &attribute->criteria;
  while (*place != nullptr && *place != criterion)
    place = &(*place)->next;
  if (*place != nullptr) *place = criterion->next;
  HEAP_free_huge(gsv, table->heap, criterion->value_text);
  PrfPoolPut(gsv, table->criteria, criterion);
  // While other criteria remain, they still need the attribute's name and current value.
  if (attribute->criteria != nullptr) return;
  Unlink(&table->first, attribute);
  HEAP_free_huge(gsv, table->heap, attribute->name);
  HEAP_free_huge(gsv, table->heap, attribute->value_text);
  HEAP_free(gsv, table->heap, attribute);
}

// Clears the output first, so a type without a case here yields an empty value and kOk, and a date
// that does not parse leaves the value empty. Text and integer types return kOk whatever the text;
// dates and floats can fail.
StatusCode FtabConvert(GlobalState* gsv, QdbValueType type, QdbValue* out, const char* text) {
  *out = QdbValue();
  switch (type) {
    case QdbValueType::kText:
      *out = QdbValue(std::string_view(text));
      return kOk;
    case QdbValueType::kSigned:
    case QdbValueType::kUnsigned:
      *out = STR_atoi(text);
      return kOk;
    case QdbValueType::kDate: {
      DATE date{};
      ZUM_TRY(DT_parse(gsv, text, &date));
      *out = date;
      return kOk;
    }
    case QdbValueType::kFloat:
      return QFLOAT_parse(gsv, text, &out->real);
    case QdbValueType::kXdate: {
      XDATE date{};
      ZUM_TRY(DT_xparse(gsv, text, &date));
      *out = date;
      return kOk;
    }
    default:
      return kOk;
  }
}

void FtabFormat(GlobalState* gsv, QdbValueType type, char* buffer, std::size_t size, std::int32_t number) {
  // The cast to 32 bits comes before the widening to unsigned long, so -1 prints as 4294967295
  // even where long has 64 bits. The default case prints the same number as -1.
  const auto as_unsigned = static_cast<std::uint32_t>(number);
  switch (type) {
    case QdbValueType::kUnsigned:
      std::snprintf(buffer, size, "%lu", static_cast<unsigned long>(as_unsigned));
      return;
    case QdbValueType::kDate:
      // A number that cannot be formatted as a date is shown in plain digits, so the buffer gets
      // text either way.
      if (DT_format(gsv, nullptr, DATE{as_unsigned}, buffer, size) != kOk)
        std::snprintf(buffer, size, "%lu", static_cast<unsigned long>(as_unsigned));
      return;
    case QdbValueType::kXdate:
      if (DT_xformat(gsv, nullptr, XDATE{as_unsigned}, buffer, size) != kOk)
        std::snprintf(buffer, size, "%lu", static_cast<unsigned long>(as_unsigned));
      return;
    default:
      std::snprintf(buffer, size, "%ld", static_cast<long>(number));
  }
}

StatusCode FtabAttrLoad(Profile* profile, const DstrFieldValue& field) {
  GlobalState* gsv = profile->gsv;
  Heap* heap = profile->fields->heap;
  FtabAttr* attribute = field.name != nullptr ? FtabLookup(profile, field.name) : nullptr;
  // A field that no criterion names is skipped and is not an error.
  if (attribute == nullptr) return kOk;
  // The stamp stays 0 until the new value is in place, so a return on failure does not leave the
  // old pass on a half-replaced attribute. The old stamp is kept to tell the first load of this
  // pass from a repeat.
  const std::uint32_t loaded = std::exchange(attribute->stamp, 0);
  attribute->value = QdbValue();
  HEAP_free_huge(gsv, heap, std::exchange(attribute->value_text, nullptr));

  // A value without text is the token's number, shown as the field's type shows it.
  std::array<char, kNumberText> number_text;
  const char* text = field.text;
  // Zero makes StoreText measure the number text itself, whatever length the token gave.
  std::size_t length = field.text != nullptr ? field.length : 0;
  const auto number = static_cast<std::int32_t>(field.number);
  // Text and float fields are left out. For them the number is written as signed digits and goes
  // through FtabConvert, so 5 becomes the text "5" or the float 5.
  const bool is_number =
      text == nullptr && attribute->type != QdbValueType::kText && attribute->type != QdbValueType::kFloat;
  if (text == nullptr) {
    FtabFormat(gsv, is_number ? attribute->type : QdbValueType::kSigned, number_text.data(), number_text.size(),
               number);
    text = number_text.data();
  }
  attribute->value_text = StoreText(gsv, heap, text, length);
  if (attribute->value_text == nullptr) return PrfReportNoMemory(gsv, "FtabAttrLoad");
  // The number is taken as it is, so the value does not depend on parsing a formatted date back.
  if (is_number) {
    attribute->value = number;
  } else if (FtabConvert(gsv, attribute->type, &attribute->value, attribute->value_text) != kOk) {
    return PrfReportStatus(gsv, kFailed, attribute->name, 0);
  }
  attribute->stamp = profile->pass;
  // A field met again in the same pass replaces the value, but its criteria were already marked
  // the first time.
  if (loaded == profile->pass) return kOk;
  for (FtabCrit* criterion = attribute->criteria; criterion != nullptr; criterion = criterion->next)
    PrfMarkHits(profile, &criterion->node);
  return kOk;
}

}  // namespace zum
