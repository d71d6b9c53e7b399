#pragma once

#include <cstdint>

#include "collection/handles/root.h"
#include "core/language/character_map.h"
#include "topic/model/topic.h"

namespace zum {

struct TField;

/// The application's working context. Whoever makes a handle for it enters that in its list below, and the handle's
/// `release` takes it out again; freeing the session releases whatever is left.
struct SessionHandle : ZumSessionObject {
  void* user_data = nullptr;
  Task* task = nullptr;  ///< The parent of its searches' tasks; null without threads.

  HandleVector<CollectionHandle> collections;  ///< Those that it opened, oldest first.
  HandleList<KBHandle> knowledge_bases;
  HandleList<SearchHandle> searches;
  HandleList<QParserHandle> parsers;
  HandleList<AssistHandle> assists;
  HandleList<DocStreamHandle> streams;
  HandleVector<const char> fields;  ///< The names of the TFields that it has made, and holds a reference to.

  // These may be other sessions' as well, so closing one removes it from the defaults of every session.
  HandleVector<CollectionHandle> default_collections;
  HandleVector<KBHandle> default_knowledge_bases;
  ZumQParser default_parser = nullptr;  ///< As the application gave it, to be checked at each use.

  char* application_name = nullptr;
  char* security_query = nullptr;
  std::int32_t security_level = ZUM_NO_SECURITY_LEVEL;
  TField* security_field = nullptr;
  CMap* character_map = nullptr;  ///< For every text that crosses the interface; null converts nothing.

  ZumSessionStatusCallback callback = nullptr;
  void* callback_data = nullptr;
  std::uint16_t notice_mask = 0;
};

inline GlobalState* SesGlobalState(const SessionHandle* session) { return session->root->gsv; }

}  // namespace zum
