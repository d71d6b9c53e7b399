// The driver tables of the gateways that the library brings.
#pragma once

#include "core/drivers/driver.h"

namespace zum {

DriverTable StubGateway();
DriverTable FileSystemGateway();
DriverTable TopicSetGateway();
DriverTable ThesaurusGateway();
DriverTable TopicFileGateway();

}  // namespace zum
