// The map file of a virtual collection:
//
//     $control: 1
//     virtual-collection: everything
//     {
//       node: letters
//       {
//         collection-path: "letters"
//       }
//       node: archive
//       {
//         node: old
//         {
//           collection-path: "@old/all.map"
//         }
//       }
//     }
#pragma once

#include "collection/record/collection.h"

namespace zum {

/// Makes a new handle the virtual collection of the map at its path, and opens or shares the members. One that cannot
/// be had, or that would make the collection contain itself, is reported and left out.
[[nodiscard]] StatusCode MapOpen(GlobalState* gsv, CollectionHandle* collection);

}  // namespace zum
