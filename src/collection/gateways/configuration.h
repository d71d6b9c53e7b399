// The file that names a gateway and says what to tell it:
//
//     $control: 1
//     gateway:
//     {
//       dda: "MailGateway"
//       repository: "/var/mail"
//       table: DOCUMENTS
//       {
//         copy: "Subject" "TITLE"
//       }
//     }
#pragma once

#include "collection/gateways/gateway.h"

namespace zum {

/// Fills the session's settings.
[[nodiscard]] StatusCode PtlCdbRead(GlobalState* gsv, PtlSession* session, const char* path);

}  // namespace zum
