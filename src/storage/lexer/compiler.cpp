// The subset construction, from the patterns' automaton to a deterministic one.

#include <algorithm>
#include <unordered_map>

#include "core/runtime/message.h"
#include "core/tasks/task.h"
#include "messages/lexer.h"
#include "storage/lexer/automaton.h"
#include "storage/lexer/patterns.h"

namespace zum {
namespace {

constexpr std::size_t kStatesBetweenYields = 75;

/// The nodes at which a state is entered, in ascending order. Nothing but reading leads to them, so two states have the
/// same nodes exactly when they have the same kernel.
using Kernel = std::vector<LexNodeId>;

struct KernelHash {
  std::size_t operator()(const Kernel& kernel) const {
    std::size_t hash = 0;
    for (const LexNodeId id : kernel)
      hash = hash * 1000003 + id;
    return hash;
  }
};

/// Appends the states for one kind of starting place to an automaton.
class Pass {
 public:
  Pass(const LexPatterns& patterns, bool at_line_begin, LexAutomaton* automaton)
      : patterns_(patterns),
        at_line_begin_(at_line_begin),
        states_(automaton->states),
        first_state_(states_.size()),
        reached_by_(patterns.nodes.size(), kNoLexState) {}

  StatusCode run(GlobalState* gsv, LexStateId* start) {
    *start = state_for({patterns_.start});
    for (std::size_t i = 0; i < kernels_.size() && !overflowed_; ++i) {
      const auto state = static_cast<LexStateId>(first_state_ + i);
      close(state, *kernels_[i]);
      add_transitions(state);
      if ((i + 1) % kStatesBetweenYields == 0 && TaskYield(gsv) == kFailed) return kFailed;
    }
    return overflowed_ ? ReportFailure(gsv, msg::kLexTooComplex) : kOk;
  }

 private:
  LexStateId state_for(const Kernel& kernel) {
    const auto [entry, is_new] = known_.try_emplace(kernel, static_cast<LexStateId>(states_.size()));
    if (is_new) {
      kernels_.push_back(&entry->first);
      states_.emplace_back();
      overflowed_ = states_.size() > kNoLexState;
    }
    return entry->second;
  }

  /// Follows every edge that reads nothing. Finds the state's outcome, and leaves its reading nodes in `readers_`.
  void close(LexStateId state, const Kernel& kernel) {
    readers_.clear();
    unvisited_ = kernel;
    std::uint32_t best_rule = 0;
    while (!unvisited_.empty()) {
      const LexNodeId id = unvisited_.back();
      unvisited_.pop_back();
      if (id == kNoLexNode || reached_by_[id] == state) continue;
      reached_by_[id] = state;

      const LexNfaNode& node = patterns_.nodes[id];
      if (node.reads) {
        readers_.push_back(&node);
      } else if (node.rule == 0 && (at_line_begin_ || !node.needs_line_begin)) {
        unvisited_.push_back(node.first);
        unvisited_.push_back(node.second);
      } else if (node.rule != 0 && (best_rule == 0 || node.rule < best_rule)) {
        best_rule = node.rule;
        states_[state].outcome = {node.token, node.ends_in_dollar};
      }
    }
    std::sort(readers_.begin(), readers_.end(),
              [](const LexNfaNode* a, const LexNfaNode* b) { return a->first < b->first; });
  }

  /// Takes the bytes in runs that all readers treat alike.
  void add_transitions(LexStateId state) {
    if (readers_.empty()) return;
    ByteSet begins_run;
    for (const LexNfaNode* reader : readers_)
      begins_run |= reader->set ^ (reader->set << 1);

    std::size_t low = 0;
    for (std::size_t end = 1; end <= begins_run.size(); ++end) {
      if (end < begins_run.size() && !begins_run[end]) continue;
      add_run(state, static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(end - 1));
      low = end;
    }
  }

  void add_run(LexStateId state, std::uint8_t low, std::uint8_t high) {
    successors_.clear();
    for (const LexNfaNode* reader : readers_) {
      if (reader->set[low]) successors_.push_back(reader->first);
    }
    if (successors_.empty()) return;
    const LexStateId target = state_for(successors_);
    states_[state].add({low, high, target});
  }

  const LexPatterns& patterns_;
  const bool at_line_begin_;
  std::vector<LexState>& states_;
  const std::size_t first_state_;
  bool overflowed_ = false;

  std::unordered_map<Kernel, LexStateId, KernelHash> known_;
  std::vector<const Kernel*> kernels_;  ///< Of this pass's states, in their order.
  std::vector<LexStateId> reached_by_;  ///< For each node, the last state whose closure held it.

  // Scratch space, kept from state to state.
  std::vector<LexNodeId> unvisited_;
  std::vector<const LexNfaNode*> readers_;
  Kernel successors_;
};

}  // namespace

StatusCode BuildLexAutomaton(GlobalState* gsv, const LexPatterns& patterns, LexAutomaton* out) {
  ZUM_TRY(Pass(patterns, /*at_line_begin=*/true, out).run(gsv, &out->start_at_line_begin));
  return Pass(patterns, /*at_line_begin=*/false, out).run(gsv, &out->start_elsewhere);
}

}  // namespace zum
