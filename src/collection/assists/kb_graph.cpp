/*
 * Builds the graph of an expansion on a heap of its own and writes it back as query text. Nodes
 * and edges lie in two arrays and name each other by index, because adding one can move its array.
 * A link is a pair of edges, one listed at the parent and one at the child. Texts come in through
 * KbGraphStr, which converts them to the session's character set unless told not to, and
 * GraphWriter converts them back on its walk down from the root. Freeing the heap ends the graph
 * and all that it holds.
 */
#include "collection/assists/kb_graph.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "collection/handles/session.h"
#include "core/base/scope_guard.h"
#include "core/language/character_map.h"
#include "core/runtime/format.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/values/operator_names.h"
#include "messages/knowledge_bases.h"
#include "messages/languages.h"

namespace zum {
namespace {

constexpr std::size_t kFirstNodes = 32;
constexpr std::size_t kFirstEdges = 64;
constexpr std::size_t kListStep = 8;

// Arrays grow in steps that widen as they fill: nodes to 128, 512, 1024 and then by 1024; edges to 256, 1024, 2048 and
// then by 2048.
std::size_t NextCapacity(std::size_t capacity, std::span<const std::size_t> steps) {
  // The last step is an increment and not a size. For nodes, 32 gives 128 and 128 gives 512, while
  // 1024 is below none of the sizes and gives 1024 + 1024 = 2048.
  for (const std::size_t step : steps.first(steps.size() - 1)) {
    if (capacity < step) return step;
  }
  return capacity + steps.back();
}
constexpr std::array<std::size_t, 4> kNodeSteps = {128, 512, 1024, 1024};
constexpr std::array<std::size_t, 4> kEdgeSteps = {256, 1024, 2048, 2048};

SessionHandle* SessionOf(const KbGraph* graph) { return reinterpret_cast<SessionHandle*>(graph->session); }
Heap* HeapOf(const KbGraph* graph) { return static_cast<Heap*>(graph->heap); }

template <typename Item>
StatusCode GrowArray(GlobalState* gsv, Heap* heap, Item** items, std::int32_t* capacity, std::size_t wanted,
                     HeapColor color) {
  if (wanted <= static_cast<std::size_t>(*capacity)) return kOk;
  // Until this succeeds the caller's pointer and capacity are untouched, so a failed growth leaves
  // the old array in use. The added part has no defined content and is filled with empty items.
  void* grown = HEAP_realloc_huge(gsv, heap, *items, wanted * sizeof(Item), color);
  if (grown == nullptr) return kFailed;
  auto* first_new = static_cast<Item*>(grown) + *capacity;
  std::fill(first_new, static_cast<Item*>(grown) + wanted, Item{});
  *items = static_cast<Item*>(grown);
  *capacity = static_cast<std::int32_t>(wanted);
  return kOk;
}

// A list of a node's edge numbers, which it owns on the graph's heap.
StatusCode Append(GlobalState* gsv, KbGraph* graph, const std::int32_t** list, std::int32_t* count,
                  std::int32_t* capacity, std::int32_t edge) {
  if (*count == *capacity) {
    auto* items = const_cast<std::int32_t*>(*list);
    ZUM_TRY(GrowArray(gsv, HeapOf(graph), &items, capacity, static_cast<std::size_t>(*capacity) + kListStep,
                      HeapColor::kGraph));
    *list = items;
  }
  const_cast<std::int32_t*>(*list)[(*count)++] = edge;
  return kOk;
}

}  // namespace

KbGraph* KbGraphNew(GlobalState* gsv, SessionHandle* session) {
  Heap* heap = HEAP_create(gsv, 0, 0, "ZumKBGraph");
  if (heap == nullptr) return nullptr;
  auto* graph = HeapNew<KbGraph>(gsv, heap, HeapColor::kGraph);
  if (graph == nullptr) {
    HEAP_destroy(gsv, heap);
    return nullptr;
  }
  graph->session = ToApp(session);
  graph->heap = heap;
  graph->root_weight = kNoGraphWeight;
  graph->root_negated = ZUM_NO;
  if (KbGraphGrow(gsv, graph, kFirstNodes, kFirstEdges) != kOk) {
    KbGraphFree(gsv, graph);
    return nullptr;
  }
  return graph;
}

void KbGraphFree(GlobalState* gsv, KbGraph* graph) {
  // The graph itself lies on this heap, so no pointer to it or to its texts may be used
  // afterwards.
  if (graph != nullptr) HEAP_destroy(gsv, HeapOf(graph));
}

StatusCode KbGraphGrow(GlobalState* gsv, KbGraph* graph, std::size_t nodes, std::size_t edges) {
  // The cap is silent: kOk does not promise the size asked for, so callers check the capacity
  // again. A size of 0 leaves that array as it is.
  nodes = std::min<std::size_t>(nodes, ZUM_GRAPH_MAX_NODES);
  edges = std::min<std::size_t>(edges, ZUM_GRAPH_MAX_EDGES);
  ZUM_TRY(GrowArray(gsv, HeapOf(graph), &graph->nodes, &graph->node_capacity, nodes, HeapColor::kGraphNodes));
  return GrowArray(gsv, HeapOf(graph), &graph->edges, &graph->edge_capacity, edges, HeapColor::kGraphEdges);
}

StatusCode KbGraphNewNode(GlobalState* gsv, KbGraph* graph, std::int32_t* out) {
  *out = 0;
  const auto count = static_cast<std::size_t>(graph->node_count);
  // Grows one node early: with room for 32, adding the 32nd already asks for 128. The outcome may
  // be ignored because the last free slot can still be used, and only a full array fails below.
  if (count + 1 >= static_cast<std::size_t>(graph->node_capacity)) {
    static_cast<void>(KbGraphGrow(gsv, graph, NextCapacity(count + 1, kNodeSteps), 0));
  }
  if (count >= static_cast<std::size_t>(graph->node_capacity)) {
    return ReportFailure(gsv, msg::kKbGraphNodesFull, graph->node_count);
  }
  graph->nodes[count] = {};
  *out = graph->node_count++;
  return kOk;
}

StatusCode KbGraphNewEdge(GlobalState* gsv, KbGraph* graph, std::int32_t* out, std::int32_t node, std::int32_t other,
                          bool outgoing) {
  *out = 0;
  const auto count = static_cast<std::size_t>(graph->edge_count);
  if (count + 1 >= static_cast<std::size_t>(graph->edge_capacity)) {
    static_cast<void>(KbGraphGrow(gsv, graph, 0, NextCapacity(count + 1, kEdgeSteps)));
  }
  if (count >= static_cast<std::size_t>(graph->edge_capacity)) {
    return ReportFailure(gsv, msg::kKbGraphEdgesFull, graph->edge_count);
  }
  KbGraphNode& owner = graph->nodes[node];
  const auto edge = static_cast<std::int32_t>(count);
  // The edge's number is listed before the edge is counted. If the list cannot grow, `edge_count`
  // stays put and the slot is used by the next edge.
  const StatusCode listed = outgoing ? Append(gsv, graph, &owner.out_edges, &owner.out_count, &owner.out_capacity, edge)
                                     : Append(gsv, graph, &owner.in_edges, &owner.in_count, &owner.in_capacity, edge);
  if (listed != kOk) return ReportFailure(gsv, msg::kKbGraphEdgesFull, graph->edge_count);
  graph->edges[count] = {.weight = 0, .negated = ZUM_NO, .node = other};
  *out = graph->edge_count++;
  return kOk;
}

StatusCode KbGraphLink(GlobalState* gsv, KbGraph* graph, std::int32_t parent, std::int32_t child, std::uint8_t weight,
                       ZumBoolean negated) {
  // Linking 3 to 5 puts an edge to 5 in the out list of 3 and an edge to 3 in the in list of 5,
  // both with the same weight and negation. If the second fails, the first remains.
  for (const bool outgoing : {true, false}) {
    std::int32_t edge = 0;
    ZUM_TRY(outgoing ? KbGraphNewEdge(gsv, graph, &edge, parent, child, true)
                     : KbGraphNewEdge(gsv, graph, &edge, child, parent, false));
    graph->edges[edge].weight = weight;
    graph->edges[edge].negated = negated;
  }
  return kOk;
}

StatusCode KbGraphStr(GlobalState* gsv, KbGraph* graph, const char** out, const char* text, bool exported) {
  *out = nullptr;
  if (text == nullptr) return kFailed;
  // A node stands for as much of a query as a query may hold, so its text may be longer than a plain block.
  std::string copy = text;
  if (exported && ConvertText(gsv, SessionOf(graph)->character_map, MapDirection::kExport, text, &copy) != kOk) {
    return ReportFailure(gsv, msg::kCharmapExportNoMemory, text);
  }
  auto* block = static_cast<char*>(HEAP_alloc_huge(gsv, HeapOf(graph), copy.size() + 1, HeapColor::kGraphText));
  if (block == nullptr) return kFailed;
  copy.copy(block, copy.size());
  *out = block;
  return kOk;
}

void KbGraphStrFree(GlobalState* gsv, KbGraph* graph, const char* text) {
  // Needed only to give a text back early, since freeing the graph releases it as well.
  if (text != nullptr) HEAP_free_huge(gsv, HeapOf(graph), text);
}

namespace {

bool IsReference(const std::string& text) {
  // The first closing brace must be the last character: "{tea}" is one reference, while "{a} {b}"
  // is not.
  return text.size() >= 2 && text.front() == '{' && text.find('}') == text.size() - 1;
}

/// Writes a graph back as query text, whose pieces it reads in the session's character set.
class GraphWriter {
 public:
  GraphWriter(GlobalState* gsv, const KbGraph* graph) : gsv_(gsv), graph_(graph) {}

  StatusCode write(std::string* out) {
    // Passing true makes a root that is a topic be written from its children; a topic further down
    // is written by its own text, and its edges are not followed.
    ZUM_TRY(node_text(graph_->root, true, out));
    *out = QueryWeightPrefix(*out, graph_->root_weight, graph_->root_negated);
    return kOk;
  }

 private:
  // A weight below full, or a negation, stands before the text: "<Not> [.50] text".
  std::string QueryWeightPrefix(const std::string& text, std::uint8_t weight, ZumBoolean negated) const {
    const bool weighted = weight < kFullGraphWeight;  // So never `kNoGraphWeight`.
    if (!weighted && negated != ZUM_YES) return text;
    std::string prefix = negated == ZUM_YES ? TpopToStr(gsv_, Operator::kNot) : "";
    if (weighted) {
      std::array<char, sizeof("[.000]")> number{};
      // Two digits at least, so a weight of 5 gives "[.05]" and 50 gives "[.50]".
      STR_snprintf(gsv_, number.data(), number.size(), "[.%2.2d]", weight);
      prefix.append(negated == ZUM_YES ? " " : "").append(number.data());
    }
    return prefix + " " + text;
  }

  StatusCode internal(const char* text, std::string* out) const {
    if (text == nullptr) {
      out->clear();
      return kOk;
    }
    const StatusCode converted = ConvertText(gsv_, SessionOf(graph_)->character_map, MapDirection::kImport, text, out);
    return converted == kOk ? kOk : StatusCode{ZUM_ERROR_OUT_OF_MEMORY};
  }

  StatusCode node_text(std::int32_t number, bool is_root, std::string* out) const {
    const KbGraphNode& node = graph_->nodes[number];
    // A topic's own query stands for it, and a comparison is written whole.
    if (!is_root && node.topic != nullptr && node.text != nullptr) {
      // In parentheses, so that its operators bind among themselves and a list stays one operand.
      ZUM_TRY(internal(node.text, out));
      if (!IsReference(*out)) *out = "(" + *out + ")";
      return kOk;
    }
    if (node.out_count == 0 && node.field != nullptr && node.text != nullptr) return internal(node.text, out);
    // A word as its node writes it, with its operator: a bare word would mean what the parser of the text makes of it.
    if (node.out_count == 0) return internal(node.text != nullptr ? node.text : node.word, out);

    std::string children;
    for (const std::int32_t edge_number : std::span(node.out_edges, static_cast<std::size_t>(node.out_count))) {
      const KbGraphEdge& edge = graph_->edges[edge_number];
      std::string child;
      ZUM_TRY(node_text(edge.node, false, &child));
      // Weight and negation belong to the edge and not to the child, so they are put before the
      // child's text here.
      children.append(children.empty() ? "" : ", ").append(QueryWeightPrefix(child, edge.weight, edge.negated));
    }
    std::string op;
    ZUM_TRY(internal(node.op, &op));
    if (node.field == nullptr) {
      *out = op + "(" + children + ")";
      return kOk;
    }
    std::string field;
    // A field on a node with children holds zones, which follow the operator: children a and b
    // give "(a, b)", then the operator, then the zones between backquotes.
    ZUM_TRY(internal(node.field, &field));
    *out = "(" + children + ") " + op + " `" + field + "`";
    return kOk;
  }

  GlobalState* gsv_;
  const KbGraph* graph_;
};

}  // namespace

StatusCode KbGraphToQuery(GlobalState* gsv, const KbGraph* graph, std::string* out) {
  out->clear();
  // A graph without nodes has no root to start from and gives an empty text with kOk.
  if (graph->node_count == 0) return kOk;
  return GraphWriter(gsv, graph).write(out);
}

}  // namespace zum
