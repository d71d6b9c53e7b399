#pragma once

#include "core/runtime/services.h"

namespace zum::test {

/// A message database that serves the catalogue's texts from memory, laid out as the installed file is.
const MessageStore* CatalogueStore();

}  // namespace zum::test
