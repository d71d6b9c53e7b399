// The workers of the session functions.
#pragma once

#include "collection/handles/records.h"
#include "collection/handles/session.h"

namespace zum {

/// Starts an instance, and makes its first session.
[[nodiscard]] ZumStatus SesNew(ZumSessionNewArgs* args, SessionHandle** out);

/// The first session has no `parent`.
[[nodiscard]] StatusCode SesSpawn(RootObject* root, const SessionHandle* parent, const ZumSessionSpawnArgs& args,
                                  SessionHandle** out);

/// Frees a session and all that it owns, as soon as no callback runs. The call frame ends an instance that has none.
StatusCode SesFree(GlobalState* gsv, SessionHandle* session);

[[nodiscard]] StatusCode SesSetInfo(SessionHandle* session, const ZumSessionSetInfoArgs& args);

/// Sets each of the session's default lists whose count is not 0.
[[nodiscard]] StatusCode SetDefaults(SessionHandle* session, std::int16_t collection_count,
                                     const ZumCollection* collections, std::int16_t kb_count, const ZumKB* kbs);

/// Fills the new result `info`.
[[nodiscard]] StatusCode SesGetInfo(SessionHandle* session, const ZumSessionGetInfoArgs& args,
                                    ZumSessionGetInfoResult* info);

/// What can be told without a session.
const ZumSessionGetInfoResult* LibraryInfo();

}  // namespace zum
