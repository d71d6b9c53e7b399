// The nodes that are answered from the word index.

#include <vector>

#include "core/base/bytes.h"
#include "core/runtime/heap_ptr.h"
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

/// The word's list is damaged, or its look-up in the word list failed.
bool IsUnreadable(StatusCode status) { return status == msg::kPostingsDamaged || status == msg::kWordExpansionFailed; }

/// The posting lists of a proximity program's words. Each is loaded when it is first asked for, and read forwards.
class LeafReaders {
 public:
  LeafReaders(GlobalState* gsv, RetPart* part, const ProximityProgram& program)
      : gsv_(gsv), part_(part), program_(program), leaves_(program.strings.size()) {}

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

 private:
  struct Leaf {
    FwCursor cursor;
    bool tried = false;
  };

  /// A word whose occurrences cannot be read here, as it stands for too much, its list is damaged or its look-up fails,
  /// is reported and then taken as absent, so that the partition's other words still count. Any other failure, such as
  /// a want of memory, which would lose documents that a later search finds, is the node's.
  void ProxLeafOpen(const ProximityString& string, FwCursor* cursor) {
    const QueryWord word = {program_.text(string), string.op, static_cast<std::uint32_t>(string.argument)};
    HeapPtr<FwRowList> rows;
    StatusCode status = ExpandWord(gsv_, *part_, word, &rows);
    if (rows) {
      cursor->zone = word.is_zone_list();
      status = ReportLimit(gsv_, *part_, word, FwGroupMerge(gsv_, *part_->words, cursor, *rows, word.qualifier));
    }
    if (status == kOk) return;
    ++part_->passing_results;
    if (IsUnreadable(status)) RetPartLeaveOut(gsv_, part_);
    if (!IsTooBroad(status) && !IsUnreadable(status)) status_ = kFailed;
  }

  GlobalState* gsv_;
  RetPart* part_;
  const ProximityProgram& program_;
  std::vector<Leaf> leaves_;
  StatusCode status_ = kOk;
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
  if (const StatusCode expanded = ExpandWord(gsv, *part, word, &rows); expanded != kOk) {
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
    const ProxMatch match =
        ProxEval(state, ProximityProgram::kRoot, flags, {.document = static_cast<std::uint16_t>(document)});
    ZUM_TRY(leaves.status());
    if (match) RecordMatch(node, context, flags, document, match.count);
    document = std::max<std::size_t>(document + 1, match.document);
  }
  return kOk;
}

}  // namespace zum
