/*
 * Turns what one pass has gathered into the rows of a word index. The terms are sorted and written
 * in that order: a word through the encoder, from a chain laid out beforehand, and a zone through
 * a cursor. The words are also listed in the order of their rows, and the clusters are computed
 * from that list, so they have to come second. The first step that fails ends the pass.
 */
#include "engine/indexing/pass_writer.h"

#include <array>
#include <vector>

#include "core/runtime/message.h"
#include "core/runtime/yield.h"
#include "engine/postings/cursor.h"
#include "engine/word_merge/clusters.h"
#include "engine/word_merge/maintenance.h"
#include "messages/index_progress.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

constexpr std::size_t kTermsBetweenYields = 32;
constexpr std::size_t kTermsBetweenReports = 100;
constexpr std::size_t kEntriesBetweenReports = 250;

std::vector<OrderedWord> SortedTerms(GlobalState* gsv, const OccurrenceTable& table) {
  std::vector<OrderedWord> sorted;
  const std::span<const Term> terms = table.terms();
  sorted.reserve(terms.size());
  for (std::uint32_t index = 0; index < terms.size(); ++index) {
    // A term can outlive its occurrences: dropping a document or ending an empty zone may set its
    // head back to 0. Such a term has no list to write and gets no row.
    if (terms[index].head != 0) sorted.push_back(OrderedWordOf(gsv, table.text_of(terms[index]), index));
  }
  SortWords(gsv, sorted);
  return sorted;
}

/// The column that names of one kind are appended to.
struct NameColumn {
  FieldId field = kNoField;
  RecNo rows = 0;
};

/// `words` gets the words in the order of their rows.
StatusCode WriteTerms(GlobalState* gsv, const OccurrenceTable& table, QdbHandle* did, std::size_t list_size_limit,
                      FwChainLayout::Room* room, TextList* words) {
  MSG_report(gsv, MessageLevel::kInfo, msg::kWritingWords);
  FwAccess access;
  ZUM_TRY(FwOpen(gsv, &access, did, nullptr, FwUse::kWrite));
  NameColumn word_column = {QDBN_find_field(gsv, did, kFwWordField)};
  NameColumn zone_column = {QDBN_find_field(gsv, did, kFwZoneField)};
  const FwOccurrenceStore store = table.store(list_size_limit);
  const std::vector<OrderedWord> sorted = SortedTerms(gsv, table);
  // The terms are read once, in the order of their words, which is not theirs: the word heads, and the heads of zones
  // apart, are what the words' loop needs of them.
  std::vector<std::uint32_t> word_heads(sorted.size(), 0);
  // Both lists run parallel to `sorted`, with 0 where the term is of the other kind. With the word
  // "apple" at head 7 before the zone "title" at head 9, they are {7, 0} and {0, 9}, so that
  // `chain(i)` and `sorted[i]` mean the same term.
  std::vector<std::uint32_t> zone_heads(sorted.size(), 0);
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const Term& term = table.terms()[sorted[i].item];
    (term.kind == TermKind::kWord ? word_heads : zone_heads)[i] = term.head;
  }
  FwChainLayout chains(store, word_heads, room);
  FwWordEncoder encoder(access, store);

  FwCursor cursor;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const char* text = sorted[i].text;
    if (i % kTermsBetweenYields == 0) ZUM_TRY(LetTasksRun(gsv));
    if (i % kTermsBetweenReports == 0) {
      MSG_report(gsv, MessageLevel::kVerbose, msg::kWroteWord, i + 1, sorted.size(), text);
    }
    // Sorted terms have a head other than 0, so a 0 here means a word.
    if (zone_heads[i] != 0) {
      cursor.zone = true;
      if (FwWordWrite(gsv, access, &cursor, store, text, zone_heads[i]) < 0) return kFailed;
      ZUM_TRY(FwCursorWrite(gsv, access, cursor, zone_column.rows++, zone_column.field, text));
    } else {
      if (encoder.encode(gsv, text, chains.chain(i)) < 0) return kFailed;
      // Words and zones count their rows apart, each from 0. `words` grows in step with
      // `word_column.rows`, so a word's place in the list is its row.
      ZUM_TRY(encoder.write(gsv, word_column.rows++, word_column.field, text));
      words->push_back(text);
    }
    if (UTL_yield(gsv, YieldPoint::kIndexEntry) != 0) return kFailed;
  }
  return kOk;
}

StatusCode WriteAllClusters(GlobalState* gsv, QdbHandle* did, IndexParts parts, const TextList& words) {
  // Taken by the same index as `kClusterKinds`, so the two must keep one order.
  constexpr std::array kAnnouncements = {msg::kClusteringByCase, msg::kClusteringByStem, msg::kClusteringBySound};
  MSG_report(gsv, MessageLevel::kInfo, msg::kClusteringWords);
  const FieldId word_field = QDBN_find_field(gsv, did, kFwWordField);
  std::array<ClusterEntries, kClusterKinds.size()> columns;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // A kind that is not asked for leaves its column empty, which keeps it from being written
    // below and makes it count as 0 in the reports.
    if (!parts.has(kClusterKinds[i].part)) continue;
    MSG_report(gsv, MessageLevel::kVerbose, kAnnouncements[i]);
    ZUM_TRY(ClusterWords(gsv, did, word_field, words, kClusterKinds[i].part, &columns[i]));
  }

  MSG_report(gsv, MessageLevel::kInfo, msg::kWritingClusters);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!columns[i].empty()) ZUM_TRY(WriteClusters(gsv, did, kClusterKinds[i].column, columns[i]));
  }
  for (std::size_t row = 0; row < words.size(); row += kEntriesBetweenReports) {
    const auto entry = [&](std::size_t i) { return columns[i].empty() ? 0 : columns[i][row]; };
    MSG_report(gsv, MessageLevel::kVerbose, msg::kWroteClusterEntries, row + 1, entry(0), entry(1), entry(2));
  }
  return kOk;
}

}  // namespace

StatusCode WritePass(GlobalState* gsv, const OccurrenceTable& table, QdbHandle* did, IndexParts parts,
                     std::size_t list_size_limit, FwChainLayout::Room* room) {
  TextList words;
  ZUM_TRY(WriteTerms(gsv, table, did, list_size_limit, room, &words));
  return parts.has(kAllClusters) && words.size() > 0 ? WriteAllClusters(gsv, did, parts, words) : kOk;
}

}  // namespace zum
