// Stands in for a gateway that cannot be found, so that its collection can still be searched.

#include "collection/gateways/builtin_gateways.h"
#include "collection/gateways/methods.h"
#include "collection/record/collection.h"
#include "core/runtime/message.h"
#include "messages/gateways.h"

namespace zum {
namespace {

// Only ever read, though the method's signature cannot say so.
constexpr PtlStreamItem kEndItem = {.type = ZUM_ITEM_END};
constexpr PtlStreamItems kEndOfStream = {sizeof(PtlStreamItems), ZUM_RECORD_VERSION, sizeof(PtlStreamItem), 1,
                                         const_cast<PtlStreamItem*>(&kEndItem)};

std::int16_t PtlStubStreamNew(void* app_data, void* /*table*/, void** stream, const PtlStreamNewArgs* args) {
  const auto* collection = static_cast<const CollectionHandle*>(args->collection);
  MSG_report(StateOfGateway(app_data), MessageLevel::kWarning, msg::kGatewayIsStub, args->field, args->key,
             collection != nullptr ? collection->path.c_str() : "");
  *stream = nullptr;
  return kOk;
}

std::int16_t PtlStubStreamRead(void* /*app_data*/, void* /*stream*/, PtlStreamItems** out) {
  *out = const_cast<PtlStreamItems*>(&kEndOfStream);
  return kOk;
}

}  // namespace

DriverTable StubGateway() {
  static const DriverEntry kEntries[] = {
      method::kStreamNew.is(PtlStubStreamNew),
      method::kStreamRead.is(PtlStubStreamRead),
  };
  return {ZUM_STUB_GATEWAY, kGatewayKind, kEntries};
}

}  // namespace zum
