/*
 * Turns the ways in which a gateway method can let its caller down into messages that carry the
 * gateway's entry name and the method's name.
 */
#include "collection/gateways/methods.h"

#include "core/runtime/message.h"
#include "messages/gateways.h"

namespace zum {

StatusCode ReportMissingMethod(GlobalState* gsv, const PtlSession* session, const char* name) {
  return ReportFailure(gsv, msg::kGatewayLacksMethod, session->driver->entry_name, name);
}

StatusCode ReportMalformedAnswer(GlobalState* gsv, const PtlSession* session, const char* name) {
  return ReportFailure(gsv, msg::kGatewayAnswerMalformed, session->driver->entry_name, name);
}

StatusCode ReportFailedMethod(GlobalState* gsv, const PtlSession* session, const char* name, int answer) {
  // The raw answer is dropped here; it reaches a message only for gateways that are not built in.
  if (session->built_in) return kFailed;
  return ReportFailure(gsv, msg::kGatewayMethodFailed, session->driver->entry_name, name, answer);
}

}  // namespace zum
