// 16-bit ids for pointers. Ids run from 1, and the id removed last is given out first.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/function_ref.h"
#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct ObjectMap;

using ObjectId = std::uint16_t;
inline constexpr ObjectId kNoObject = 0;
/// The cursor of a walk that has ended.
inline constexpr ObjectId kObjectWalkEnd = 0xFFFF;

[[nodiscard]] StatusCode OMAP_new(GlobalState* gsv, ObjectMap** out);
/// The objects stay the caller's. A null map is ignored.
void OMAP_free(GlobalState* gsv, ObjectMap* map);

/// Gives `kNoObject`, after a report, when memory or the 65534 ids have run out.
[[nodiscard]] ObjectId OMAP_add(GlobalState* gsv, ObjectMap* map, void* object);
/// Null for an id that is not in use.
void* OMAP_get(const ObjectMap* map, ObjectId id);
/// `kFailed` for an id that is not in use.
StatusCode OMAP_remove(ObjectMap* map, ObjectId id);

/// The next object in id order from a cursor that starts at 0, or null at the end. Its id is `*cursor - 1`.
void* OMAP_next(const ObjectMap* map, ObjectId* cursor);

/// Writes a NUL-terminated description of an object into `room`.
using ObjectFormatter = FunctionRef<void(std::span<char> room, ObjectId id, void* object)>;

/// Reports the objects and then the free ids at the debug level.
void OMAP_dump(GlobalState* gsv, const ObjectMap* map, ObjectFormatter format);

}  // namespace zum
