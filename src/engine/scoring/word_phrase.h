// Matching a phrase of words alone in one document, on each word's positions as they are read from its list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/scoring/proximity.h"

namespace zum {

/// A word's positions in a document: either decoded occurrences, which have a `position`, or the entries of a list as
/// they are stored, three bytes to a position, the highest first, which need no decoding to be compared.
template <typename Occurrence>
class ProxPositions {
 public:
  ProxPositions() = default;
  ProxPositions(std::span<const Occurrence> decoded)  // NOLINT(google-explicit-constructor)
      : decoded_(decoded.data()), size_(decoded.size()) {}
  static ProxPositions Packed(std::span<const std::uint8_t> entries) {
    ProxPositions positions;
    positions.packed_ = entries.data();
    positions.size_ = entries.size() / kPackedBytes;
    return positions;
  }

  /// Makes these the entries, in place: a copy of a whole one would be read back at once from stores of its parts.
  void assign_packed(std::span<const std::uint8_t> entries) {
    decoded_ = nullptr;
    packed_ = entries.data();
    size_ = entries.size() / kPackedBytes;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const void* data() const { return packed_ != nullptr ? static_cast<const void*>(packed_) : decoded_; }
  std::uint32_t operator[](std::size_t index) const {
    if (packed_ == nullptr) return decoded_[index].position;
    const std::uint8_t* entry = packed_ + index * kPackedBytes;
    return std::uint32_t{entry[0]} << 16 | std::uint32_t{entry[1]} << 8 | entry[2];
  }

 private:
  static constexpr std::size_t kPackedBytes = 3;

  const Occurrence* decoded_ = nullptr;
  const std::uint8_t* packed_ = nullptr;
  std::size_t size_ = 0;
};

/// The one matcher of a phrase whose operands are words alone, neither zones nor other operators. Given each word's
/// positions in a document, it gives what `ProxEval` gives for the phrase's node in that document, without marking:
/// with `ProxFlag::kFirstOnly` the first match, whose count is the number of words; otherwise the count of matches
/// that do not overlap, each counting the number of words, and the place of the last. A miss tells the next document.
///
/// Each word is given either as one run of positions, or as runs of its rows (for the first match alone). A run's
/// positions ascend in a sound list: the other words' are searched as they stand, and where those of the word that
/// proposes where the phrase begins are seen to fall, `damaged` tells so and the match is not to be taken.
/// Two words given the same run are the same word. `Occurrence` has a `position`.
template <typename Occurrence>
class ProxWordPhrase {
 public:
  using Run = ProxPositions<Occurrence>;

  /// Makes room for a phrase of `words` words, and forgets what the last document gave.
  void reset(std::size_t words) {
    positions_.resize(words);
    runs_.resize(words);
    in_runs_ = false;
    damaged_.reset();
  }

  /// The word whose positions the last match saw fall, as only a damaged list's do; none when it saw none.
  std::optional<std::size_t> damaged() const { return damaged_; }

  /// The word's positions as one run.
  void set(std::size_t word, Run positions) {
    positions_[word] = positions;
    runs_[word].clear();
  }

  /// The word's positions as the runs of its rows, which `add_run` gives one by one.
  void begin_runs(std::size_t word) {
    positions_[word] = {};
    runs_[word].clear();
    in_runs_ = true;
  }
  void add_run(std::size_t word, Run run) {
    if (!run.empty()) runs_[word].push_back(run);
  }

  /// `set` and `add_run` of positions as their list stores them.
  void set_packed(std::size_t word, std::span<const std::uint8_t> entries) {
    positions_[word].assign_packed(entries);
    runs_[word].clear();
  }
  void add_packed_run(std::size_t word, std::span<const std::uint8_t> entries) {
    if (!entries.empty()) runs_[word].emplace_back().assign_packed(entries);
  }

  ProxMatch match(std::uint16_t document, ProxFlags flags) {
    if (in_runs_) {
      for (std::size_t word = 0; word < positions_.size(); ++word) {
        if (!positions_[word].empty()) runs_[word].assign(1, positions_[word]);
      }
      return FindInRuns(document);
    }
    return flags.has(ProxFlag::kFirstOnly) ? First(document) : Count(flags, document);
  }

 private:
  /// The word that occurs least in the document proposes where the phrase begins, and each other word is searched for
  /// where it would follow. The searches do not branch on what they find, so that those for successive places overlap.
  ProxMatch First(std::uint16_t document) {
    const std::size_t words = positions_.size();
    if (words > 1 && IsOneWordRepeated()) return FirstRun(document);
    std::size_t lead = 0;
    for (std::size_t word = 1; word < words; ++word) {
      if (positions_[word].size() < positions_[lead].size()) lead = word;
    }
    const auto held = [this](std::size_t word, std::uint64_t position) { return Holds(positions_[word], position); };
    std::uint64_t start = 0;
    const Walk walk = WalkHeads(positions_[lead], lead, words, held, &start);
    if (walk == Walk::kFound) return Found(words, start, document);
    return walk == Walk::kDamaged ? Damaged(lead) : ProxMatch{.document = static_cast<std::uint16_t>(document + 1)};
  }

  enum class Walk { kFound, kDamaged, kNone };

  /// Walks the lead word's positions `heads` to the first place where each other word follows as `held` says, and
  /// gives where that phrase starts; positions that fall are a damaged list's.
  template <typename Held>
  static Walk WalkHeads(Run heads, std::size_t lead, std::size_t words, const Held& held, std::uint64_t* start) {
    std::uint32_t previous = 0;
    for (std::size_t head = 0; head < heads.size(); ++head) {
      const std::uint32_t position = heads[head];
      if (position < previous) return Walk::kDamaged;
      previous = position;
      if (position < lead) continue;
      *start = position - lead;
      std::size_t word = 0;
      while (word < words && (word == lead || held(word, *start + word))) {
        ++word;
      }
      if (word == words) return Walk::kFound;
    }
    return Walk::kNone;
  }

  /// Whether every word of the phrase is the same, read from one list, so that its positions are the same too.
  bool IsOneWordRepeated() const {
    const Run first = positions_.front();
    for (std::size_t word = 1; word < positions_.size(); ++word) {
      if (positions_[word].data() != first.data() || positions_[word].size() != first.size()) return false;
    }
    return true;
  }

  /// The first run of as many positions one after another. A position given twice neither breaks a run nor lengthens
  /// it, as where each position is searched for.
  ProxMatch FirstRun(std::uint16_t document) {
    const Run positions = positions_.front();
    const std::size_t words = positions_.size();
    std::size_t run = 1;
    for (std::size_t next = 1; next < positions.size(); ++next) {
      const std::uint64_t previous = positions[next - 1];
      const std::uint32_t position = positions[next];
      if (position < previous) return Damaged(0);
      if (position == previous) continue;
      run = position == previous + 1 ? run + 1 : 1;
      if (run == words) return Found(words, position - (words - 1), document);
    }
    return {.document = static_cast<std::uint16_t>(document + 1)};
  }

  ProxMatch Damaged(std::size_t word) {
    damaged_ = word;
    return {};
  }

  static ProxMatch Found(std::size_t words, std::uint64_t start, std::uint16_t document) {
    return {words, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(start + words - 1), document};
  }

  /// Whether the positions, which ascend, hold `position`.
  static bool Holds(Run words, std::uint64_t position) {
    if (words.empty()) return false;
    std::size_t first = 0;
    for (std::size_t count = words.size(); count > 1;) {
      const std::size_t half = count / 2;
      first = words[first + half - 1] < position ? first + half : first;
      count -= half;
    }
    return words[first] == position;
  }

  /// The first match among the words' runs. The runs of the word that occurs least in the document propose where the
  /// phrase begins, and each other word's are searched.
  ProxMatch FindInRuns(std::uint16_t document) {
    const std::size_t words = runs_.size();
    const auto occurrences = [this](std::size_t word) {
      std::size_t count = 0;
      for (const Run run : runs_[word]) {
        count += run.size();
      }
      return count;
    };
    std::size_t lead = 0;
    std::size_t fewest = occurrences(0);
    for (std::size_t word = 1; word < words; ++word) {
      if (const std::size_t count = occurrences(word); count < fewest) {
        lead = word;
        fewest = count;
      }
    }
    const auto held = [this](std::size_t word, std::uint64_t position) {
      return std::any_of(runs_[word].begin(), runs_[word].end(), [position](Run run) { return Holds(run, position); });
    };
    for (const Run heads : runs_[lead]) {
      std::uint64_t start = 0;
      const Walk walk = WalkHeads(heads, lead, words, held, &start);
      if (walk == Walk::kFound) return Found(words, start, document);
      if (walk == Walk::kDamaged) return Damaged(lead);
    }
    return {.document = static_cast<std::uint16_t>(document + 1)};
  }

  /// Each occurrence of the first word that the others follow, one position after another, begins a phrase; those that
  /// are counted do not overlap.
  ProxMatch Count(ProxFlags flags, std::uint16_t document) {
    const Run heads = positions_.front();
    searched_.assign(positions_.size(), 0);
    ProxMatch total;
    std::uint64_t from = 0;
    for (std::size_t index = 0; index < heads.size(); ++index) {
      const std::uint32_t head = heads[index];
      if (head < from) continue;
      from = std::uint64_t{head} + 1;
      bool follows = true;
      for (std::size_t word = 1; word < positions_.size() && follows; ++word) {
        const std::uint64_t wanted = std::uint64_t{head} + word;
        const Run words = positions_[word];
        std::size_t& at = searched_[word];
        while (at < words.size() && words[at] < wanted) {
          ++at;
        }
        follows = wanted <= kLastWordPosition && at < words.size() && words[at] == wanted;
      }
      if (!follows) continue;
      const auto end = static_cast<std::uint32_t>(head + positions_.size() - 1);
      total = {total.count + positions_.size(), head, end, document};
      if (flags.has(ProxFlag::kFirstOnly) || end == kLastWordPosition) break;
      from = std::uint64_t{end} + 1;
    }
    if (!total) total.document = static_cast<std::uint16_t>(document + 1);
    return total;
  }

  std::vector<Run> positions_;
  std::vector<std::vector<Run>> runs_;
  std::vector<std::size_t> searched_;
  bool in_runs_ = false;
  std::optional<std::size_t> damaged_;
};

}  // namespace zum
