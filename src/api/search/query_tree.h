#pragma once

#include <cstdint>

#include "collection/knowledge/knowledge_base.h"
#include "core/values/operator.h"
#include "topic/model/topic.h"
#include "zum/query_maps.h"

namespace zum {

/// A query as the application gives it, in the session's character set: a text or a map.
struct QuerySource {
  const char* text = nullptr;
  ZumQParser parser = nullptr;  ///< For the text. Null is the session's default.
  std::uint16_t map_count = 0;
  const ZumQueryMapEntry* const* map = nullptr;
  KbChoice knowledge_bases;
  ZumQParser map_parser = ZUM_PARSER_TOPICS;  ///< For the text of the map. Null is the session's default.
};

/// The tree of a query, in the form that the compilers take. Reloading the topic set ends all trees, so one is kept
/// only until it has been compiled.
class QueryTree {
 public:
  explicit QueryTree(GlobalState* gsv) : gsv_(gsv) {}
  ~QueryTree() { reset(kNoTopic); }
  QueryTree(const QueryTree&) = delete;
  QueryTree& operator=(const QueryTree&) = delete;

  [[nodiscard]] StatusCode parse(const SessionHandle* session, const QuerySource& source);

  /// `kNoTopic` for a query that is absent or blank.
  TopicId get() const { return tree_; }
  /// The operator at the top of the query as it was written, before precedence was applied.
  TopicOp top_op() const { return top_op_; }

 private:
  StatusCode parse_text(const SessionHandle* session, ZumQParser parser, const char* text, KbChoice knowledge_bases);
  void reset(TopicId tree);

  GlobalState* gsv_;
  TopicId tree_ = kNoTopic;
  TopicOp top_op_;
};

}  // namespace zum
