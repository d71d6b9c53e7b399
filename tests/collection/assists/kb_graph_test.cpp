#include "collection/assists/kb_graph.h"

#include <gmock/gmock.h>

#include "collection/handles/session.h"
#include "core/values/operator_names.h"
#include "messages/knowledge_bases.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;

class Graphs : public ::testing::Test {
 protected:
  Graphs() : graph(KbGraphNew(state.gsv(), &session)) {}
  ~Graphs() override { KbGraphFree(state.gsv(), graph); }

  std::int32_t node(const char* word = nullptr, const char* op = nullptr) {
    std::int32_t number = -1;
    EXPECT_EQ(KbGraphNewNode(state.gsv(), graph, &number), kOk);
    if (word != nullptr) {
      EXPECT_EQ(KbGraphStr(state.gsv(), graph, &graph->nodes[number].word, word), kOk);
    }
    if (op != nullptr) {
      EXPECT_EQ(KbGraphStr(state.gsv(), graph, &graph->nodes[number].op, op), kOk);
    }
    return number;
  }

  void link(std::int32_t parent, std::int32_t child, std::uint8_t weight = 100, ZumBoolean negated = ZUM_NO) {
    EXPECT_EQ(KbGraphLink(state.gsv(), graph, parent, child, weight, negated), kOk);
  }

  std::string query() {
    std::string text;
    EXPECT_EQ(KbGraphToQuery(state.gsv(), graph, &text), kOk);
    return text;
  }

  TestState state;
  SessionHandle session;  ///< Without a character map.
  KbGraph* graph;
};

TEST_F(Graphs, HoldAtMostTheirLimitOfNodesAndEdges) {
  ASSERT_NE(graph, nullptr);
  for (int i = 0; i < ZUM_GRAPH_MAX_NODES; ++i)
    ASSERT_EQ(node(), i);
  std::int32_t number = 7;
  EXPECT_EQ(KbGraphNewNode(state.gsv(), graph, &number), kFailed);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(graph->node_count, ZUM_GRAPH_MAX_NODES);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kKbGraphNodesFull));

  for (int i = 0; i < ZUM_GRAPH_MAX_EDGES / 2; ++i)
    ASSERT_EQ(KbGraphLink(state.gsv(), graph, 0, 1 + i % 100, 100, ZUM_NO), kOk);
  EXPECT_EQ(KbGraphLink(state.gsv(), graph, 0, 1, 100, ZUM_NO), kFailed);
  EXPECT_EQ(graph->edge_count, ZUM_GRAPH_MAX_EDGES);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kKbGraphEdgesFull));
  EXPECT_EQ(graph->nodes[0].out_count, ZUM_GRAPH_MAX_EDGES / 2);
}

TEST_F(Graphs, LinkBothWaysAndGrowListsByEight) {
  const std::int32_t root = node();
  for (int i = 0; i < 9; ++i)
    link(root, node(), static_cast<std::uint8_t>(10 * i));
  const KbGraphNode& parent = graph->nodes[root];
  EXPECT_EQ(parent.out_count, 9);
  EXPECT_EQ(parent.out_capacity, 16);
  EXPECT_EQ(parent.in_count, 0);
  for (int i = 0; i < 9; ++i) {
    const KbGraphEdge& down = graph->edges[parent.out_edges[i]];
    const KbGraphNode& child = graph->nodes[down.node];
    ASSERT_EQ(child.in_count, 1);
    const KbGraphEdge& up = graph->edges[child.in_edges[0]];
    EXPECT_EQ(up.node, root);
    EXPECT_EQ(up.weight, down.weight);
    EXPECT_EQ(down.weight, 10 * i);
  }
}

TEST_F(Graphs, AreWrittenBackAsQueries) {
  GlobalState* gsv = state.gsv();
  const std::string accrue = TpopToStr(gsv, Operator::kAccrue);
  const std::string in = TpopToStr(gsv, Operator::kIn);
  const std::string no = TpopToStr(gsv, Operator::kNot);

  const std::int32_t root = node(nullptr, accrue.c_str());
  link(root, node("plain"));
  link(root, node("half"), 50);
  link(root, node("small"), 5);
  link(root, node("unweighted"), kNoGraphWeight);
  link(root, node("banned"), kNoGraphWeight, ZUM_YES);
  link(root, node("barely"), 7, ZUM_YES);

  const std::int32_t zoned = node(nullptr, in.c_str());
  EXPECT_EQ(KbGraphStr(gsv, graph, &graph->nodes[zoned].field, "title"), kOk);
  link(zoned, node("fox"));
  link(root, zoned);

  // A topic stands for its query; the root's own text does not count.
  const std::int32_t topic = node("pets");
  EXPECT_EQ(KbGraphStr(gsv, graph, &graph->nodes[topic].topic, "pets"), kOk);
  EXPECT_EQ(KbGraphStr(gsv, graph, &graph->nodes[topic].text, "cat, dog"), kOk);
  link(topic, node("cat"));
  link(root, topic);
  EXPECT_EQ(KbGraphStr(gsv, graph, &graph->nodes[root].topic, "all"), kOk);
  EXPECT_EQ(KbGraphStr(gsv, graph, &graph->nodes[root].text, "ignored"), kOk);

  EXPECT_EQ(query(), accrue + "(plain, [.50] half, [.05] small, unweighted, " + no + " banned, " + no +
                         " [.07] barely, (fox) " + in + " `title`, (cat, dog))");
  graph->root_weight = 30;
  graph->root_negated = ZUM_YES;
  EXPECT_EQ(query().rfind(no + " [.30] " + accrue + "(plain", 0), 0U);
}

TEST_F(Graphs, FreeingOneFreesAllItsParts) {
  const std::size_t before = state.blocks_in_use();
  KbGraph* other = KbGraphNew(state.gsv(), &session);
  ASSERT_NE(other, nullptr);
  std::int32_t a = 0;
  std::int32_t b = 0;
  ASSERT_EQ(KbGraphNewNode(state.gsv(), other, &a), kOk);
  ASSERT_EQ(KbGraphNewNode(state.gsv(), other, &b), kOk);
  ASSERT_EQ(KbGraphStr(state.gsv(), other, &other->nodes[a].word, "word"), kOk);
  ASSERT_EQ(KbGraphLink(state.gsv(), other, a, b, 100, ZUM_NO), kOk);
  KbGraphFree(state.gsv(), other);
  EXPECT_EQ(state.blocks_in_use(), before);
}

}  // namespace
}  // namespace zum::test
