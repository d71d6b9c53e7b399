// The streams in which a gateway serves the text of documents.
#pragma once

#include "collection/gateways/gateway.h"

namespace zum {

/// The request's key is in the internal character set. After a failure nothing is left open.
[[nodiscard]] StatusCode PtlStreamOpen(GlobalState* gsv, PtlTable* table, const PtlStreamNewArgs& request,
                                       PtlStream** out);

/// The next item, in the internal character set, as a record that is valid until the following call; an empty one at
/// the end.
[[nodiscard]] StatusCode PtlStreamRead(GlobalState* gsv, PtlStream* stream, PtlStreamItems** out);

StatusCode PtlStreamClose(GlobalState* gsv, PtlStream* stream);

/// Ends the gateway's side of the stream, and takes it out of its table.
StatusCode DetachStream(GlobalState* gsv, PtlStream* stream);

}  // namespace zum
