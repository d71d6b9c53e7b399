// The nodes that are answered from the word index.

#include <algorithm>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

#include "core/base/bytes.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/memory.h"
#include "core/tasks/task.h"
#include "core/values/operator_names.h"
#include "engine/evaluation/nodes.h"
#include "engine/postings/cursor.h"
#include "engine/postings/groups.h"
#include "engine/scoring/proximity.h"
#include "engine/words/expansion.h"
#include "messages/word_index.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

constexpr std::size_t kDocumentsBetweenYields = 512;

struct QueryWord {
  bool is_zone_list() const { return op.code == Operator::kNone; }

  const char* text;
  TopicOp op;
  std::uint32_t qualifier;
};

/// The rows of the word index that the word stands for; null when there are none.
StatusCode ExpandWord(GlobalState* gsv, const RetPart& part, const QueryWord& word, HeapPtr<FwRowList>* out) {
  if (*word.text == '\0') return kOk;
  QdbHandle* did = part.partition->did;
  Heap* heap = gsv->root_heap;
  FwRowList* rows = nullptr;
  if (word.is_zone_list()) {
    const FieldId zones = QDBN_find_field(gsv, did, kFwZoneField);
    if (zones >= 0) ZUM_TRY(DylWildcard(gsv, heap, &rows, did, zones, word.text, DylOption::kWithoutSamples));
  } else if (SpanWlExpand(gsv, part.spanning_entry, part.spanning_index, word.text, word.op, heap, &rows) != kOk) {
    ZUM_TRY(DylWordGroup(gsv, did, kNoField, word.text, heap, &rows, word.op));
  }
  *out = {gsv, heap, rows};
  if (rows != nullptr && rows->count == 0) out->reset();
  return kOk;
}

/// Passes the status of reading a word's rows on, with the report that is left to those who know the word.
StatusCode ReportLimit(GlobalState* gsv, const RetPart& part, const QueryWord& word, StatusCode status) {
  for (const auto limit : {msg::kTooManyWordRows, msg::kTooManyOccurrences}) {
    if (status == limit) ReportError(gsv, limit, TpopToStr(gsv, word.op), word.text, part.partition->path());
  }
  return status;
}

bool IsTooBroad(StatusCode status) {
  return status == msg::kTooManyWordRows || status == msg::kTooManyOccurrences ||
         status == msg::kWildcardTooManyWords || status == msg::kExpansionTooManyWords;
}

/// The word's list is damaged, or its look-up in the word list failed. Either may also come of a want of memory, which
/// an `AllocationWatch` tells.
bool IsUnreadable(StatusCode status) { return status == msg::kPostingsDamaged || status == msg::kWordExpansionFailed; }

/// The posting lists of a proximity program's words. Each is loaded when it is first asked for, and read forwards.
class LeafReaders {
 public:
  LeafReaders(GlobalState* gsv, RetPart* part, const ProximityProgram& program)
      : gsv_(gsv), part_(part), program_(program), leaves_(program.strings.size()) {
    FindPhraseWords();
  }

  ProxMatch ProxLeafRange(std::size_t string, ProxFlags flags, ProxWindow window) {
    Leaf& leaf = leaves_[string];
    if (!std::exchange(leaf.tried, true) && status_ == kOk) ProxLeafOpen(program_.strings[string], &leaf.cursor);
    if (!leaf.cursor.is_open()) return {.document = kFwNoDocument};
    FwSpan found;
    const FwMatches matches = flags.has(ProxFlag::kFirstOnly) ? FwMatches::kFirstOnly : FwMatches::kAll;
    const std::uint32_t count = FwRange(&leaf.cursor, {window.from, window.to, window.document}, matches, &found);
    return {count, found.first, found.last, found.document};
  }

  StatusCode status() const { return status_; }

  /// Matches a program that is a phrase of words alone in `document`, as `ProxEval` does at the root, by reading the
  /// words' positions straight; or gives nothing where that does not serve, as before each word's list is loaded.
  /// A miss tells the next document that holds every word, which is the first that can match.
  std::optional<ProxMatch> LeafPhrase(std::size_t document, ProxFlags flags) {
    if (words_.empty()) return std::nullopt;
    switch (Serves()) {
      case Service::kNo:
        return std::nullopt;
      case Service::kWordAbsent:
        return ProxMatch{.document = kFwNoDocument};
      case Service::kYes:
        break;
    }
    const FwDocument target = CommonDocument(static_cast<FwDocument>(document));
    if (target == kFwNoDocument) return ProxMatch{.document = kFwNoDocument};
    if (target != document) return ProxMatch{.document = target};
    return MatchIn(target, flags);
  }

 private:
  enum class Service { kYes, kNo, kWordAbsent };

  FwCursor& WordCursor(std::size_t word) { return leaves_[words_[word]].cursor; }

  /// Whether reading the positions straight serves: every word's list is loaded and none is a zone's. Once every
  /// word's list has been tried the answer stays, and the words are ranked by their documents.
  Service Serves() {
    if (service_) return *service_;
    Service service = Service::kYes;
    for (const std::size_t string : words_) {
      const Leaf& leaf = leaves_[string];
      if (!leaf.tried) return Service::kNo;
      if (!leaf.cursor.is_open()) {
        service = Service::kWordAbsent;
        break;
      }
      if (leaf.cursor.zone) {
        service = Service::kNo;
        break;
      }
    }
    if (service == Service::kYes) {
      rarest_.resize(words_.size());
      std::iota(rarest_.begin(), rarest_.end(), 0);
      std::stable_sort(rarest_.begin(), rarest_.end(), [this](std::size_t left, std::size_t right) {
        return WordCursor(left).entries.size() < WordCursor(right).entries.size();
      });
    }
    service_ = service;
    return service;
  }

  /// Moves the words' cursors forwards to the first document from `target` on that all of them hold. The word of the
  /// fewest documents leads, so that the others are asked only for the documents that it holds.
  FwDocument CommonDocument(FwDocument target) {
    for (std::size_t agreed = 0; agreed < rarest_.size();) {
      FwCursor& cursor = WordCursor(rarest_[agreed]);
      if (FwSkipTo(&cursor, target)) {
        ++agreed;
        continue;
      }
      if (cursor.document == kFwNoDocument) return kFwNoDocument;
      target = cursor.document;
      agreed = 0;
    }
    return target;
  }

  /// Matches the phrase in `target`, which every word holds; nothing where a word's positions do not ascend.
  std::optional<ProxMatch> MatchIn(FwDocument target, ProxFlags flags) {
    positions_.resize(words_.size());
    bool joined = false;
    for (std::size_t word = 0; word < words_.size(); ++word) {
      FwCursor& cursor = WordCursor(word);
      if (ReadsRows(cursor, flags)) {
        joined = true;
        positions_[word] = {};
        continue;
      }
      positions_[word] = FwOccurrences(&cursor);
      if (!cursor.decoded_ascend) return std::nullopt;
    }
    if (joined) {
      if (!GatherRuns(target, flags)) return std::nullopt;
      return FindPhrase(target);
    }
    return flags.has(ProxFlag::kFirstOnly) ? FirstPhrase(target) : MatchPhrase(flags, target);
  }

  /// Whether the rows of a word of several are read one by one, which serves its first match, in rows few enough.
  /// Otherwise their positions are merged, as a count of matches needs them.
  static bool ReadsRows(const FwCursor& cursor, ProxFlags flags) {
    return !cursor.parts.empty() && flags.has(ProxFlag::kFirstOnly) && cursor.parts.size() <= FwPartRuns::kMost;
  }

  /// The runs of each word in `target`: its positions, or those of each of its rows. False where a row's do not ascend.
  bool GatherRuns(FwDocument target, ProxFlags flags) {
    runs_.resize(words_.size());
    for (std::size_t word = 0; word < words_.size(); ++word) {
      runs_[word].clear();
      FwCursor& cursor = WordCursor(word);
      if (!ReadsRows(cursor, flags)) {
        runs_[word].push_back(positions_[word]);
        continue;
      }
      for (FwCursor& part : cursor.parts) {
        if (!FwSkipTo(&part, target)) continue;
        const std::span<const FwOccurrence> run = FwOccurrences(&part);
        if (!part.decoded_ascend) return false;
        if (!run.empty()) runs_[word].push_back(run);
      }
    }
    return true;
  }

  struct Leaf {
    FwCursor cursor;
    bool tried = false;
  };

  /// The strings of the root's words, when it is a phrase of words alone.
  void FindPhraseWords() {
    const auto& nodes = program_.nodes;
    if (nodes.size() <= ProximityProgram::kRoot) return;
    const ProximityNode& root = nodes[ProximityProgram::kRoot];
    if (root.op.code != Operator::kPhrase || root.first <= 0) return;
    for (int operand = root.first; operand > 0; operand = nodes[operand].next) {
      if (nodes[operand].first >= 0 || nodes[operand].op.code == Operator::kNone) {
        words_.clear();
        return;
      }
      words_.push_back(static_cast<std::size_t>(-nodes[operand].first));
    }
  }

  /// The phrase's first match, for a search that asks for that alone. The word that occurs least in the document
  /// proposes where the phrase begins, and each other word is searched for where it would follow. The searches do not
  /// branch on what they find, so that those for successive places overlap.
  ProxMatch FirstPhrase(FwDocument document) {
    const std::size_t words = positions_.size();
    if (words > 1 && IsOneWordRepeated()) return FirstRun(document);
    std::size_t lead = 0;
    for (std::size_t word = 1; word < words; ++word) {
      if (positions_[word].size() < positions_[lead].size()) lead = word;
    }
    for (const FwOccurrence& occurrence : positions_[lead]) {
      if (occurrence.position < lead) continue;
      const std::uint64_t start = occurrence.position - lead;
      std::size_t word = 0;
      while (word < words && (word == lead || HoldsPosition(positions_[word], start + word))) {
        ++word;
      }
      if (word == words) {
        return {words, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(start + words - 1), document};
      }
    }
    return {.document = static_cast<FwDocument>(document + 1)};
  }

  /// Whether every word of the phrase is the same, read from one list, so that its positions are the same too.
  bool IsOneWordRepeated() const {
    const std::span<const FwOccurrence> first = positions_.front();
    return std::all_of(positions_.begin() + 1, positions_.end(), [first](std::span<const FwOccurrence> positions) {
      return positions.data() == first.data() && positions.size() == first.size();
    });
  }

  /// The first match of a phrase of one word repeated: the first run of as many positions one after another. A
  /// position given twice neither breaks a run nor lengthens it, as where each position is searched for.
  ProxMatch FirstRun(FwDocument document) const {
    const std::span<const FwOccurrence> positions = positions_.front();
    const std::size_t words = positions_.size();
    std::size_t run = 1;
    for (std::size_t next = 1; next < positions.size(); ++next) {
      const std::uint64_t previous = positions[next - 1].position;
      if (positions[next].position == previous) continue;
      run = positions[next].position == previous + 1 ? run + 1 : 1;
      if (run == words) {
        const auto start = static_cast<std::uint32_t>(positions[next].position - (words - 1));
        return {words, start, static_cast<std::uint32_t>(start + words - 1), document};
      }
    }
    return {.document = static_cast<FwDocument>(document + 1)};
  }

  /// Whether the positions, which ascend, hold `position`.
  static bool HoldsPosition(std::span<const FwOccurrence> words, std::uint64_t position) {
    if (words.empty()) return false;
    const FwOccurrence* first = words.data();
    for (std::size_t count = words.size(); count > 1;) {
      const std::size_t half = count / 2;
      first = first[half - 1].position < position ? first + half : first;
      count -= half;
    }
    return first->position == position;
  }

  /// The first match of the phrase found among the words' runs, or a miss; for the first match alone. The runs of the
  /// word that occurs least in the document propose where the phrase begins, and each other word's are searched.
  ProxMatch FindPhrase(FwDocument document) {
    const std::size_t words = runs_.size();
    const auto occurrences = [this](std::size_t word) {
      std::size_t count = 0;
      for (const std::span<const FwOccurrence> run : runs_[word]) {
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
    for (const std::span<const FwOccurrence> heads : runs_[lead]) {
      for (const FwOccurrence& head : heads) {
        if (head.position < lead) continue;
        const std::uint64_t start = head.position - lead;
        std::size_t word = 0;
        while (word < words && (word == lead || Holds(runs_[word], start + word))) {
          ++word;
        }
        if (word == words) {
          return {words, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(start + words - 1), document};
        }
      }
    }
    return {.document = static_cast<FwDocument>(document + 1)};
  }

  /// Whether one of the runs holds the position.
  static bool Holds(std::span<const std::span<const FwOccurrence>> runs, std::uint64_t position) {
    return std::any_of(runs.begin(), runs.end(),
                       [position](std::span<const FwOccurrence> run) { return HoldsPosition(run, position); });
  }

  /// Each occurrence of the first word that the others follow, one position after another, begins a phrase; those that
  /// are counted do not overlap.
  ProxMatch MatchPhrase(ProxFlags flags, FwDocument document) {
    const std::span<const FwOccurrence> heads = positions_.front();
    searched_.assign(positions_.size(), 0);
    ProxMatch total;
    std::uint64_t from = 0;
    for (const FwOccurrence& head : heads) {
      if (head.position < from) continue;
      from = std::uint64_t{head.position} + 1;
      bool follows = true;
      for (std::size_t word = 1; word < positions_.size() && follows; ++word) {
        const std::uint64_t wanted = std::uint64_t{head.position} + word;
        const std::span<const FwOccurrence> words = positions_[word];
        std::size_t& at = searched_[word];
        while (at < words.size() && words[at].position < wanted) {
          ++at;
        }
        follows = wanted <= kLastWordPosition && at < words.size() && words[at].position == wanted;
      }
      if (!follows) continue;
      const auto end = static_cast<std::uint32_t>(head.position + positions_.size() - 1);
      total = {total.count + positions_.size(), head.position, end, document};
      if (flags.has(ProxFlag::kFirstOnly) || end == kLastWordPosition) break;
      from = std::uint64_t{end} + 1;
    }
    if (!total) total.document = static_cast<FwDocument>(document + 1);
    return total;
  }

  /// A word whose occurrences cannot be read here, as it stands for too much, its list is damaged or its look-up fails,
  /// is reported and then taken as absent, so that the partition's other words still count. Any other failure, such as
  /// a want of memory, which would lose documents that a later search finds, is the node's.
  void ProxLeafOpen(const ProximityString& string, FwCursor* cursor) {
    const QueryWord word = {program_.text(string), string.op, static_cast<std::uint32_t>(string.argument)};
    HeapPtr<FwRowList> rows;
    const AllocationWatch memory(gsv_);
    StatusCode status = ExpandWord(gsv_, *part_, word, &rows);
    if (rows) {
      cursor->zone = word.is_zone_list();
      status = ReportLimit(gsv_, *part_, word, FwGroupMerge(gsv_, *part_->words, cursor, *rows, word.qualifier));
    }
    if (status == kOk) return;
    ++part_->passing_results;
    if (memory.ran_short()) {
      status_ = memory.fail();
      return;
    }
    if (IsUnreadable(status)) RetPartLeaveOut(gsv_, part_);
    if (!IsTooBroad(status) && !IsUnreadable(status)) status_ = kFailed;
  }

  GlobalState* gsv_;
  RetPart* part_;
  const ProximityProgram& program_;
  std::vector<Leaf> leaves_;
  StatusCode status_ = kOk;
  std::vector<std::size_t> words_;
  std::vector<std::span<const FwOccurrence>> positions_;
  std::vector<std::vector<std::span<const FwOccurrence>>> runs_;
  std::vector<std::size_t> searched_;
  std::vector<std::size_t> rarest_;  ///< The words, those of the fewest documents first.
  std::optional<Service> service_;
};

void RecordMatch(const EvalProgram& node, const EvalCtx& context, ProxFlags flags, std::size_t document,
                 std::uint64_t count) {
  if (context.kind == ScoreKind::kHitBit) {
    BitSet(context.output.data(), document);
  } else if (node.op.code == Operator::kNear) {
    context.output[document] = static_cast<Score>(count);
  } else {
    context.output[document] =
        flags.has(ProxFlag::kCount) ? EvUtlCountScore(count, context.part->word_counts[document]) : kMaxScore;
  }
}

}  // namespace

StatusCode EvWordNode(GlobalState* gsv, const EvalProgram& node, const EvalCtx& context) {
  RetPart* part = context.part;
  const QueryWord word = {node.word->text, node.op, static_cast<std::uint32_t>(node.word->argument)};
  if (const StatusCode opened = RetPartOpenTable(gsv, part, PrtTable::kDid); opened != kOk) {
    return opened == kNoSuchTable ? kOk : kFailed;
  }
  HeapPtr<FwRowList> rows;
  // A word index whose look-ups or lists cannot be read leaves the partition out, rather than the other partitions'
  // documents with it.
  const AllocationWatch memory(gsv);
  if (const StatusCode expanded = ExpandWord(gsv, *part, word, &rows); expanded != kOk) {
    if (memory.ran_short()) return memory.fail();
    if (!IsUnreadable(expanded)) return kFailed;
    RetPartLeaveOut(gsv, part);
    return kOk;
  }
  if (!rows) return kOk;

  std::span<const std::uint16_t> lengths;
  if (context.kind == ScoreKind::kScoreByte) {
    ZUM_TRY(RetPartWordCounts(gsv, part));
    lengths = part->word_counts.span();
  }
  std::uint32_t hits = 0;
  const StatusCode status = FwGroupScore(gsv, *part->words, lengths, *rows, word.qualifier, &hits, context.output);
  if (status != kOk && memory.ran_short()) return memory.fail();
  if (IsUnreadable(status)) {
    RetPartLeaveOut(gsv, part);
    return kOk;
  }
  return ReportLimit(gsv, *part, word, status) == kOk ? kOk : kFailed;
}

StatusCode EvProxNode(GlobalState* gsv, const EvalProgram& node, const EvalCtx& context) {
  RetPart* part = context.part;
  if (const StatusCode opened = RetPartOpenTable(gsv, part, PrtTable::kDid); opened != kOk) {
    return opened == kNoSuchTable ? kOk : kFailed;
  }
  const bool counting = context.kind == ScoreKind::kScoreByte && node.op.has(Modifier::kMany);
  if (counting) ZUM_TRY(RetPartWordCounts(gsv, part));
  ProxFlags flags = counting ? ProxFlag::kCount : ProxFlag::kFirstOnly;
  flags.set(ProxFlag::kWordNumbers, part->words->counts_words());

  LeafReaders leaves(gsv, part, *node.proximity);
  const auto read_leaf = [&leaves](std::size_t string, ProxFlags leaf_flags, ProxWindow window) {
    return leaves.ProxLeafRange(string, leaf_flags, window);
  };
  const ProxState state = {*node.proximity, read_leaf};
  std::size_t examined = 0;
  for (std::size_t document = 0; document < part->document_count;) {
    if (context.restriction != nullptr && !BitTest(context.restriction, document)) {
      ++document;
      continue;
    }
    if (examined++ % kDocumentsBetweenYields == 0 && TASK_wait(gsv, TaskWaitKind::kYield) != kOk) return kFailed;
    const std::optional<ProxMatch> phrase = leaves.LeafPhrase(document, flags);
    const ProxMatch match =
        phrase ? *phrase
               : ProxEval(state, ProximityProgram::kRoot, flags, {.document = static_cast<std::uint16_t>(document)});
    ZUM_TRY(leaves.status());
    if (match) RecordMatch(node, context, flags, document, match.count);
    document = std::max<std::size_t>(document + 1, match.document);
  }
  return kOk;
}

}  // namespace zum
