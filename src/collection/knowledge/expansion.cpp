#include "collection/knowledge/expansion.h"

#include <utility>

#include "collection/handles/session.h"
#include "collection/parsers/parser.h"
#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "topic/model/topic_state.h"
#include "topic/query/query.h"

namespace zum {
namespace {

const char* SkipBlanks(GlobalState* gsv, const char* text) {
  while (*text != '\0' && IsSpace(gsv, *text))
    ++text;
  return text;
}

}  // namespace

StatusCode KbExpNew(const SessionHandle* session, KbExpansion* out, KbChoice choice) {
  return KbChoose(session, choice, &out->knowledge_bases);
}

void KbExpFree(GlobalState* gsv, KbExpansion* expansion) { ObjVectorFree(gsv, &expansion->knowledge_bases); }

bool KbExpCallback(GlobalState* /*gsv*/, TopicSet* /*set*/, const char* /*name*/, TopicId* /*topic*/) {
  // TODO(knowledge): KbExpLookup. No knowledge base can be opened yet, so every name is left to the set.
  return false;
}

bool IsBlankQuery(GlobalState* gsv, const char* text) { return text == nullptr || *SkipBlanks(gsv, text) == '\0'; }

StatusCode QprsParse(const SessionHandle* session, ZumQParser parser, const char* text, TopicId* tree,
                     KbChoice knowledge_bases) {
  GlobalState* gsv = SesGlobalState(session);
  *tree = kNoTopic;
  if (IsBlankQuery(gsv, text)) return kOk;
  TopicSet* set = TopDefaultSet(gsv);
  if (set == nullptr) return kFailed;

  KbExpansion expansion;
  ZUM_TRY(KbExpNew(session, &expansion, knowledge_bases));
  void* outer_context = std::exchange(set->reference_context, &expansion);
  const TopicRefCallback outer_callback = std::exchange(set->reference_callback, KbExpCallback);
  const ScopeGuard restore([&] {
    set->reference_context = outer_context;
    set->reference_callback = outer_callback;
    KbExpFree(gsv, &expansion);
  });

  const QParserHandle* resolved = QprsResolve(session->root, parser);
  if (resolved == nullptr) return kFailed;
  return TopParseQuery(gsv, set, tree, SkipBlanks(gsv, text), nullptr, resolved->config);
}

}  // namespace zum
