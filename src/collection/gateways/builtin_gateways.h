// The driver tables of the gateways that the library brings.
#pragma once

#include <string_view>

#include "core/drivers/driver.h"

namespace zum {

DriverTable StubGateway();
DriverTable FileSystemGateway();
DriverTable TopicSetGateway();
DriverTable ThesaurusGateway();
DriverTable TopicFileGateway();

/// Whether the text file of topics can hold a topic of this name and query: each is one line of the file, "name:query",
/// and a line that begins with '#' is a comment.
bool SkbHolds(std::string_view name, std::string_view query);

}  // namespace zum
