#pragma once

#include <cstdint>

namespace zum {

/// A document's number among all that an instance has open, from 1. It lasts only as long as the instance.
using DocId = std::uint32_t;

}  // namespace zum
