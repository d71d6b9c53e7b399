#include <algorithm>
#include <limits>
#include <new>

#include "core/base/global_state.h"
#include "profile/network/network.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

constexpr std::uint32_t kOne = 0x8000;  // In fixed point.
constexpr std::uint32_t kSumCorrection = 2;
constexpr std::uint32_t kMaxWordCount = 65520;
constexpr std::int32_t kMaxNodeCount = std::numeric_limits<std::uint16_t>::max();

constexpr std::uint32_t FixedOf(std::uint32_t percent) { return percent * kOne / kMaxScore; }

Score CountScore(const Network& network, std::uint64_t occurrences) {
  WordPositions all = network.positions;
  all.end_document();
  return EvUtlCountScore(occurrences, static_cast<std::uint16_t>(std::min(all.counter(), kMaxWordCount)));
}

std::int32_t NtabWordCount(const PrfNode& node) {
  const bool takes_one = node.op.code == Operator::kAny || node.op.code == Operator::kOr;
  std::int32_t count = 0;
  for (const NtabLink& link : node.children) {
    const std::int32_t words = NtabWordCount(*link.child);
    count = takes_one ? std::max(count, words) : count + words;
  }
  return std::max(count, 1);
}

/// Appends `node` and all below it to a program that has room for them, and returns its index.
std::int16_t Flatten(PrfNode* node, ProximityProgram* program, std::vector<PrfNode*>* leaves) {
  const std::size_t index = program->nodes.size();
  const std::int32_t count = node->op.code == Operator::kNear ? node->parameter : NtabWordCount(*node);
  const TopicOp op = node->op.code == Operator::kOr ? TopicOp(Operator::kAny) : node->op;
  static_cast<void>(program->nodes.push_back({op, static_cast<std::uint16_t>(std::clamp(count, 0, kMaxNodeCount))}));
  std::int16_t* slot = &program->nodes[index].first;
  if (node->children.empty()) {
    leaves->push_back(node);
    *slot = static_cast<std::int16_t>(-static_cast<int>(leaves->size()));
  }
  for (const NtabLink& link : node->children) {
    *slot = Flatten(link.child.get(), program, leaves);
    slot = &program->nodes[static_cast<std::size_t>(*slot)].next;
  }
  return static_cast<std::int16_t>(index);
}

void MakeProgram(PrfNode* node) {
  GlobalState* gsv = node->network->gsv;
  auto program = std::make_unique<ProximityProgram>();
  program->nodes = {gsv, gsv->root_heap};
  if (program->nodes.reserve(node->size + 1) != kOk || program->nodes.resize(1) != kOk) throw std::bad_alloc();
  node->program_leaves.clear();
  Flatten(node, program.get(), &node->program_leaves);
  node->program = std::move(program);
}

ProxMatch XpxeLeafSpan(const std::vector<std::uint32_t>& positions, ProxFlags flags, ProxWindow window) {
  const auto first = std::ranges::lower_bound(positions, window.from);
  if (first == positions.end()) return {};
  if (*first > window.to) return {.start = *first};
  const auto end = flags.has(ProxFlag::kFirstOnly) ? first + 1 : std::ranges::upper_bound(positions, window.to);
  return {static_cast<std::uint64_t>(end - first), *first, *(end - 1)};
}

ProxMatch XpxeZoneSpan(const std::vector<std::uint32_t>& bounds, ProxWindow window) {
  const std::size_t index =
      static_cast<std::size_t>(std::ranges::upper_bound(bounds, window.from) - bounds.begin()) / 2 * 2;
  if (index == bounds.size()) return {};
  if (bounds[index] > window.to) return {.start = bounds[index]};
  return {1, bounds[index], index + 1 < bounds.size() ? bounds[index + 1] - 1 : window.to};
}

std::uint32_t XpxeScore(PrfNode* node, bool many) {
  if (node->program == nullptr) MakeProgram(node);
  const auto find = [node](std::size_t number, ProxFlags flags, ProxWindow window) {
    PrfNode* leaf = node->program_leaves[number - 1];
    const std::vector<std::uint32_t>& positions = leaf->now().positions;
    return leaf->kind == NodeKind::kZone ? XpxeZoneSpan(positions, window) : XpxeLeafSpan(positions, flags, window);
  };
  ProxFlags flags = many ? ProxFlag::kCount : ProxFlag::kFirstOnly;
  if (node->network->format == PositionFormat::kWordCount) flags = flags | ProxFlag::kWordNumbers;
  const std::uint64_t count = ProxEval({*node->program, find}, ProximityProgram::kRoot, flags, {}).count;
  if (node->op.code == Operator::kNear || count == 0) return static_cast<std::uint32_t>(count);
  return many ? CountScore(*node->network, count) : kMaxScore;
}

std::uint32_t XwrdScore(PrfNode* leaf, bool many) {
  const std::size_t count = leaf->now().positions.size();
  if (count == 0) return 0;
  return many ? CountScore(*leaf->network, count) : kMaxScore;
}

std::uint32_t XfldEval(const PrfNode& criterion) {
  const FieldAttribute& field = criterion.attribute->second;
  const Network& network = *criterion.network;
  const bool holds =
      field.pass == network.pass && QDBF_compare(network.gsv, field.type, criterion.op, field.value, criterion.operand);
  return holds ? kMaxScore : 0;
}

std::uint32_t XaccEval(const NtabLink& link);

template <typename Step>
std::uint32_t Fold(const PrfNode& node, std::uint32_t value, std::uint32_t final_value, Step step) {
  for (const NtabLink& link : node.children) {
    value = step(value, XaccEval(link));
    if (value == final_value) break;
  }
  return value;
}

std::uint32_t Combine(const PrfNode& node) {
  using Fixed = std::uint32_t;
  switch (node.op.code) {
    case Operator::kAccrue:
      return kOne - Fold(node, kOne, 0, [](Fixed rest, Fixed value) { return rest * (kOne - value) / kOne; });
    case Operator::kOr:
      return Fold(node, 0, kOne, [](Fixed a, Fixed b) { return std::max(a, b); });
    case Operator::kAnd:
      return Fold(node, kOne, 0, [](Fixed a, Fixed b) { return std::min(a, b); });
    case Operator::kSum:
      return Fold(node, kSumCorrection, kOne, [](Fixed a, Fixed b) { return std::min(a + b, kOne); });
    case Operator::kProduct:
      return Fold(node, kOne, 0, [](Fixed a, Fixed b) { return a * b / kOne; });
    case Operator::kComplement:
      return kOne - XaccEval(node.children.front());
    case Operator::kYesNo:
      return XaccEval(node.children.front()) != 0 ? kOne : 0;
    default:
      return 0;
  }
}

/// The value of the link's child, worked out once for each document: a percentage, unless the child combines.
std::uint32_t PrfEvalNode(const NtabLink& link) {
  PrfNode* node = link.child.get();
  std::optional<std::uint32_t>& known = link.many ? node->now().many_value : node->now().value;
  if (known) return *known;
  switch (node->kind) {
    case NodeKind::kCombining:
      return known.emplace(Combine(*node));
    case NodeKind::kProximity:
      return known.emplace(XpxeScore(node, link.many));
    case NodeKind::kField:
      return known.emplace(XfldEval(*node));
    default:
      return known.emplace(XwrdScore(node, link.many));
  }
}

std::uint32_t XaccEval(const NtabLink& link) {
  std::uint32_t value = PrfEvalNode(link);
  if (link.child->kind != NodeKind::kCombining) value = FixedOf(value);
  if (link.negate) value = value == 0 ? kOne : 0;
  return FixedOf(link.weight) * value / kOne;
}

Score QueryScore(const NtabLink& link) {
  std::uint32_t percent = PrfEvalNode(link);
  if (link.child->kind == NodeKind::kCombining) percent = percent * kMaxScore / kOne;
  if (link.negate) percent = percent == 0 ? kMaxScore : 0;
  return static_cast<Score>(percent);
}

}  // namespace

ProfileQuery* MatchQueries(Network* network) {
  ProfileQuery* matches = nullptr;
  for (PrfNode* root : network->reached) {
    const Score score = QueryScore(root->children.front());
    if (score == 0 || score < root->threshold) continue;
    root->query->score = score;
    root->query->next = std::exchange(matches, root->query);
  }
  return matches;
}

}  // namespace zum
