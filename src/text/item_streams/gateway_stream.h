// The stream of the items that a gateway serves for a document.
#pragma once

#include "core/streams/stream.h"
#include "text/item_streams/gateway_services.h"

namespace zum {

/// Opens the gateway's stream for `request`. The result is ready to be read, and cannot be opened again. Every failure
/// gives `kFailed` and null.
[[nodiscard]] StatusCode DstrPtlNew(GlobalState* gsv, PtlTable* table, const PtlStreamNewArgs& request, Dstr** out);

}  // namespace zum
