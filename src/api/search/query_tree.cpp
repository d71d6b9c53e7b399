/*
 * Turns a query, given as text or as a map, into one topic tree with operator precedence applied.
 * Either form is first made into text and then goes through the same parse, so the two differ only
 * in how that text comes about and which parser reads it. The object owns the tree, and frees it
 * when another takes its place or when the object ends.
 */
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
    if (source.text == nullptr) return kOk;
    std::string text;
    ZUM_TRY(QmapImportQuery(gsv_, session, source.text, &text));
    ZumQParser parser = source.parser != nullptr ? source.parser : session->default_parser;
    return parse_text(session, parser, text.c_str(), source.knowledge_bases);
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
  ZUM_TRY(QmapRequireParser(session, parser));
  ZUM_TRY(QprsParse(session, parser, text, &parsed, knowledge_bases));
  // Owned from here on, so the destructor frees the tree if applying precedence fails.
  reset(parsed);
  if (parsed == kNoTopic) return kOk;
  top_op_ = TopOpOf(gsv_, parsed);

  TopicId rewritten = kNoTopic;
  ZUM_TRY(TopApplyPrecedence(gsv_, nullptr, parsed, &rewritten));
  // Without a rewritten topic the parsed tree stays; otherwise `reset` frees it in favour of the
  // new one.
  if (rewritten != kNoTopic) reset(rewritten);
  return kOk;
}

void QueryTree::reset(TopicId tree) {
  if (const TopicId old = std::exchange(tree_, tree); old != kNoTopic) TopFreeQuery(gsv_, old);
}

}  // namespace zum
