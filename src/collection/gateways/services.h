// What the layers below need of the collections' gateways.
#pragma once

#include "core/base/function_ref.h"
#include "engine/doclist/gateway_fields.h"
#include "text/item_streams/gateway_services.h"

namespace zum {

/// For `GlobalState::gateway_services`.
extern const GatewayServices kGatewayStreams;
/// For `GlobalState::gateway_fields`.
extern const GatewayFieldServices kGatewayFields;

/// The `GatewayValueReader` of a collection whose gateway configuration has `copy` entries.
StatusCode ReadCopiedFields(GlobalState* gsv, CollectionHandle* collection, const char* key,
                            FunctionRef<StatusCode(const char* column, const char* text)> store);

}  // namespace zum
