/*
 * Keeps the fields of a `GlobalState` in a registry that the first `DlfdNew` creates. Named fields
 * sit in a hash table and numbered ones in an object map, and the first character of a name tells
 * which to search. Creation registers the record first and then builds its values and program.
 * Fields are counted by reference through their names, and the release that brings the count to
 * zero takes the field out of its table and frees it. `DlfdTerm` ignores the counts.
 */
#include "engine/doclist/tfields.h"

#include <utility>

#include "core/base/scope_guard.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "messages/tfields.h"

namespace zum {

// `default_security` is an owned copy of a name, and while it is set the registry holds one
// reference to that field.
struct TFieldRegistry {
  HashTable* named;
  ObjectMap* numbered;
  char* default_security;
};

namespace {

// The most that fits the four digits of "#%4.4d".
constexpr ObjectId kMaxTFieldNumber = 9999;
constexpr std::string_view kPrivatePrefix = "$$";
constexpr std::size_t kOwnerDigits = 4;

// Skips the leading '#'. "#0042" gives 42, while "#0" and "#10000" are out of range and give
// `kNoObject`.
ObjectId NumberOf(const char* name) {
  const std::int32_t number = STR_atoi(name + 1);
  return number > 0 && number <= kMaxTFieldNumber ? static_cast<ObjectId>(number) : kNoObject;
}

// The field owns this copy, and `Destroy` frees it.
StatusCode CopyName(GlobalState* gsv, TField* field, const char* name) {
  field->key = HEAP_strdup(gsv, gsv->root_heap, name, HeapColor::kTField);
  return field->key != nullptr ? kOk : ReportFailure(gsv, msg::kTFieldOutOfMemory);
}

// Names from callers must start with '$'. One with '#' is refused, because those numbers are dealt
// out by the object map.
StatusCode RegisterNamed(GlobalState* gsv, TField* field, const char* name) {
  if (*name != '$') return ReportFailure(gsv, msg::kTFieldBadName, name);
  if (DlfdFind(gsv, name, HashMiss::kQuiet) != nullptr) return ReportFailure(gsv, msg::kTFieldExists, name);
  ZUM_TRY(CopyName(gsv, field, name));
  HASH_insert(gsv, gsv->tfields->named, field);
  return kOk;
}

// The map picks the number, so the field has to be inserted before its name can be made: number 7
// becomes "#0007". If the number is too large or the copy fails, the entry is taken out again,
// since the caller then frees the record.
StatusCode RegisterNumbered(GlobalState* gsv, TField* field) {
  const ObjectId number = OMAP_add(gsv, gsv->tfields->numbered, field);
  if (number == kNoObject) return kFailed;
  TFieldName name;
  STR_snprintf(gsv, name.data(), name.size(), "#%4.4d", number);
  if (number <= kMaxTFieldNumber && CopyName(gsv, field, name.data()) == kOk) return kOk;
  OMAP_remove(gsv->tfields->numbered, number);
  return kFailed;
}

// For `kPresence` the vector stores marks only, but the field's width reads `kBit`. A computed
// field keeps `values` null, which other functions test for.
StatusCode MakeValues(GlobalState* gsv, TField* field) {
  switch (field->kind) {
    case TFieldKind::kStored:
      return TDIM_new(gsv, field->width, &field->values);
    case TFieldKind::kPresence:
      field->width = VectorKind::kBit;
      return TDIM_new(gsv, VectorKind::kPresence, &field->values);
    case TFieldKind::kComputed:
      return kOk;
  }
  return MSG_internal_code(gsv, kFailed);
}

// The name must outlive the removal from the table, because both branches use it to find the
// entry. So the key is freed after that, and the record last.
void Destroy(GlobalState* gsv, TField* field) {
  EvprogFree(gsv, field->program);
  TDIM_free(gsv, field->values);
  if (*field->name() == '#') {
    OMAP_remove(gsv->tfields->numbered, NumberOf(field->name()));
  } else {
    HASH_delete(gsv, gsv->tfields->named, field, HashMiss::kQuiet);
  }
  HEAP_free(gsv, gsv->root_heap, field->name());
  HeapDelete(gsv, gsv->root_heap, field);
}

}  // namespace

StatusCode DlfdInit(GlobalState* gsv) {
  if (gsv->tfields != nullptr) return kOk;
  auto registry = MakeHeapPtr<TFieldRegistry>(gsv, gsv->root_heap, HeapColor::kTField);
  if (registry && HASH_new(gsv, "DFLD", &registry->named) == kOk && OMAP_new(gsv, &registry->numbered) == kOk) {
    // Set only once both tables exist, so a non-null registry is complete.
    gsv->tfields = registry.release();
    return kOk;
  }
  if (registry) HASH_free(gsv, registry->named);
  return MSG_internal(gsv, kInternalError, "DlfdInit");
}

StatusCode DlfdTerm(GlobalState* gsv) {
  TFieldRegistry* registry = gsv->tfields;
  if (registry == nullptr) return kOk;
  for (const TFieldNaming naming : {TFieldNaming::kNamed, TFieldNaming::kNumbered}) {
    TFieldCursor cursor;
    // `Destroy` removes the field just returned from the table being walked, which `DlfdNext`
    // permits. It also reads `gsv->tfields`, so that pointer is cleared only after both walks.
    while (TField* field = DlfdNext(gsv, &cursor, naming))
      Destroy(gsv, field);
  }
  HASH_free(gsv, registry->named);
  OMAP_free(gsv, registry->numbered);
  // Only the name is left to free here: the field it refers to went with the others.
  HEAP_free(gsv, gsv->root_heap, registry->default_security);
  HeapDelete(gsv, gsv->root_heap, std::exchange(gsv->tfields, nullptr));
  return kOk;
}

StatusCode DlfdNew(GlobalState* gsv, const char* name, const DlfdNewArgs& args, TField** out) {
  *out = nullptr;
  ZUM_TRY(DlfdInit(gsv));
  auto record = MakeHeapPtr<TField>(gsv, gsv->root_heap, HeapColor::kTField);
  if (!record) return ReportFailure(gsv, msg::kTFieldOutOfMemory);
  // If registration fails, the record is in neither table and its `HeapPtr` alone frees it.
  ZUM_TRY(*name != '\0' ? RegisterNamed(gsv, record.get(), name) : RegisterNumbered(gsv, record.get()));

  TField* field = record.release();
  // The field is now in a table, so a later failure must go through `Destroy`; freeing the record
  // alone would leave a dangling entry.
  ScopeGuard undo([&] { Destroy(gsv, field); });
  field->kind = args.kind;
  field->width = args.width;
  field->partial_cache = args.partial_cache;
  if (MakeValues(gsv, field) != kOk) return kFailed;
  // A tree is compiled for whatever kind was asked, so a stored field can have both values and a
  // program.
  if (args.tree != kNoTopic && EvprogNew(gsv, &field->program, args.tree, args.context) != kOk) return kFailed;
  undo.dismiss();
  *out = field;
  return kOk;
}

// A null name, a name without '$' or '#', and a search before the registry exists are all plain
// misses.
TField* DlfdFind(GlobalState* gsv, const char* name, HashMiss on_miss) {
  TField* field = nullptr;
  if (gsv->tfields != nullptr && IsTFieldName(name)) {
    field = *name == '#' ? static_cast<TField*>(OMAP_get(gsv->tfields->numbered, NumberOf(name)))
                         : static_cast<TField*>(HASH_find(gsv, gsv->tfields->named, name, HashMiss::kQuiet));
  }
  if (field == nullptr && on_miss == HashMiss::kReport)
    ReportError(gsv, msg::kNoSuchTField, name != nullptr ? name : "");
  return field;
}

StatusCode DlfdAddRef(GlobalState* gsv, const char* name) {
  TField* field = DlfdFind(gsv, name, HashMiss::kReport);
  if (field == nullptr) return kFailed;
  ++field->references;
  return kOk;
}

StatusCode DlfdRelease(GlobalState* gsv, const char* name) {
  TField* field = DlfdFind(gsv, name, HashMiss::kReport);
  if (field == nullptr) return kFailed;
  // A new field starts at 1: one `DlfdAddRef` makes 2, and the second release then destroys it. A
  // caller that passed the field's own `name()` must not use that pointer afterwards.
  if (--field->references <= 0) Destroy(gsv, field);
  return kOk;
}

StatusCode DlfdKeep(GlobalState* gsv, const char* name, TFieldName* kept) {
  if (name == nullptr || *name == '\0') return kOk;
  // A longer name is refused rather than cut, because `DlfdDrop` must find the field again by this
  // copy. 38 characters fit, 39 do not. The test comes before the reference is taken, so a refusal
  // leaves the count alone.
  if (std::string_view(name).size() >= kept->size()) return ReportFailure(gsv, msg::kTFieldBadName, name);
  ZUM_TRY(DlfdAddRef(gsv, name));
  STR_copy(gsv, kept->data(), name, kept->size());
  return kOk;
}

// `kept` takes over the reference the field is born with, so none is added.
StatusCode DlfdNewNumbered(GlobalState* gsv, const DlfdNewArgs& args, TFieldName* kept) {
  TField* field = nullptr;
  ZUM_TRY(DlfdNew(gsv, "", args, &field));
  STR_copy(gsv, kept->data(), field->name(), kept->size());
  return kOk;
}

// Clearing the name makes a second drop do nothing.
void DlfdDrop(GlobalState* gsv, TFieldName* kept) {
  if (kept->front() != '\0') DlfdRelease(gsv, kept->data());
  *kept = {};
}

TField* DlfdNext(GlobalState* gsv, TFieldCursor* cursor, TFieldNaming naming) {
  if (gsv->tfields == nullptr) return nullptr;
  if (naming == TFieldNaming::kNamed) return static_cast<TField*>(HASH_next(gsv->tfields->named, &cursor->named));
  return static_cast<TField*>(OMAP_next(gsv->tfields->numbered, &cursor->numbered));
}

// The pointers are borrowed and last only as long as the field. On a miss `out` is reset to its
// defaults.
StatusCode DlfdGetInfo(GlobalState* gsv, const char* name, TFieldInfo* out) {
  const TField* field = DlfdFind(gsv, name, HashMiss::kReport);
  *out = field != nullptr ? TFieldInfo{field->values, field->program, field->width} : TFieldInfo();
  return field != nullptr ? kOk : kFailed;
}

StatusCode DlfdDeleteRange(GlobalState* gsv, TField* field, DocId first, std::uint32_t count) {
  return field->values != nullptr ? TDIM_delete_range(gsv, field->values, first, count) : kFailed;
}

StatusCode DfldCopy(GlobalState* gsv, const char* target, const char* source) {
  TFieldInfo to;
  TFieldInfo from;
  ZUM_TRY(DlfdGetInfo(gsv, target, &to));
  ZUM_TRY(DlfdGetInfo(gsv, source, &from));
  return to.values != nullptr && from.values != nullptr ? TDIM_copy(gsv, to.values, from.values) : kFailed;
}

const char* DlfdDefaultSecurity(GlobalState* gsv, const char* name) {
  TFieldRegistry* registry = gsv->tfields;
  if (registry == nullptr) return nullptr;
  if (name == nullptr) return registry->default_security;

  HeapPtr<char> copy(gsv, gsv->root_heap, HEAP_strdup(gsv, gsv->root_heap, name, HeapColor::kTField));
  // The new reference is taken before the old one is released. If the name is already the default,
  // the count would otherwise touch zero and destroy the field.
  if (copy && DlfdAddRef(gsv, name) == kOk) {
    if (registry->default_security != nullptr) DlfdRelease(gsv, registry->default_security);
    // The new copy moves into the registry and the old name into `copy`, which frees it on return.
    // Until then `name` may safely point at the old string.
    copy.reset(std::exchange(registry->default_security, copy.release()));
  }
  return registry->default_security;
}

std::string DlfdName(GlobalState* gsv, std::uint16_t owner, std::string_view name) {
  const bool is_private = name.starts_with(kPrivatePrefix);
  // Cuts the six characters of "$$" and the owner's digits, so "$$002a$name" gives "$name". A
  // shorter private name becomes empty instead of overrunning.
  if (owner == 0 && is_private) name.remove_prefix(std::min(name.size(), kPrivatePrefix.size() + kOwnerDigits));
  if (owner == 0 || is_private || name.empty() || !IsTFieldName(name.data())) return std::string(name);
  TFieldName private_name;
  STR_snprintf(gsv, private_name.data(), private_name.size(), "$$%4.4x%s", owner, name);
  return private_name.data();
}

}  // namespace zum
