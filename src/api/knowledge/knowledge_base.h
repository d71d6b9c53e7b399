// Opening and closing knowledge bases, and keeping their topics. Texts are in the internal character set, except the
// queries of a save, which are the application's.
#pragma once

#include "collection/knowledge/knowledge_base.h"
#include "zum/knowledge.h"

namespace zum {

/// Opens one knowledge base, or every one of a list file, for which `out` is left null. `out` may be null.
[[nodiscard]] StatusCode KbOpen(GlobalState* gsv, SessionHandle* session, KBHandle** out, const ZumKBOpenArgs& args);
/// Takes the handle out of every list of the instance, and closes its source with the last handle on it.
StatusCode KbClose(GlobalState* gsv, KBHandle* kb);

/// A null user word and a null alias leave them as they are; `ZUM_KB_DEFAULT_ALIAS` is the source's default name.
[[nodiscard]] StatusCode KbSetAlias(GlobalState* gsv, KBHandle* kb, void* user_data, const char* alias);

[[nodiscard]] StatusCode KbGetInfo(GlobalState* gsv, KBHandle* kb, const ZumKBGetInfoArgs& args,
                                   ZumKBGetInfoResult** out);

/// The file that a name of a list file names, or null when it names none.
const char* KbIsListFile(GlobalState* gsv, const char* name);
[[nodiscard]] StatusCode KbOpenList(GlobalState* gsv, SessionHandle* session, const char* file);

/// `name` and `parent` are internal; the query and the map are the application's.
[[nodiscard]] StatusCode KbSaveQuery(GlobalState* gsv, KBHandle* kb, const char* name, const char* parent,
                                     const ZumKBSaveQueryArgs& args);
[[nodiscard]] StatusCode KbDelete(GlobalState* gsv, KBHandle* kb, const char* name, const char* parent);

}  // namespace zum
