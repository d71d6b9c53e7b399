#include "collection/knowledge/knowledge_base.h"

#include "collection/handles/session.h"

namespace zum {

StatusCode KbChoose(const SessionHandle* session, KbChoice choice, HandleVector<KBHandle>* out) {
  GlobalState* gsv = SesGlobalState(session);
  if (choice.count < 0) return kOk;
  if (choice.count == 0) return ObjVectorSet(gsv, out, session->default_knowledge_bases.span());
  return ObjVectorSet(gsv, out, choice.handles, static_cast<std::size_t>(choice.count));
}

}  // namespace zum
