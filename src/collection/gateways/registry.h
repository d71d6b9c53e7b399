// The gateways that an instance knows by name, and its default one.
#pragma once

#include "collection/gateways/gateway.h"

namespace zum {

struct PtlRegistry {
  PtlDriver* default_gateway = nullptr;
};

/// Makes the root's registry with the built-in gateways, unless it has one. It goes with the knowledge-base session.
[[nodiscard]] StatusCode PtlRegistryInit(GlobalState* gsv);

[[nodiscard]] StatusCode PtlRegister(GlobalState* gsv, const ZumSessionDefineGatewayArgs& definition);

/// A reference to the gateway of that name, or with null to the default one, for `DRVR_release`.
[[nodiscard]] StatusCode PtlResolve(GlobalState* gsv, const char* name, PtlDriver** out);

bool IsBuiltinGateway(const PtlDriver* driver);

}  // namespace zum
