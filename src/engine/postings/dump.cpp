/*
 * Turns an open cursor's list into counts and readable lines by walking its entries from the
 * current document on. Counting and printing share one decoding step, which writes to a vector of
 * its own, so the cursor's cached occurrences and place stay as they were. The summary line is
 * always built from the counts, and the lines for each document follow only on request.
 */
#include "engine/postings/dump.h"

#include <array>

#include "core/runtime/console.h"

namespace zum {
namespace {

std::span<const FwListEntry> EntriesAhead(const FwCursor& cursor) {
  return std::span(cursor.entries).subspan(cursor.entry);
}

std::vector<FwOccurrence> Decoded(const FwCursor& cursor, const FwListEntry& entry) {
  std::vector<FwOccurrence> occurrences(entry.occurrences);
  cursor.codec->decode(cursor.body(entry), occurrences);
  return occurrences;
}

// Neighbours are compared by XOR, so only units that hold an occurrence count. The first is set
// against all ones, which opens both a paragraph and a sentence. A new paragraph also opens a
// sentence, even where the sentence number stays the same: (1,1,4), (1,2,1), (2,2,3) give 2
// paragraphs and 3 sentences.
void CountUnits(std::span<const FwOccurrence> occurrences, FwListStats* stats) {
  for (std::size_t i = 0; i < occurrences.size(); ++i) {
    const std::uint32_t changed = i == 0 ? kFwNoPosition : occurrences[i].position ^ occurrences[i - 1].position;
    if (FwParagraphOf(changed) != 0) ++stats->paragraphs;
    if (FwParagraphOf(changed) != 0 || FwSentenceOf(changed) != 0) ++stats->sentences;
  }
}

void DumpDocument(GlobalState* gsv, const FwAccess& access, const FwCursor& cursor, const FwListEntry& entry) {
  IO_printf(gsv, " %3d: <%ld> ", entry.document, entry.first_occurrence);
  // Aux values are numbered through the whole list, so the index starts at the document's first
  // occurrence, not at 0, and must advance with each one printed.
  std::size_t index = entry.first_occurrence;
  for (const auto [position, end, marker] : Decoded(cursor, entry)) {
    if (cursor.zone) {
      if (marker != 0) IO_printf(gsv, "{%ld}", marker);
      IO_printf(gsv, "%ld-%ld ", position, end);
    } else if (access.counts_words()) {
      IO_printf(gsv, "%ld ", position);
    } else {
      IO_printf(gsv, "<%d %d %d> ", FwParagraphOf(position), FwSentenceOf(position), FwWordOf(position));
    }
    IO_display(gsv, FwAuxText(gsv, access, cursor, index++));
  }
  IO_display(gsv, "\n");
}

}  // namespace

FwListStats FwStats(const FwCursor& cursor, std::optional<FwDocument> document) {
  FwListStats stats;
  for (const FwListEntry& entry : EntriesAhead(cursor)) {
    if (document && entry.document != *document) continue;
    ++stats.documents;
    stats.occurrences += entry.occurrences;
    // Only this format needs its bodies decoded; for others the entries alone give the counts.
    if (cursor.codec == &FwPsw) CountUnits(Decoded(cursor, entry), &stats);
  }
  return stats;
}

std::string FwAuxText(GlobalState* gsv, const FwAccess& access, const FwCursor& cursor, std::size_t occurrence) {
  const std::uint32_t qualify = FwAuxValue(cursor.qualify_values.span(), access.qualify.width, occurrence);
  const std::uint32_t location = FwAuxValue(cursor.location_values.span(), access.location.width, occurrence);
  // Sized for two values of eight hex digits and the terminator. Zero-filled, so it reads as empty
  // when no branch below writes.
  std::array<char, sizeof("[TL:ffffffff,ffffffff]")> text{};
  if (qualify != 0 && location != 0) {
    STR_snprintf(gsv, text.data(), text.size(), "[TL:%lx,%lx]", qualify, location);
  } else if (qualify != 0) {
    STR_snprintf(gsv, text.data(), text.size(), "[T:%lx]", qualify);
  } else if (location != 0) {
    STR_snprintf(gsv, text.data(), text.size(), "[L:%lx]", location);
  }
  return text.data();
}

void FwDump(GlobalState* gsv, const FwAccess& access, const FwCursor* cursor, FwDetail detail) {
  if (cursor == nullptr) {
    IO_printf(gsv, "%s\n", access.counts_words() ? "Doc\tWord" : "Doc\tPara\tSent\tWord");
    return;
  }
  const FwListStats stats = FwStats(*cursor);
  IO_printf(gsv, "%ld\t%d\t", cursor->list.size(), stats.documents);
  if (cursor->codec == &FwPsw) IO_printf(gsv, "%ld\t%ld\t", stats.paragraphs, stats.sentences);
  IO_printf(gsv, "%ld\n", stats.occurrences);
  if (detail == FwDetail::kSummary) return;
  for (const FwListEntry& entry : EntriesAhead(*cursor)) {
    DumpDocument(gsv, access, *cursor, entry);
  }
}

}  // namespace zum
