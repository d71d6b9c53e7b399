// The graph of an expansion: topics, operators, words and field comparisons, joined by weighted, perhaps negated
// links. Each link is a pair of edges, one in the list of either node. A graph and all of it live on its own heap.
#pragma once

#include <cstdint>
#include <string>

#include "collection/handles/handle.h"
#include "zum/assists.h"

namespace zum {

using KbGraph = ZumKbGraph;
using KbGraphNode = ZumKbGraphNode;
using KbGraphEdge = ZumKbGraphEdge;

inline constexpr std::uint8_t kNoGraphWeight = ZUM_GRAPH_NO_WEIGHT;
inline constexpr std::uint8_t kFullGraphWeight = 100;

/// Null after a report.
[[nodiscard]] KbGraph* KbGraphNew(GlobalState* gsv, SessionHandle* session);
/// A null graph is ignored.
void KbGraphFree(GlobalState* gsv, KbGraph* graph);

/// Room for so many nodes and edges in all, within the limits.
[[nodiscard]] StatusCode KbGraphGrow(GlobalState* gsv, KbGraph* graph, std::size_t nodes, std::size_t edges);
/// A new node, all zero. The node array may move.
[[nodiscard]] StatusCode KbGraphNewNode(GlobalState* gsv, KbGraph* graph, std::int32_t* out);
/// A new edge in the list of `node`, outgoing or incoming, whose far end is `other`.
[[nodiscard]] StatusCode KbGraphNewEdge(GlobalState* gsv, KbGraph* graph, std::int32_t* out, std::int32_t node,
                                        std::int32_t other, bool outgoing);
/// Both edges of a link.
[[nodiscard]] StatusCode KbGraphLink(GlobalState* gsv, KbGraph* graph, std::int32_t parent, std::int32_t child,
                                     std::uint8_t weight, ZumBoolean negated);

/// A copy of `text` on the graph's heap, in the session's character set when `exported`.
[[nodiscard]] StatusCode KbGraphStr(GlobalState* gsv, KbGraph* graph, const char** out, const char* text,
                                    bool exported = true);
void KbGraphStrFree(GlobalState* gsv, KbGraph* graph, const char* text);

/// The query that the graph stands for, in the internal character set.
[[nodiscard]] StatusCode KbGraphToQuery(GlobalState* gsv, const KbGraph* graph, std::string* out);

}  // namespace zum
