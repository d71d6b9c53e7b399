// The filter "zone", which finds the zones and fields of HTML, mail, news and other marked-up text.
#pragma once

#include "text/filters/filter.h"

namespace zum {

/// `ZoneState::configure` has its options.
[[nodiscard]] StatusCode FltZoneInit(GlobalState* gsv, DstrFilter* filter);

}  // namespace zum
