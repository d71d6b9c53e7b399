/*
 * Reads the graph of nodes and links: the chain of one node, a walk over all that can be reached
 * from a node, and a pass over a whole set. `TopLinks` follows a chain, `TopNeighbours` turns its
 * links into nodes, and `TopWalk` repeats that for each node it reaches. The small questions at
 * the end are built on these, and several of them fold a failed read into an ordinary answer.
 */
#include "topic/model/tree.h"

#include <algorithm>
#include <array>
#include <span>
#include <unordered_set>

#include "topic/model/attributes.h"
#include "topic/model/errors.h"
#include "topic/model/topic_state.h"

namespace zum {

namespace {

// `first` is read from the node, `next` and `far_end` from each link.
struct ChainAttributes {
  TopicAttr first;
  TopicAttr next;
  TopicAttr far_end;
  Message<'s'> broken;
};

constexpr ChainAttributes AttributesOf(Chain chain) {
  using enum TopicAttr;
  if (chain == Chain::kChildren) return {kFirstChild, kNextOfParent, kChild, msg::kChildChainBroken};
  return {kFirstParent, kNextOfChild, kParent, msg::kParentChainBroken};
}

/// The nodes that a walk has reached. A query's tree has a few nodes, which a short list finds sooner than a hash
/// table could be made; a walk that goes on past them hashes them all.
class Reached {
 public:
  /// Whether `id` is new.
  bool insert(TopicId id) {
    // The table is empty until the 33rd different id arrives, which moves the 32 listed ones over.
    // From then on it alone is asked.
    if (!hashed_.empty()) return hashed_.insert(id).second;
    const auto few = std::span(few_).first(count_);
    if (std::find(few.begin(), few.end(), id) != few.end()) return false;
    if (count_ < few_.size()) {
      few_[count_++] = id;
      return true;
    }
    hashed_.insert(few.begin(), few.end());
    return hashed_.insert(id).second;
  }

 private:
  std::array<TopicId, 32> few_{};
  std::size_t count_ = 0;
  std::unordered_set<TopicId> hashed_;
};

/// Empty when the chain cannot be read.
std::vector<TopicId> LinksOrNone(GlobalState* gsv, TopicId id, Chain chain) {
  std::vector<TopicId> links;
  // A failure midway leaves the links read so far in the list, so they are dropped here.
  if (TopLinks(gsv, id, chain, &links) != kOk) links.clear();
  return links;
}

}  // namespace

StatusCode TopLinks(GlobalState* gsv, TopicId id, Chain chain, std::vector<TopicId>* links) {
  const ChainAttributes attributes = AttributesOf(chain);
  links->clear();
  TopicId link = kNoTopic;
  ZUM_TRY(TopGetInt(gsv, id, attributes.first, &link));
  while (link != kNoTopic) {
    // Link rows lie below 32000 and row 0 is no link, so a sound chain has at most 31999 links.
    // One that goes on after 32000 must run in a circle.
    if (links->size() == kMaxLinkRows) return TopError(gsv, id, attributes.broken, true);
    links->push_back(link);
    ZUM_TRY(TopGetInt(gsv, links->back(), attributes.next, &link));
  }
  return kOk;
}

StatusCode TopNeighbours(GlobalState* gsv, TopicId id, Chain chain, std::vector<TopicId>* nodes) {
  const ChainAttributes attributes = AttributesOf(chain);
  ZUM_TRY(TopLinks(gsv, id, chain, nodes));
  // Each link is overwritten by the node at its far end, in chain order. A node linked twice
  // appears twice.
  for (TopicId& entry : *nodes) {
    ZUM_TRY(TopGetInt(gsv, entry, attributes.far_end, &entry));
    if (entry == kNoTopic) return TopError(gsv, id, attributes.broken, true);
  }
  return kOk;
}

StatusCode TopWalk(GlobalState* gsv, TopicId start, Chain chain, FunctionRef<StatusCode(TopicId)> visit) {
  Reached visited;
  std::vector<TopicId> waiting;
  std::vector<TopicId> neighbours;
  for (TopicId id = start;; id = waiting.back(), waiting.pop_back()) {
    // Tested when a node is taken up, not when it is put to wait, so a node may wait more than
    // once but is visited once. If A has the children B and C, and both have D, the order is A, B,
    // D, C.
    if (visited.insert(id)) {
      const StatusCode answer = visit(id);
      // Must be tested before `ZUM_TRY`, which ends the walk with any answer but `kOk`. The
      // neighbours are read only after the visit, so changes that it makes to the node's links
      // count.
      if (answer != kSkipNeighbours) {
        ZUM_TRY(answer);
        ZUM_TRY(TopNeighbours(gsv, id, chain, &neighbours));
        // Added in reverse, so that the first neighbour is taken from the back first.
        waiting.insert(waiting.end(), neighbours.rbegin(), neighbours.rend());
      }
    }
    if (waiting.empty()) return kOk;
  }
}

StatusCode TopForEach(GlobalState* gsv, TopicSet* set, TopicSetInfo item, FunctionRef<StatusCode(TopicId)> visit) {
  set = TopDefaultSet(gsv, set);
  if (set == nullptr || (item != TopicSetInfo::kNodeRows && item != TopicSetInfo::kNameCount)) return kFailed;
  std::uint32_t count = 0;
  if (TopGetInfo(gsv, set, item, &count) != kOk) return kFailed;

  const TopicLookup mode = item == TopicSetInfo::kNodeRows ? TopicLookup::kIdOfRow : TopicLookup::kIdAtPosition;
  // The count is read once, so rows added past it by a visit are not reached. Key 0 is a real
  // position in the name index, while row 0 gives `kNoTopic` and is passed over.
  for (std::uint32_t key = 0; key < count; ++key) {
    TopicId id = kNoTopic;
    if (TopLookup(gsv, set, mode, key, &id) != kOk) return kFailed;
    if (id != kNoTopic) ZUM_TRY(visit(id));
  }
  return kOk;
}

std::size_t TopChildCount(GlobalState* gsv, TopicId id) { return LinksOrNone(gsv, id, Chain::kChildren).size(); }

std::size_t TopParentCount(GlobalState* gsv, TopicId id) { return LinksOrNone(gsv, id, Chain::kParents).size(); }

TopicId TopNthChild(GlobalState* gsv, TopicId id, int n) {
  const std::vector<TopicId> links = LinksOrNone(gsv, id, Chain::kChildren);
  // Counts from 0, and a negative `n` means the last. Without links the subtraction wraps to the
  // largest value, which the range check turns into `kNoTopic`. The result is the link, not the
  // child node.
  const std::size_t index = n < 0 ? links.size() - 1 : static_cast<std::size_t>(n);
  return index < links.size() ? links[index] : kNoTopic;
}

bool TopIsInside(GlobalState* gsv, TopicId node, TopicId root) {
  // `kEnd` from the visitor comes back as the result of the walk. A walk that fails therefore
  // answers true as well, and so does `node` equal to `root`.
  return TopWalk(gsv, root, Chain::kChildren, [&](TopicId id) { return id == node ? kEnd : kOk; }) != kOk;
}

bool TopIsEmptyOp(GlobalState* gsv, TopicId id) {
  const TopicOp op = TopOpOf(gsv, id);
  return (TpopIsCombining(op) || TpopIsProximity(op)) && TopAttr(gsv, id, TopicAttr::kFirstChild) == kNoTopic;
}

}  // namespace zum
