// Zone files, which give the rules of a format that is not built in:
//
//     $control: 1
//     zonespec:
//     {
//       header: Subject
//         /field = yes
//       element: *
//       element: p
//         /ignore = yes
//       entity: copy "(c)"
//     }
//
// "*" makes a zone of every header or element that is not listed.
#pragma once

#include "core/base/status.h"
#include "text/zones/zone_rules.h"

namespace zum {

struct CDB;

/// The rules lie in `owner`, which the caller frees with `CDB_free`. A failure changes neither result.
[[nodiscard]] StatusCode ZoneSpecRead(GlobalState* gsv, const char* path, ZoneRules* rules, CDB** owner);

/// Displays the rules as a zone file.
[[nodiscard]] StatusCode ZoneSpecWrite(GlobalState* gsv, const ZoneRules& rules);

}  // namespace zum
