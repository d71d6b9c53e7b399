// The nodes that are answered from the word index.

#include <algorithm>
#include <bit>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/bytes.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/memory.h"
#include "core/tasks/task.h"
#include "core/values/operator_names.h"
#include "engine/evaluation/nodes.h"
#include "engine/partition/partition.h"
#include "engine/partition/word_keep.h"
#include "engine/postings/cursor.h"
#include "engine/postings/groups.h"
#include "engine/scoring/proximity.h"
#include "engine/scoring/word_phrase.h"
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
/// The search's status tells that the word is missing from the partition's results.
StatusCode ReportLimit(GlobalState* gsv, RetPart* part, const QueryWord& word, StatusCode status) {
  for (const auto limit : {msg::kTooManyWordRows, msg::kTooManyOccurrences}) {
    if (status != limit) continue;
    ReportError(gsv, limit, TpopToStr(gsv, word.op), word.text, part->partition->path());
    part->words_incomplete = true;
  }
  return status;
}

/// A word whose list was cut short is found only in the documents that the list kept, which the search's status tells.
/// Such a result is not to be stored as the word's.
void NoteCut(GlobalState* gsv, RetPart* part, const QueryWord& word, bool cut) {
  if (!cut) return;
  ++part->passing_results;
  part->words_incomplete = true;
  MSG_report(gsv, MessageLevel::kWarning, msg::kWordListCutShort, TpopToStr(gsv, word.op), word.text,
             part->partition->path());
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

  /// Whether `LeafPhrase` matches every document from now on, so that the words' documents can be walked directly.
  bool serves() const { return service_ == Service::kYes; }

  /// Calls `visit` with each document from `document` on, below `end`, that every word holds, in order, while it
  /// answers true. The word of the fewest documents leads, and the words' entries are walked apart from their cursors,
  /// which `MatchAt` brings up to the document where it reads them.
  template <typename Visit>
  void WalkCommon(std::size_t document, std::size_t end, const Visit& visit) {
    at_.resize(words_.size());
    parts_at_.resize(words_.size());
    for (std::size_t word = 0; word < words_.size(); ++word) {
      const FwCursor& cursor = WordCursor(word);
      at_[word] = cursor.entry;
      parts_at_[word].clear();
      for (const FwCursor& part : cursor.parts) {
        parts_at_[word].push_back(part.entry);
      }
    }
    for (FwDocument target = NextCommon(static_cast<FwDocument>(document)); target < end && visit(target);) {
      target = NextCommon(static_cast<FwDocument>(target + 1));
    }
  }

  /// `MatchIn` for a document that `WalkCommon` gives.
  ProxMatch MatchAt(FwDocument target, ProxFlags flags) {
    if (flags.has(ProxFlag::kFirstOnly) && plain_) {
      phrase_.reset(words_.size());
      if (SetPlainAt(target)) return Matched(target, flags);
    }
    for (std::size_t word = 0; word < words_.size(); ++word) {
      FwSkipTo(&WordCursor(word), target);
    }
    return MatchIn(target, flags);
  }

 private:
  enum class Service { kYes, kNo, kWordAbsent };

  /// The first document from `target` on that every word holds, with each word's entry of it in `at_`; past the last,
  /// `kFwNoDocument`.
  FwDocument NextCommon(FwDocument target) {
    if (target == kFwNoDocument) return kFwNoDocument;
    for (std::size_t agreed = 0; agreed < rarest_.size();) {
      const std::size_t word = rarest_[agreed];
      const std::vector<FwListEntry>& entries = WordCursor(word).entries;
      const std::size_t entry = at_[word] = EntryFrom(entries, at_[word], target);
      if (entry == entries.size()) return kFwNoDocument;
      if (entries[entry].document == target) {
        ++agreed;
        continue;
      }
      target = entries[entry].document;
      agreed = 0;
    }
    return target;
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

  /// Matches the phrase in `target`, which every word holds. For its first match the positions that the list stores
  /// plainly are compared as they stand, undecoded; those of a sound list ascend, and a word whose positions are seen
  /// to fall is the damaged list's: reported, and absent from the partition from here on, as a list that makes no
  /// sense.
  ProxMatch MatchIn(FwDocument target, ProxFlags flags) {
    const bool first_only = flags.has(ProxFlag::kFirstOnly);
    phrase_.reset(words_.size());
    for (std::size_t word = 0; word < words_.size(); ++word) {
      FwCursor& cursor = WordCursor(word);
      if (ReadsRows(cursor, flags)) {
        phrase_.begin_runs(word);
        continue;
      }
      if (const auto packed = FwPackedPositions(cursor); first_only && !packed.empty()) {
        phrase_.set(word, ProxPositions<FwOccurrence>::Packed(packed));
        continue;
      }
      phrase_.set(word, FwOccurrences(&cursor));
      if (!cursor.decoded_ascend) return Damaged(cursor);
    }
    for (std::size_t word = 0; word < words_.size(); ++word) {
      FwCursor& cursor = WordCursor(word);
      if (!ReadsRows(cursor, flags)) continue;
      for (FwCursor& part : cursor.parts) {
        if (!FwSkipTo(&part, target)) continue;
        if (const auto packed = FwPackedPositions(part); !packed.empty()) {
          phrase_.add_run(word, ProxPositions<FwOccurrence>::Packed(packed));
          continue;
        }
        const std::span<const FwOccurrence> run = FwOccurrences(&part);
        if (!part.decoded_ascend) return Damaged(part);
        phrase_.add_run(word, run);
      }
    }
    return Matched(target, flags);
  }

  ProxMatch Matched(FwDocument target, ProxFlags flags) {
    const ProxMatch match = phrase_.match(target, flags);
    if (const auto word = phrase_.damaged()) return Damaged(WordCursor(*word));
    return match;
  }

  /// The first of `entries` from `at` on whose document is at least `document`: the next few are looked at in turn
  /// before the strides.
  static std::size_t EntryFrom(const std::vector<FwListEntry>& entries, std::size_t at, FwDocument document) {
    constexpr std::size_t kInTurn = 4;
    for (const std::size_t last = std::min(entries.size(), at + kInTurn); at < last; ++at) {
      if (entries[at].document >= document) return at;
    }
    return FwEntryFrom(entries, at, document);
  }

  /// Gives each word its positions in `target` as the list stores them, from its entry that `WalkCommon` reached or
  /// from those of its rows, where every word's are stored plainly there, without paragraph steps, as
  /// `FwPackedPositions` finds them; false where a word's are not.
  bool SetPlainAt(FwDocument target) {
    for (std::size_t word = 0; word < words_.size(); ++word) {
      const FwCursor& cursor = WordCursor(word);
      if (cursor.parts.empty()) {
        const FwListEntry& entry = cursor.entries[at_[word]];
        if (!IsPlainEntry(entry)) return false;
        phrase_.set_packed(word, cursor.body(entry));
        continue;
      }
      phrase_.begin_runs(word);
      for (std::size_t part = 0; part < cursor.parts.size(); ++part) {
        const FwCursor& row = cursor.parts[part];
        const std::size_t at = parts_at_[word][part] = EntryFrom(row.entries, parts_at_[word][part], target);
        if (at == row.entries.size() || row.entries[at].document != target) continue;
        if (!IsPlainEntry(row.entries[at])) return false;
        phrase_.add_packed_run(word, row.body(row.entries[at]));
      }
    }
    return true;
  }

  /// Whether the entry's body is nothing but positions, three bytes each, in a list of the positional format.
  static bool IsPlainEntry(const FwListEntry& entry) {
    constexpr std::size_t kEntryBytes = 3;
    return entry.size == std::size_t{entry.occurrences} * kEntryBytes;
  }

  /// Whether the word's positions may be read as its list stores them, in the positional format: of one row, or of
  /// rows few enough to be read one by one.
  static bool IsPlain(const FwCursor& cursor) {
    const auto positional = [](const FwCursor& row) { return row.codec->format == FwFormat::kPositional; };
    if (cursor.parts.empty()) return positional(cursor);
    return cursor.parts.size() <= FwPartRuns::kMost &&
           std::all_of(cursor.parts.begin(), cursor.parts.end(), positional);
  }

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
      plain_ = std::all_of(words_.begin(), words_.end(),
                           [this](std::size_t string) { return IsPlain(leaves_[string].cursor); });
    }
    service_ = service;
    return service;
  }

  /// The answer of a word whose list is damaged: reported, and taken as absent, so that the phrase finds nothing more.
  ProxMatch Damaged(const FwCursor& cursor) {
    FwReportDamage(gsv_, *part_->words, cursor);
    ++part_->passing_results;
    RetPartLeaveOut(gsv_, part_);
    service_ = Service::kWordAbsent;
    return {.document = kFwNoDocument};
  }

  /// Whether the rows of a word of several are read one by one, which serves its first match, in rows few enough.
  /// Otherwise their positions are merged, as a count of matches needs them.
  static bool ReadsRows(const FwCursor& cursor, ProxFlags flags) {
    return !cursor.parts.empty() && flags.has(ProxFlag::kFirstOnly) && cursor.parts.size() <= FwPartRuns::kMost;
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
      bool cut = false;
      status = ReportLimit(gsv_, part_, word,
                           FwGroupMerge(gsv_, *part_->words, cursor, *rows, word.qualifier, FwLimits::kQuiet, &cut));
      if (status == kOk) NoteCut(gsv_, part_, word, cut);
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
  ProxWordPhrase<FwOccurrence> phrase_;
  std::vector<std::size_t> rarest_;  ///< The words, those of the fewest documents first.
  std::optional<Service> service_;
  bool plain_ = false;           ///< Whether every word `IsPlain`.
  std::vector<std::size_t> at_;  ///< Of each word, its entry of the document that `WalkCommon` visits.
  std::vector<std::vector<std::size_t>> parts_at_;  ///< Of each word's rows, the entry that `SetPlainAt` reached.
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

/// Whether what a word node finds follows from the partition's word index alone, and may be kept with the partition:
/// not where a qualifier of the application's judges each occurrence, nor where a stem, a sound or a thesaurus leads
/// from the word to others.
bool IsKept(const QueryWord& word) {
  return word.qualifier == 0 && (word.op.code == Operator::kWord || word.op.code == Operator::kWildcard);
}

/// What a word node finds depends on the word, its operator, whether its words come from the spanning list, and
/// whether it scores.
std::string KeepKey(const QueryWord& word, const RetPart& part, ScoreKind kind) {
  std::string key;
  const std::uint16_t op = word.op.bits();
  key += static_cast<char>(kind == ScoreKind::kScoreByte ? 's' : 'b');
  key += part.spanning_entry != nullptr ? 'w' : 'p';
  key.append(reinterpret_cast<const char*>(&op), sizeof op);
  key.append(reinterpret_cast<const char*>(&word.qualifier), sizeof word.qualifier);
  return key.append(word.text);
}

/// Writes what the partition keeps of the word into the output.
void WriteKept(const PrtKeptWord& kept, const EvalCtx& context) {
  if (context.kind == ScoreKind::kHitBit) {
    for (const std::uint16_t document : kept.documents) {
      BitSet(context.output.data(), document);
    }
    return;
  }
  for (std::size_t i = 0; i < kept.documents.size(); ++i) {
    context.output[kept.documents[i]] = kept.scores[i];
  }
}

/// What the word node found, read back from its output.
PrtKeptWord FoundIn(const EvalCtx& context, std::size_t documents) {
  PrtKeptWord found;
  const bool bits = context.kind == ScoreKind::kHitBit;
  for (std::size_t document = 0; document < documents; ++document) {
    if (bits ? BitTest(context.output.data(), document) : context.output[document] != 0) {
      found.documents.push_back(static_cast<std::uint16_t>(document));
      if (!bits) found.scores.push_back(context.output[document]);
    }
  }
  return found;
}

/// The last document that needs a correct result: a word's documents after it mean nothing to the search.
FwDocument LastWanted(const EvalCtx& context) {
  const std::size_t documents = context.part->document_count;
  if (context.restriction == nullptr) return kFwNoDocument;
  for (std::size_t byte = (documents + 7) / 8; byte-- > 0;) {
    unsigned bits = context.restriction[byte];
    if (byte == documents / 8) bits &= (1U << documents % 8) - 1;
    if (bits != 0) return static_cast<FwDocument>(byte * 8 + std::bit_width(bits) - 1);
  }
  return 0;  // None is wanted.
}

/// Whether the node keeps what it reads with the partition. A build of topic indexes reads a partition that is still
/// being made, and only once; a stored query that one of its topics asks is evaluated as a search, but still in the
/// build, whose partition is let go without being closed.
bool KeepsWhatItReads(const EvalCtx& context) {
  return context.store_mode != StoreMode::kBuild && context.part->request != nullptr;
}

/// Where the walk over a partition's documents stands.
struct WalkFrom {
  std::size_t document;
  std::size_t examined;  ///< Documents looked at so far, for the yields between them.
};

/// Matches a phrase of words alone in each document from `from` on that holds every word and that the restriction
/// lets through, once `LeafPhrase` serves: the same documents as `EvProxNode`'s loop asks it for, walked without
/// asking for those that lack a word.
StatusCode WalkPhrase(GlobalState* gsv, const EvalProgram& node, const EvalCtx& context, ProxFlags flags,
                      LeafReaders* leaves, WalkFrom from) {
  StatusCode status = kOk;
  leaves->WalkCommon(from.document, context.part->document_count, [&](FwDocument target) {
    if (context.restriction != nullptr && !BitTest(context.restriction, target)) return true;
    if (from.examined++ % kDocumentsBetweenYields == 0 && TASK_wait(gsv, TaskWaitKind::kYield) != kOk) {
      status = kFailed;
      return false;
    }
    const ProxMatch match = leaves->MatchAt(target, flags);
    if (match) RecordMatch(node, context, flags, target, match.count);
    return leaves->serves();
  });
  return status;
}

}  // namespace

StatusCode EvWordNode(GlobalState* gsv, const EvalProgram& node, const EvalCtx& context) {
  RetPart* part = context.part;
  const QueryWord word = {node.word->text, node.op, static_cast<std::uint32_t>(node.word->argument)};
  if (const StatusCode opened = RetPartOpenTable(gsv, part, PrtTable::kDid); opened != kOk) {
    return opened == kNoSuchTable ? kOk : kFailed;
  }
  Partition* partition = part->partition;
  const bool keeps = IsKept(word) && KeepsWhatItReads(context);
  const std::string key = keeps ? KeepKey(word, *part, context.kind) : std::string();
  if (const PrtKeptWord* kept = keeps ? PrtKeptWordFind(*partition, partition->did, key) : nullptr; kept != nullptr) {
    WriteKept(*kept, context);
    return kOk;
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
  if (!rows) {
    if (keeps) PrtKeepWord(gsv, partition, partition->did, key, {});
    return kOk;
  }

  std::span<const std::uint16_t> lengths;
  if (context.kind == ScoreKind::kScoreByte) {
    ZUM_TRY(RetPartWordCounts(gsv, part));
    lengths = part->word_counts.span();
  }
  // The documents after the last that the search wants are passed over; what is then found is not the word's in full,
  // and is not kept. That spares only their share of the scoring, as the whole list is still read and checked, while
  // what is kept spares a later search of the word the whole read; so a word that may be kept is read in full unless
  // the search wants no more than the first half of the partition.
  FwDocument last = LastWanted(context);
  if (keeps ? last >= part->document_count / 2 : last + std::size_t{1} >= part->document_count) last = kFwNoDocument;
  std::uint32_t hits = 0;
  bool cut = false;
  const StatusCode status = FwGroupScore(gsv, *part->words, lengths, *rows, word.qualifier, &hits, context.output,
                                         FwLimits::kQuiet, &cut, last);
  if (status != kOk && memory.ran_short()) return memory.fail();
  if (IsUnreadable(status)) {
    RetPartLeaveOut(gsv, part);
    return kOk;
  }
  if (status == kOk) NoteCut(gsv, part, word, cut);
  if (ReportLimit(gsv, part, word, status) != kOk) return kFailed;
  // A word whose lists were cut or passed a bound is told by every search that reads it, so its documents are not
  // kept.
  if (keeps && status == kOk && !cut && last == kFwNoDocument)
    PrtKeepWord(gsv, partition, partition->did, key, FoundIn(context, part->document_count));
  return kOk;
}

StatusCode EvProxNode(GlobalState* gsv, const EvalProgram& node, const EvalCtx& context) {
  RetPart* part = context.part;
  if (const StatusCode opened = RetPartOpenTable(gsv, part, PrtTable::kDid); opened != kOk) {
    return opened == kNoSuchTable ? kOk : kFailed;
  }
  // The lists that searches read are kept with the partition, as the documents of words are.
  if (KeepsWhatItReads(context) && part->words->kept_lists == nullptr) {
    part->words->kept_lists = part->partition;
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
    if (leaves.serves()) return WalkPhrase(gsv, node, context, flags, &leaves, {document, examined});
  }
  return kOk;
}

}  // namespace zum
