/*
 * Routes an access to a field that a gateway serves, once the field's name has been found in the
 * list that `fields_of` gives for the collection. Type, size and file name are answered from that
 * description alone, without asking the gateway. Text, typed values, updates and streams go on to
 * the function pointers of `GatewayFieldServices`, which need the document's key; when the caller
 * has none, it is read from the list first.
 */
#include "engine/doclist/gateway_fields.h"

#include "core/base/characters.h"
#include "core/strings/strings.h"
#include "engine/doclist/access.h"
#include "engine/partition/partition.h"

namespace zum {
namespace {

constexpr std::size_t kKeySize = 256;

StatusCode AskGateway(GlobalState* gsv, Dlst* list, DlstEntry entry, CollectionHandle* collection, const char* key,
                      const char* field, AccessMode mode, DlstAccessArgs* args) {
  // Declared outside the branch because `key` may point into it until the gateway call returns.
  std::array<char, kKeySize> own_key;
  if (key == nullptr) {
    // Were the gateway to serve the key too, there would be nothing to ask it with.
    if (Stricmp(gsv, field, kKeyField) == 0) return kFailed;
    if (DlstFieldText(gsv, list, entry, kKeyField, own_key) != kOk) return kFailed;
    key = own_key.data();
  }
  const GatewayFieldServices& gateway = *gsv->gateway_fields;
  if (mode == AccessMode::kSetText) return gateway.update(gsv, collection, key, field, args->source);
  if (mode == AccessMode::kStream) {
    const DstrDocRef document = {.list = list, .key = static_cast<std::int32_t>(entry)};
    return gateway.open_stream(gsv, collection, key, field, document, &args->stream);
  }
  return gateway.read(gsv, collection, key, field, {args->buffer, static_cast<std::size_t>(args->size)});
}

}  // namespace

const GatewayField* PtlUtlFieldFind(GlobalState* gsv, const CollectionHandle* collection, const char* name) {
  // Both tests come first: `fields_of` is reached through the services, and these may not be set.
  if (collection == nullptr || gsv->gateway_fields == nullptr) return nullptr;
  for (const GatewayField& field : gsv->gateway_fields->fields_of(collection)) {
    if (Stricmp(gsv, field.name, name) == 0) return &field;
  }
  return nullptr;
}

StatusCode PtlUtlAccess(GlobalState* gsv, Dlst* list, DlstEntry entry, CollectionHandle* collection, const char* key,
                        const char* field, AccessMode mode, DlstAccessArgs* args) {
  const GatewayField* served = PtlUtlFieldFind(gsv, collection, field);
  if (served == nullptr) return kFailed;
  // The type is filled in before the gateway is asked, so a typed value has it even if the read
  // then fails. A text field answers `kFixed`, a stream field `kDispatch`.
  if (mode == AccessMode::kType || mode == AccessMode::kTypedValue) {
    if (served->kind != GatewayFieldKind::kText && served->kind != GatewayFieldKind::kStream) return kFailed;
    args->type = served->kind == GatewayFieldKind::kText ? QdbStorageKind::kFixed : QdbStorageKind::kDispatch;
  }
  switch (mode) {
    using enum AccessMode;
    case kType:
      return kOk;
    case kSize:
      args->number = served->max_length;
      return kOk;
    case kFileName:
      STR_copy(gsv, args->buffer, kGatewayStreamFileName, args->size);
      return kOk;
    case kGetText:
    case kTypedValue:
    case kSetText:
    case kStream:
      return AskGateway(gsv, list, entry, collection, key, field, mode, args);
    default:
      return kFailed;
  }
}

}  // namespace zum
