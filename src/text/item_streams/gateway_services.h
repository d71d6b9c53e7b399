// What the layers below the collections need of the gateways. The gateway registry fills the table and sets
// `GlobalState::gateway_services`, which is null until then.
#pragma once

#include "core/base/status.h"
#include "zum/streams.h"

namespace zum {

struct GlobalState;
struct PtlStream;
struct PtlTable;

struct GatewayServices {
  /// `PtlStreamOpen`: after a failure nothing is left open.
  StatusCode (*stream_open)(GlobalState* gsv, PtlTable* table, const PtlStreamNewArgs& request,
                            PtlStream** out) = nullptr;
  /// `PtlStreamRead`: the next items, in the internal character set.
  StatusCode (*stream_read)(GlobalState* gsv, PtlStream* stream, PtlStreamItems** out) = nullptr;
  /// `PtlStreamClose`.
  StatusCode (*stream_close)(GlobalState* gsv, PtlStream* stream) = nullptr;
};

}  // namespace zum
