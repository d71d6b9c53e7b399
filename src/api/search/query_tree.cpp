#include "api/search/query_tree.h"

#include <string>
#include <utility>

#include "api/search/query_map.h"
#include "collection/handles/session.h"
#include "collection/knowledge/expansion.h"
#include "core/language/character_map.h"
#include "topic/model/attributes.h"
#include "topic/model/precedence.h"
#include "topic/query/query.h"

namespace zum {

StatusCode QueryTree::parse(const SessionHandle* session, const QuerySource& source) {
  if (source.map_count == 0) {
    const ScopedImport text(gsv_, session->character_map, source.text);
    if (text.failed()) return ZUM_ERROR_OUT_OF_MEMORY;
    ZumQParser parser = source.parser != nullptr ? source.parser : session->default_parser;
    return parse_text(session, parser, text.get(), source.knowledge_bases);
  }

  if (source.map == nullptr) return ZUM_ERROR_BAD_ARGUMENT;
  std::string text;
  ZUM_TRY(QmapBuild(gsv_, session,
                    {.mode = ZUM_QUERY_MAP_PARSE, .entry_count = source.map_count, .entries = source.map}, &text));
  ZumQParser parser = source.map_parser != nullptr ? source.map_parser : session->default_parser;
  return parse_text(session, parser, text.c_str(), source.knowledge_bases);
}

StatusCode QueryTree::parse_text(const SessionHandle* session, ZumQParser parser, const char* text,
                                 KbChoice knowledge_bases) {
  TopicId parsed = kNoTopic;
  ZUM_TRY(QprsParse(session, parser, text, &parsed, knowledge_bases));
  reset(parsed);
  if (parsed == kNoTopic) return kOk;
  top_op_ = TopOpOf(gsv_, parsed);

  TopicId rewritten = kNoTopic;
  ZUM_TRY(TopApplyPrecedence(gsv_, nullptr, parsed, &rewritten));
  if (rewritten != kNoTopic) reset(rewritten);
  return kOk;
}

void QueryTree::reset(TopicId tree) {
  if (const TopicId old = std::exchange(tree_, tree); old != kNoTopic) TopFreeQuery(gsv_, old);
}

}  // namespace zum
