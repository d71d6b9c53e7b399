// Random edits are made to a set and to a plain graph, and the two must agree wherever the set's topics travel.
#include <algorithm>
#include <map>
#include <random>

#include "support/topic_set_fixture.h"
#include "topic/outline/writer.h"

namespace zum {
namespace {

struct Edge {
  std::uint32_t child;
  LinkWeight weight;
};

struct Node {
  std::string name;
  TopicOp op;
  std::string text;
  std::string annotation;
  // The order counts, and one child may stand here more than once, since link() does not look for
  // an earlier link.
  std::vector<Edge> children;
};

// Nodes are known by their rows, which overlay, commit and reopening keep. An unnamed node is a word with one parent.
class GraphModel : public test::TopicSetTest {
 protected:
  std::size_t below(std::size_t count) { return random_() % count; }
  // Uses the base of the current set, so once the test moves on to the overlay the same row names
  // the topic there.
  TopicId id(std::uint32_t row) const { return set->topic_base | row; }

  std::string odd_text() {
    static const std::vector<std::string> kPieces = {"a", "B", "b", "50", "#", "\\", "`",
                                                     "$", "*", "~", "or", "/", "{"};
    // One piece is taken before the loop, so the text is not empty. That matters for names, as an
    // empty name marks a word.
    std::string text = kPieces[below(kPieces.size())];
    while (below(3) != 0)
      text += below(8) == 0 ? "\"'" : kPieces[below(kPieces.size())];
    return text;
  }

  // The set itself judges whether a name is taken, so two names that it holds to be equal cannot
  // both be in use.
  std::string fresh_name() {
    for (;;) {
      std::string name = odd_text();
      if (find(set, name) == kNoTopic) return name;
    }
  }

  // 0 when there is none.
  template <typename Fits>
  std::uint32_t pick(Fits fits) {
    std::vector<std::uint32_t> rows;
    for (const auto& [row, node] : graph_)
      if (fits(node)) rows.push_back(row);
    return rows.empty() ? 0 : rows[below(rows.size())];
  }

  // Ends because link() keeps cycles out of the graph. A topic reaches itself, so linking it to
  // itself counts as a cycle.
  bool reaches(std::uint32_t from, std::uint32_t to) {
    const auto& edges = graph_[from].children;
    return from == to || std::any_of(edges.begin(), edges.end(), [&](Edge edge) { return reaches(edge.child, to); });
  }

  std::uint32_t create(const Node& node) {
    const TopicId made = add(set, TpopIsWord(node.op) ? node.text.c_str() : node.name.c_str(), node.op);
    // Fails if the set hands out a row that the graph still uses.
    EXPECT_TRUE(graph_.emplace(TopicRow(made), node).second);
    return TopicRow(made);
  }

  void link(std::uint32_t parent, std::uint32_t child) {
    const LinkWeight weight{below(4) == 0, below(2) == 0 ? kNoWeight : static_cast<std::uint8_t>(below(101))};
    auto& edges = graph_[parent].children;
    // Runs from -1 to two past the end. With two children that is -1 to 4: 0, 1 and 2 are places
    // to insert, while -1, 3 and 4 all mean the end.
    const int position = static_cast<int>(below(edges.size() + 4)) - 1;
    const bool cycle = reaches(child, parent);
    // The set must refuse the link exactly when it would close a cycle, and then the graph stays
    // as it was.
    ASSERT_EQ(TopLink(gsv, nullptr, id(parent), id(child), position, &weight) != kOk, cycle) << state.text();
    if (cycle) return;
    const bool last = position < 0 || position > std::ssize(edges);
    edges.insert(last ? edges.end() : edges.begin() + position, {child, weight});
  }

  // The loop walks a copy of the children, since each inner call erases the word from this node's
  // own list. Named children stay in the graph and lose only this parent.
  void remove(std::uint32_t row) {
    // Words go first and by themselves, for one that a commit has numbered would outlive its parent.
    for (const Edge& edge : std::vector(graph_[row].children))
      if (graph_[edge.child].name.empty()) remove(edge.child);
    ASSERT_EQ(TopDelete(gsv, id(row), true), kOk) << state.text();
    graph_.erase(row);
    for (auto& [other, node] : graph_)
      std::erase_if(node.children, [row](Edge edge) { return edge.child == row; });
  }

  // A word may not be left without a parent, so it is deleted instead of unlinked.
  void unlink(std::uint32_t parent) {
    auto& edges = graph_[parent].children;
    if (edges.empty()) return;
    const auto index = static_cast<int>(below(edges.size()));
    if (const std::uint32_t child = (edges.begin() + index)->child; graph_[child].name.empty()) return remove(child);
    ASSERT_EQ(TopUnlink(gsv, TopNthChild(gsv, id(parent), index)), kOk);
    edges.erase(edges.begin() + index);
  }

  void edit() {
    constexpr Operator kInner[] = {Operator::kAccrue, Operator::kAnd, Operator::kOr};
    constexpr Operator kWords[] = {Operator::kWord, Operator::kStem, Operator::kSoundex, Operator::kWildcard};
    const auto named = [](const Node& node) { return !node.name.empty(); };
    const std::uint32_t topic = pick(named);
    const std::uint32_t word = pick(std::not_fn(named));
    switch (topic == 0 ? 0 : below(11)) {
      case 0:
      case 1:
        create({fresh_name(), kInner[below(3)], "", "", {}});
        break;
      case 2:
      case 3:
      case 4:
        return link(topic, create({"", kWords[below(4)], odd_text(), "", {}}));
      case 5:
        // The second pick may be the topic itself or one that leads to it, which is how cycles
        // come to be tried.
        return link(topic, pick(named));
      case 6:
        return unlink(topic);
      case 7:
        return remove(topic);
      case 8:
        ASSERT_EQ(TopRename(gsv, id(topic), (graph_[topic].name = fresh_name()).c_str()), kOk);
        break;
      case 9:
        // About one in three is empty. The others hold a line break and up to 699 quote marks,
        // which the outlines must give back unchanged.
        graph_[topic].annotation = below(3) == 0 ? "" : odd_text() + " \r\n" + std::string(below(700), '"');
        ASSERT_EQ(TopSetString(gsv, id(topic), TopicAttr::kAnnotation, graph_[topic].annotation), kOk);
        break;
      default:
        if (word == 0) break;
        ASSERT_EQ(TopSetText(gsv, id(word), (graph_[word].text = odd_text()).c_str()), kOk);
    }
  }

  // Stops at the first failure, since set and graph may differ from then on.
  void edit(int count) {
    for (int i = 0; i < count && !HasFailure(); ++i)
      edit();
  }

  // A named child is shown by name alone, a word in full. An <Or> with a negated link of weight 50
  // to Fish and a plain link to the word a gives "<Or>(~50 Fish, <Word>a)".
  std::string expected_tree(const Node& node) {
    std::string text = TpopToStr(gsv, node.op) + node.text;
    for (const Edge& edge : node.children) {
      text.append(&edge == node.children.data() ? "(" : ", ").append(edge.weight.negate ? "~" : "");
      if (edge.weight.weight != kNoWeight) text += std::to_string(edge.weight.weight) + ' ';
      text += graph_[edge.child].name.empty() ? expected_tree(graph_[edge.child]) : graph_[edge.child].name;
    }
    return node.children.empty() ? text : text + ')';
  }

  // Counts links, not parents, so a parent that holds the child twice adds two.
  std::size_t parent_count(std::uint32_t row) {
    std::size_t count = 0;
    for (const auto& [other, node] : graph_)
      for (const Edge& edge : node.children)
        count += edge.child == row ? 1 : 0;
    return count;
  }

  void expect_model(TopicSet* actual) {
    std::uint32_t names = 0;
    for (const auto& [row, node] : graph_) {
      std::uint32_t position = 0;
      if (node.name.empty()) {
        EXPECT_EQ(TopLookupText(gsv, actual, node.text.c_str(), &position), kOk) << node.text;
        continue;
      }
      ++names;
      // Found by name and not by row, because a set read from an outline may number its topics
      // differently.
      const TopicId found = find(actual, node.name);
      ASSERT_EQ(tree(found), expected_tree(node)) << node.name;
      EXPECT_EQ(string_of(found, TopicAttr::kAnnotation), node.annotation);
      EXPECT_EQ(TopParentCount(gsv, found), parent_count(row));
    }
    EXPECT_EQ(info(actual, TopicSetInfo::kNameCount), names);
    if (actual == set) {
      EXPECT_EQ(info(actual, TopicSetInfo::kTextCount), graph_.size() - names);
    }
  }

  TopicSet* set = nullptr;

 private:
  std::mt19937 random_{20};
  std::map<std::uint32_t, Node> graph_;
};

TEST_F(GraphModel, AgreesThroughOverlayCommitReopeningAndOutlines) {
  open("a.std", kNewSystem);
  for (int round = 0; round < 5 && !HasFailure(); ++round) {
    SCOPED_TRACE(round);
    // Closing first means that the check below sees what the last round left in the file.
    close_all();
    TopicSet* base = set = open("a.std", kEditSystem);
    expect_model(set);
    edit(40);
    expect_model(set);

    set = overlay(base);
    for (int commit = 0; commit < 2; ++commit) {
      edit(70);
      expect_model(set);
      ASSERT_EQ(EdtCommit(gsv, set), kOk) << state.text();
      expect_model(base);
    }

    bool stamps_hold = false;
    TopicSet* restored = open("restored.std", kNewSystem);
    // The test does not write a.sbk itself. The file has to come from the work on a.std and hold
    // the last commit.
    ASSERT_EQ(OtlParse(gsv, restored, (dir / "a.sbk").c_str(), {.stamps_hold = &stamps_hold}), kOk) << state.text();
    EXPECT_TRUE(stamps_hold);
    expect_model(restored);

    ASSERT_EQ(TopPrint(gsv, set, kNoTopic, (dir / "plain.otl").c_str()), kOk) << state.text();
    expect_model(filled(scratch(), dir.read("plain.otl")));
  }
}

}  // namespace
}  // namespace zum
