// The nodes that all queries of a profile share. A document's words and fields pass their hits up from the leaves, and
// only the queries that are reached are scored. Running out of memory may throw, and leaves the network sound.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/streams/stream.h"
#include "engine/scoring/proximity.h"
#include "engine/scoring/scores.h"
#include "profile/containers/hash_table.h"
#include "profile/containers/pool.h"
#include "profile/containers/wildcard_set.h"
#include "profile/syntax/term.h"
#include "storage/database/types.h"
#include "text/documents/word_positions.h"
#include "zum/profiles.h"

namespace zum {

struct Network;
struct PrfNode;

enum class NodeKind : std::uint8_t { kQuery = 1, kCombining, kProximity, kWord, kField, kZone };

struct NtabLink {
  friend bool operator==(const NtabLink&, const NtabLink&) = default;

  std::shared_ptr<PrfNode> child;
  std::uint8_t weight = kFullWeight;
  bool negate = false;
  bool many = false;
};

/// A field that some criterion tests.
struct FieldAttribute {
  QdbValueType type = QdbValueType::kText;
  std::list<PrfNode*> criteria;
  std::uint64_t pass = 0;  ///< In which the value was loaded.
  std::string text;
  QdbValue value;
};

/// What a node knows of one document.
struct NodeState {
  std::size_t hits = 0;
  std::optional<std::uint32_t> value;  ///< Without Many; of a combining node, in fixed point.
  std::optional<std::uint32_t> many_value;
  std::vector<std::uint32_t> positions;  ///< Ascending. Of a zone: a start, the place behind its end, a start...
};

/// Lives while a link points to it, and takes itself out of the network's tables when it ends.
struct PrfNode : WildPattern, std::enable_shared_from_this<PrfNode> {
  struct Parent {
    PrfNode* node;
    bool negate;
  };

  PrfNode(Network* owner, NodeKind node_kind, TopicOp node_op) : network(owner), kind(node_kind), op(node_op) {}
  ~PrfNode();

  /// The state for the current document.
  NodeState& now();

  Network* network;
  NodeKind kind;
  TopicOp op;
  std::list<Parent> parents;
  std::uint64_t pass = 0;
  NodeState state;

  // Of a node with children.
  std::vector<NtabLink> children;
  std::vector<std::list<Parent>::iterator> places;  ///< Its entry among the parents of each child.
  std::int32_t parameter = 0;
  std::size_t hits_needed = 1;
  std::size_t size = 1;                       ///< The nodes at and below it, counting each use.
  std::unique_ptr<ProximityProgram> program;  ///< Made when a proximity node is first scored.
  std::vector<PrfNode*> program_leaves;

  // Of a query.
  ProfileQuery* query = nullptr;
  std::int8_t threshold = 0;

  // Of a leaf.
  std::string key;
  PrfHtab<PrfNode>* table = nullptr;
  PrfNode* chain = nullptr;
  std::uint16_t hash = 0;
  std::map<std::string, FieldAttribute>::iterator attribute;
  bool has_attribute = false;
  QdbValue operand;
};

struct Network {
  Network(GlobalState* state, QdbHandle* document_table, PositionFormat position_format);

  GlobalState* gsv;
  QdbHandle* documents;
  PositionFormat format;

  PrfHtab<PrfNode> cases, words, stems, sounds, zones;
  WildSet wildcards;
  std::map<std::string, FieldAttribute> attributes;  ///< By name, in upper case.

  std::uint64_t pass = 1;  ///< The number of the current document.
  WordPositions positions;
  std::vector<PrfNode*> reached;  ///< The queries that the document has reached.

  PrfPool<ProfileQuery> query_pool;
  std::unordered_map<ProfileQuery*, std::shared_ptr<PrfNode>> queries;  ///< Last, so that it ends before the tables.
};

/// Adds a query, or fails and leaves the network as it was.
[[nodiscard]] StatusCode PrfQryCompile(Network* network, const QueryTerm& term, std::int8_t threshold,
                                       ProfileQuery** out);
[[nodiscard]] StatusCode RemoveQuery(Network* network, ProfileQuery* query);

/// The form of a word under which a leaf of `op` is filed.
std::string LeafKey(GlobalState* gsv, TopicOp op, const char* word);
PrfNode* LtabLeafFind(const PrfHtab<PrfNode>& table, const std::string& key);
/// A text value borrows `text`. Fails, with zero and without a report, when the text is no value of the type.
StatusCode FtabConvert(GlobalState* gsv, QdbValueType type, const std::string& text, QdbValue* out);

/// Adds the tokens of `stream` to the current document.
[[nodiscard]] StatusCode LoadTokens(Network* network, Dstr* stream);
/// Scores the queries that have been reached, and chains those that match.
ProfileQuery* MatchQueries(Network* network);
void NextDocument(Network* network);

}  // namespace zum
