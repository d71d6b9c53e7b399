#include "engine/postings/groups.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

#include "core/base/bytes.h"
#include "core/base/global_state.h"
#include "core/runtime/message.h"
#include "engine/postings/list_writer.h"
#include "engine/postings/qualifier.h"
#include "engine/scoring/scores.h"
#include "messages/word_index.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

/// Adds the operation's own message to a failure, unless that is a limit which the caller will speak of.
StatusCode Conclude(GlobalState* gsv, StatusCode status, Message<'s', 'd'> failure, const FwAccess& access,
                    const FwRowList& rows, FwLimits limits) {
  const bool is_limit = status == msg::kTooManyWordRows || status == msg::kTooManyOccurrences;
  if (status == kOk || (is_limit && limits == FwLimits::kQuiet)) return status;
  ReportError(gsv, failure, QDB_path(gsv, access.did), rows.count != 0 ? rows.rows().front() : 0);
  // A caller may go on without a word whose list is damaged, but not without one that memory failed.
  return is_limit || status == msg::kPostingsDamaged ? status : failure.code;
}

/// Notes in `cut`, unless null, whether the cursor's list, as read, was cut short.
void NoteCut(const FwAccess& access, const FwCursor& cursor, bool* cut) {
  if (cut != nullptr && !cursor.zone && FwIsCut(*access.codec, cursor.bytes())) *cut = true;
}

FwAuxSet QualifierNeeds(const FwAccess& access, const FwCursor& cursor) {
  return FwIsQualified(access, cursor) ? FwWith::kQualify : FwAuxSet();
}

template <typename Item>
bool ByPosition(const Item& a, const Item& b) {
  return a.position < b.position;
}

// Scoring.

std::uint32_t CountPassing(GlobalState* gsv, const FwAccess& access, FwCursor* cursor, const FwListEntry& entry,
                           FwMatches matches) {
  FwSkipTo(cursor, entry.document);
  std::uint32_t count = 0;
  std::size_t index = entry.first_occurrence;
  for (const FwOccurrence& occurrence : FwOccurrences(cursor)) {
    if (!FwPasses(gsv, access, *cursor, index++, occurrence.position)) continue;
    ++count;
    if (matches == FwMatches::kFirstOnly) break;
  }
  return count;
}

/// How many documents `out` has room for.
std::size_t Room(std::span<const std::uint16_t> lengths, std::span<std::uint8_t> out) {
  return lengths.empty() ? out.size() * 8 : std::min(lengths.size(), out.size());
}

/// Whether `out` has room for every document up to `last`, as it has unless the list is damaged.
bool Fits(FwDocument last, std::span<const std::uint16_t> lengths, std::span<std::uint8_t> out) {
  return last + std::size_t{1} <= Room(lengths, out);
}

// The documents are counted apart from `hits` and the two ways are loops of their own, since a store to `out` could
// otherwise change either for all the compiler knows.

void ScoreCounts(std::span<const FwDocCount> counts, std::span<const std::uint16_t> lengths,
                 std::span<std::uint8_t> out, std::uint32_t* hits) {
  std::uint32_t found = 0;
  if (lengths.empty()) {
    for (const FwDocCount& entry : counts) {
      if (entry.occurrences == 0) continue;
      ++found;
      BitSet(out.data(), entry.document);
    }
  } else {
    for (const FwDocCount& entry : counts) {
      if (entry.occurrences == 0) continue;
      ++found;
      const std::uint8_t score = EvUtlCountScore(entry.occurrences, lengths[entry.document]);
      std::uint8_t& stored = out[entry.document];
      stored = stored != 0 ? EvScoreOr(stored, score) : score;
    }
  }
  *hits += found;
}

/// A row without a qualifier needs only its documents and their counts, which are all gathered, and the list known to
/// be sound, before any is scored, so that a damaged list leaves `out` as it was. Those after `last` are left out, but
/// the whole list is still checked, so that its damage is told as it is without a `last`.
StatusCode ScoreRowCounts(GlobalState* gsv, const FwAccess& access, FwCursor* cursor,
                          std::span<const std::uint16_t> lengths, std::span<std::uint8_t> out, FwDocument last,
                          std::uint32_t* hits, std::vector<FwDocCount>* counts, bool* cut) {
  ZUM_TRY(FwCursorRead(gsv, access, cursor, {}));
  NoteCut(access, *cursor, cut);
  const FwCodec& codec = FwCodecOf(access, *cursor);
  counts->clear();
  // As many documents as a list of one occurrence in each would hold, so that the pairs are seldom moved; but no more
  // than `out` has room for, since a longer list is damaged, nor than are wanted.
  counts->reserve(
      std::min({cursor->list.size() / codec.shortest_document + 1, Room(lengths, out), last + std::size_t{1}}));
  FwDocument final = kFwNoDocument;
  const bool sound = codec.scan_counts(cursor->list.span(), last, counts, &final);
  FwCursorRelease(cursor);
  if (!sound || (final != kFwNoDocument && !Fits(final, lengths, out))) {
    return FwReportDamage(gsv, access, *cursor);
  }
  ScoreCounts(*counts, lengths, out, hits);
  return kOk;
}

/// A row with a qualifier, whose occurrences are each asked about.
StatusCode ScoreRow(GlobalState* gsv, const FwAccess& access, FwCursor* cursor, std::span<const std::uint16_t> lengths,
                    std::span<std::uint8_t> out, FwDocument last, std::uint32_t* hits, bool* cut) {
  ZUM_TRY(FwCursorOpen(gsv, access, cursor, QualifierNeeds(access, *cursor)));
  NoteCut(access, *cursor, cut);
  const bool bitmap = lengths.empty();
  if (!cursor->entries.empty() && !Fits(cursor->entries.back().document, lengths, out)) {
    return FwReportDamage(gsv, access, *cursor);
  }

  std::uint32_t found = 0;
  const FwMatches matches = bitmap ? FwMatches::kFirstOnly : FwMatches::kAll;
  for (const FwListEntry& entry : cursor->entries) {
    if (entry.document > last) break;
    const std::uint32_t count = CountPassing(gsv, access, cursor, entry, matches);
    if (count == 0) continue;
    ++found;
    if (bitmap) {
      BitSet(out.data(), entry.document);
      continue;
    }
    const std::uint8_t score = EvUtlCountScore(count, lengths[entry.document]);
    std::uint8_t& stored = out[entry.document];
    stored = stored != 0 ? EvScoreOr(stored, score) : score;
  }
  *hits += found;
  return kOk;
}

// Merging.

/// Merges the lists of open cursors, a document at a time.
class GroupMerger {
 public:
  GroupMerger(GlobalState* gsv, const FwAccess& access, std::span<FwCursor> cursors)
      : gsv_(gsv), access_(access), cursors_(cursors) {}

  void run(FwListWriter* writer) {
    for (FwCursor& cursor : cursors_) {
      step(&cursor);
      enqueue(&cursor);
    }
    while (!queue_.empty()) {
      const FwDocument document = queue_.top().first;
      present_.clear();
      for (; !queue_.empty() && queue_.top().first == document; queue_.pop()) {
        present_.push_back(queue_.top().second);
      }
      merged_.clear();
      if (cursors_.front().zone) {
        gather_zones(document);
      } else {
        gather_words(document);
      }
      // Only a damaged list can have left them out of order.
      if (!std::is_sorted(merged_.begin(), merged_.end(), ByPosition<FwOccurrence>)) sort_merged();
      writer->encode(document, merged_);
      for (FwCursor* cursor : present_) {
        enqueue(cursor);
      }
    }
  }

 private:
  using Waiting = std::pair<FwDocument, FwCursor*>;

  void step(FwCursor* cursor) { FwNext(gsv_, access_, cursor); }
  void enqueue(FwCursor* cursor) {
    if (cursor->document != kFwNoDocument) queue_.emplace(cursor->document, cursor);
  }
  void sort_merged() { std::sort(merged_.begin(), merged_.end(), ByPosition<FwOccurrence>); }

  void gather_words(FwDocument document) {
    for (FwCursor* cursor : present_) {
      for (; cursor->document == document; step(cursor)) {
        merged_.push_back({.position = cursor->position});
      }
    }
    if (present_.size() > 1) sort_merged();
    const auto same = [](const FwOccurrence& a, const FwOccurrence& b) { return a.position == b.position; };
    merged_.erase(std::unique(merged_.begin(), merged_.end(), same), merged_.end());
  }

  /// The cursor on the zone that starts first and, among such, ends last; null when all have left the document.
  FwCursor* outermost(FwDocument document) const {
    FwCursor* best = nullptr;
    for (FwCursor* cursor : present_) {
      if (cursor->document != document) continue;
      if (best == nullptr ||
          std::pair(cursor->position, best->zone_end) < std::pair(best->position, cursor->zone_end)) {
        best = cursor;
      }
    }
    return best;
  }

  void gather_zones(FwDocument document) {
    while (const FwCursor* outer = outermost(document)) {
      const FwOccurrence zone = {.position = outer->position, .end = outer->zone_end};
      if (zone.end >= zone.position) merged_.push_back(zone);
      for (FwCursor* cursor : present_) {
        if (cursor->document == document && cursor->zone_end <= zone.end) step(cursor);
      }
    }
  }

  GlobalState* gsv_;
  const FwAccess& access_;
  std::span<FwCursor> cursors_;
  std::priority_queue<Waiting, std::vector<Waiting>, std::greater<>> queue_;
  std::vector<FwCursor*> present_;
  std::vector<FwOccurrence> merged_;
};

StatusCode MergeRows(GlobalState* gsv, const FwAccess& access, FwCursor* out, const FwRowList& rows, FwLimits limits,
                     bool* cut) {
  std::vector<FwCursor> cursors;
  ZUM_TRY(FwCursorsBuild(gsv, &cursors, rows, out->operand, limits));
  out->row = cursors.front().row;
  if (cursors.size() == 1 && !FwIsQualified(access, *out)) {
    ZUM_TRY(FwCursorOpenKept(gsv, access, out, {}));
    NoteCut(access, *out, cut);
    return kOk;
  }

  // Told by the stored sizes, before any list is read.
  std::size_t bytes = 0;
  for (const FwCursor& cursor : cursors) {
    const std::int32_t size = FwListSize(gsv, access, cursor.row, out->zone);
    if (size < 0) return kFailed;
    bytes += static_cast<std::size_t>(size);
    if (bytes > kFwMaxMergedBytes) return msg::kTooManyOccurrences;
  }
  for (FwCursor& cursor : cursors) {
    cursor.zone = out->zone;
    ZUM_TRY(FwCursorOpenKept(gsv, access, &cursor, QualifierNeeds(access, cursor)));
    NoteCut(access, cursor, cut);
  }
  if (!out->zone && !FwIsQualified(access, *out)) {
    out->operand = 0;
    FwCursorJoin(gsv, access, FwCodecOf(access, *out), std::move(cursors), out);
    return kOk;
  }
  FwListWriter writer(FwCodecOf(access, *out));
  GroupMerger(gsv, access, cursors).run(&writer);
  // What is left has passed the qualifier, and has no values to be asked about again.
  out->operand = 0;
  ZUM_TRY(FwBufferFill(gsv, &out->list, writer.finish()));
  return FwCursorStart(gsv, access, out);
}

// Hits.

std::uint32_t HitValue(const FwAccess& access, const FwCursor& cursor, std::size_t index, const FwOccurrence& hit) {
  if (cursor.zone) return hit.end;
  if (access.location.id == kFwLocationIsRow && access.location.width == 0)
    return static_cast<std::uint32_t>(cursor.row);
  return FwAuxValue(cursor.location_values.span(), access.location.width, index);
}

StatusCode GatherRowHits(GlobalState* gsv, const FwAccess& access, FwCursor* cursor, FwDocument document,
                         std::vector<FwHit>* hits) {
  ZUM_TRY(FwCursorOpen(gsv, access, cursor, QualifierNeeds(access, *cursor) | FwWith::kLocation));
  if (!FwSkipTo(cursor, document)) return kOk;
  const std::int32_t text_size = QDBN_size(gsv, access.did, cursor->zone ? kFwZoneField : kFwWordField, cursor->row);
  if (text_size < 0) return kFailed;
  const auto length = static_cast<std::int16_t>(std::max(text_size - 1, 0));

  std::size_t index = cursor->entries[cursor->entry].first_occurrence;
  for (const FwOccurrence& hit : FwOccurrences(cursor)) {
    if (!FwIsQualified(access, *cursor) || FwPasses(gsv, access, *cursor, index, hit.position)) {
      hits->push_back({nullptr, hit.position, nullptr, HitValue(access, *cursor, index, hit), length});
    }
    ++index;
  }
  return kOk;
}

StatusCode LinkHits(GlobalState* gsv, Heap* heap, std::span<const FwHit> hits, FwHit** out) {
  FwHit** link = out;
  for (const FwHit& hit : hits) {
    *link = HeapNew<FwHit>(gsv, heap, HeapColor::kHighlight);
    if (*link == nullptr) {
      FwHitsFree(gsv, heap, std::exchange(*out, nullptr));
      return ReportError(gsv, msg::kPostingsNoMemory);
    }
    **link = hit;
    link = &(*link)->next;
  }
  return kOk;
}

}  // namespace

StatusCode FwCursorsBuild(GlobalState* gsv, std::vector<FwCursor>* out, const FwRowList& rows, std::uint32_t operand,
                          FwLimits limits) {
  out->clear();
  const std::size_t count = rows.rows().size();
  if (count == 0) return ReportError(gsv, msg::kWordGroupEmpty);
  if (count > kFwMaxGroupRows) {
    if (limits == FwLimits::kReport) ReportError(gsv, msg::kWordGroupTooLong, count);
    return msg::kTooManyWordRows;
  }
  out->reserve(count);
  for (const RecNo row : rows.rows()) {
    FwCursor& cursor = out->emplace_back();
    cursor.row = row;
    cursor.operand = operand;
    cursor.zone = rows.is_zones();
  }
  return kOk;
}

StatusCode FwGroupScore(GlobalState* gsv, const FwAccess& access, std::span<const std::uint16_t> lengths,
                        const FwRowList& rows, std::uint32_t operand, std::uint32_t* hits, std::span<std::uint8_t> out,
                        FwLimits limits, bool* cut, FwDocument last) {
  *hits = 0;
  const auto score = [&] {
    std::vector<FwCursor> cursors;
    ZUM_TRY(FwCursorsBuild(gsv, &cursors, rows, operand, limits));
    std::vector<FwDocCount> counts;
    for (FwCursor& cursor : cursors) {
      if (FwIsQualified(access, cursor)) {
        ZUM_TRY(ScoreRow(gsv, access, &cursor, lengths, out, last, hits, cut));
      } else {
        ZUM_TRY(ScoreRowCounts(gsv, access, &cursor, lengths, out, last, hits, &counts, cut));
      }
      FwCursorRelease(&cursor);
    }
    return kOk;
  };
  return Conclude(gsv, score(), msg::kWordScoreFailed, access, rows, FwLimits::kQuiet);
}

StatusCode FwGroupMerge(GlobalState* gsv, const FwAccess& access, FwCursor* cursor, const FwRowList& rows,
                        std::uint32_t operand, FwLimits limits, bool* cut) {
  FwCursorRelease(cursor);
  cursor->operand = operand;
  cursor->zone = cursor->zone || rows.is_zones();
  const StatusCode status = MergeRows(gsv, access, cursor, rows, limits, cut);
  if (status != kOk) FwCursorRelease(cursor);
  return Conclude(gsv, status, msg::kWordMergeFailed, access, rows, limits);
}

StatusCode FwDocHits(GlobalState* gsv, FwAccess* access, const FwRowList& rows, std::uint32_t operand,
                     FwDocument document, Heap* heap, FwHit** out, FwLimits limits) {
  *out = nullptr;
  const auto collect = [&] {
    if (!rows.is_zones() && access->location.id == kNoField) {
      ZUM_TRY(FwAuxColumn(gsv, access->did, FwAux::kLocation, &access->location));
    }
    std::vector<FwCursor> cursors;
    ZUM_TRY(FwCursorsBuild(gsv, &cursors, rows, operand, limits));
    std::vector<FwHit> hits;
    for (FwCursor& cursor : cursors) {
      ZUM_TRY(GatherRowHits(gsv, *access, &cursor, document, &hits));
      FwCursorRelease(&cursor);
    }
    if (cursors.size() > 1) std::stable_sort(hits.begin(), hits.end(), ByPosition<FwHit>);
    return LinkHits(gsv, heap, hits, out);
  };
  return Conclude(gsv, collect(), msg::kWordHitsFailed, *access, rows, limits);
}

void FwHitsFree(GlobalState* gsv, Heap* heap, FwHit* hits) {
  while (hits != nullptr) {
    HeapDelete(gsv, heap, std::exchange(hits, hits->next));
  }
}

}  // namespace zum
