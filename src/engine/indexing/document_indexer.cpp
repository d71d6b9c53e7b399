/*
 * Turns documents into words and zones with positions in an occurrence table, one pass at a time.
 * Each document is opened through the shared pipeline and its tokens are handled in order: words
 * and zones go to the table, field values to the document table. The state of the current document
 * is in `reading_`, which has to keep step with the table's own beginning, ending and dropping of
 * that document. A full table travels up as `kTableFull` and ends the pass, after which the caller
 * writes the table out and calls again with the same `next`.
 */
#include "engine/indexing/document_indexer.h"

#include <algorithm>
#include <array>

#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "core/runtime/message_sink.h"
#include "core/strings/collation.h"
#include "engine/postings/columns.h"
#include "engine/word_merge/maintenance.h"
#include "messages/index_progress.h"
#include "messages/word_index.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

/// The answer of the steps that find no room for an occurrence.
constexpr StatusCode kTableFull = 1;

constexpr char kHidingZone[] = "NoIndex";
constexpr std::uint32_t kMaxDocumentLength = 65520;
constexpr std::uint32_t kWordsBetweenYields = 5000;
constexpr RecNo kDocumentsBetweenNotices = 4;
constexpr int kPercentBefore = 20;
constexpr int kPercentOfWork = 80;
/// Leaves room in a message for what is said about the word.
constexpr std::size_t kMaxQuotedLength = 128;

// A range test on the token codes, so renumbering the tokens changes which of them move the
// character offset.
constexpr bool CarriesText(int token) { return token >= kTokenParagraph && token <= kTokenMarkup; }

/// The word in the language's capitals, cut as its routine cuts it. The built-in routine's steps are taken here, where
/// the length comes with the copy; a language's own routine is called.
std::string_view Capitals(GlobalState* gsv, const char* text, std::array<char, kFwWordBytes>* out) {
  const LngRecord& language = gsv->language;
  if (language.Uppercpy != STR_upcase_copy) {
    Uppercpy(gsv, out->data(), text, out->size());
    // The length is found from the NUL here. Either way the answer is a view into `out`, which
    // must outlive it.
    return out->data();
  }
  return {out->data(), UpcaseCopy(language.ToupperTable, out->data(), text, out->size())};
}

}  // namespace

// `reading_` is made from `format_`, which must stay declared ahead of it, since members are
// initialised in the order of their declaration.
DocumentIndexer::DocumentIndexer(GlobalState* gsv, const IndexingSetup& setup)
    : gsv_(gsv),
      setup_(setup),
      table_(*setup.table),
      values_(gsv, setup.ddd),
      format_(setup.index->counts_words() ? PositionFormat::kWordCount : PositionFormat::kParagraphSentenceWord),
      length_field_(FwColumnState(gsv, setup.index->did, kFwDocumentLengthField)),
      reading_{WordPositions(format_)} {}

StatusCode DocumentIndexer::FwiIndexDoc(std::uint16_t* next) {
  table_.clear();
  const std::uint16_t first = *next;
  std::uint32_t paragraphs = 0;
  std::uint32_t sentences = 0;
  std::uint32_t words = 0;
  for (; *next < setup_.documents; ++*next) {
    const StatusCode status = index_document(*next, static_cast<FwDocument>(*next - first));
    // Leaves before `*next` moves on. If a pass begins at 0 and document 120 finds no room,
    // `*next` stays 120, the pass covers 120 documents, and the next one reads document 120 again
    // from its start as number 0.
    if (status == kTableFull) break;
    ZUM_TRY(status);
    paragraphs += reading_.positions.paragraph();
    sentences += reading_.positions.sentences();
    words += reading_.positions.words();
    ZUM_TRY(LetTasksRun(gsv_));
  }
  MSG_report(gsv_, MessageLevel::kStatus, msg::kPassIndexed, *next - first, paragraphs, sentences, words);
  return kOk;
}

/// With `kTableFull` the document is left to the next pass.
StatusCode DocumentIndexer::index_document(RecNo row, FwDocument number_in_pass) {
  const FwiJob& job = *setup_.job;
  if (job.progress != nullptr && (row + 1) % kDocumentsBetweenNotices == 0) {
    // Row 47 of 50 gives 20 + 80 * 47 / 50 = 95 in whole numbers. The percentage starts from 20
    // and stays below 100.
    job.progress(gsv_, job.collection, kPercentBefore + kPercentOfWork * row / setup_.documents);
  }
  // Replaces the whole state, so that open hiding zones, given locations and the last zone's name
  // do not carry over from the document before.
  reading_ = {.positions = WordPositions(format_), .row = row};
  number_in_pass_ = number_in_pass;
  table_.begin_document(number_in_pass);

  const StatusCode status = read_document();
  if (status == kTableFull) {
    // With earlier documents in the table, a lack of room only ends the pass. A document that
    // fills the table on its own would do so in every new pass, so it is given up instead: it
    // keeps no occurrences, its length becomes 0, and the answer is kOk, by which the loop moves
    // on.
    if (!table_.document_is_first()) {
      table_.drop_document();
      return kTableFull;
    }
    MSG_report(gsv_, MessageLevel::kWarning, msg::kDocumentTooLarge, row + 1, setup_.documents);
    MSG_show_stack(gsv_);
    table_.clear();
    reading_.positions = WordPositions(format_);
  } else if (status == DocumentValues::kLeftOut) {
    // DocumentValues::store has already marked the row as deleted. Fresh positions keep the
    // document out of the totals of the pass.
    ++left_out_;
    table_.drop_document();
    reading_.positions = WordPositions(format_);
  } else {
    ZUM_TRY(status);
  }
  // Deleted documents and those that could not be opened also come back with kOk, so the status
  // alone does not show that there was anything to count.
  const bool was_read = status == kOk && reading_.was_opened;
  ZUM_TRY(write_length(row, was_read ? reading_.positions.counter() : 0));
  return values_.date(row);
}

StatusCode DocumentIndexer::read_document() {
  const RecNo row = reading_.row;
  bool deleted = false;
  ZUM_TRY(values_.is_deleted(row, &deleted));
  if (deleted) {
    MSG_report(gsv_, MessageLevel::kStatus, msg::kDeletedDocumentPassed, row + 1, setup_.documents);
    return kOk;
  }

  const DstrDocRef document = {.list = setup_.list, .key = row, .flags = DocRefFlag::kSameRun};
  // A document that does not open costs only itself: its row is marked as deleted, and the build
  // goes on if that succeeds.
  if (DstrOpen(gsv_, setup_.pipeline, &document) != kOk) {
    ReportError(gsv_, msg::kDocumentNotOpened);
    return values_.mark_deleted(row);
  }
  reading_.was_opened = true;
  // Comes before the tokens, so for a field that both the gateway and the stream supply, the
  // stream's value is written last.
  ZUM_TRY(values_.copy_from_gateway(*setup_.job, row));
  return read_tokens();
}

StatusCode DocumentIndexer::read_tokens() {
  Dstr* stream = setup_.pipeline;
  const bool counts_characters = setup_.index->location.width > 0;
  for (;;) {
    const int item = DstrNext(gsv_, stream);
    // The regular kEnd comes through here as well as failures; end_stream tells them apart.
    if (item < 0 || item == kTokenAbandon) return end_stream(item);
    ZUM_TRY(take_token(item, *stream));
    if (counts_characters && CarriesText(item)) {
      const std::size_t length = item == kTokenWordRecord ? TextOf(stream->value_as<DstrWordRecord>().text).size()
                                                          : stream->text_view().size();
      // Moves only after the token is taken, so a word's location is the length of the text before
      // it. After tokens of 5 and 1, the next word is at 6.
      reading_.offset += static_cast<std::uint32_t>(length);
    }
  }
}

inline StatusCode DocumentIndexer::take_token(int token, const Dstr& stream) {
  switch (token) {
    case kTokenWord:
      return take_word(stream.text_view(), false);
    case kTokenWordRecord: {
      const auto& record = stream.value_as<DstrWordRecord>();
      // A record without values leaves those of an earlier record in force. Once one has given a
      // location, the running offset is not used again in this document.
      if (record.has_values != 0) {
        reading_.aux = {static_cast<std::uint32_t>(record.location), static_cast<std::uint32_t>(record.qualify)};
        reading_.locations_given = true;
      }
      return take_word(TextOf(record.text), record.same_position != 0);
    }
    case kTokenSentenceEnd:
      end_sentence(stream.text_view());
      return kOk;
    case kTokenParagraph:
      reading_.positions.end_paragraph();
      return kOk;
    case kTokenField:
      return values_.store(reading_.row, stream.value_as<DstrFieldValue>());
    case kTokenZone:
      return setup_.parts.has(IndexPart::kZones) ? take_zone(stream.value_as<DstrZoneMark>()) : kOk;
    default:
      return kOk;
  }
}

StatusCode DocumentIndexer::end_stream(int item) {
  WordPositions& positions = reading_.positions;
  table_.end_document(positions.next());
  positions.end_document();
  const RecNo number = reading_.row + 1;
  if (item == kEnd) {
    MSG_report(gsv_, MessageLevel::kInfo, msg::kDocumentIndexed, number, setup_.documents, positions.paragraph(),
               positions.sentences(), positions.words(), table_.used(), table_.capacity());
    return kOk;
  }
  if (item == kTokenAbandon) {
    MSG_report(gsv_, MessageLevel::kStatus, msg::kDocumentAbandoned, number, setup_.documents);
  } else {
    ReportError(gsv_, msg::kDocumentStreamFailed, number, setup_.documents, item);
  }
  // The occurrences read so far stay in the table, and the row carries the deleted mark. The
  // answer is that of the marking, so a broken stream does not stop the build.
  return values_.mark_deleted(reading_.row);
}

StatusCode DocumentIndexer::take_word(std::string_view text, bool same_position) {
  WordPositions& positions = reading_.positions;
  if (positions.sentence_is_full() && !same_position) {
    MSG_report(gsv_, MessageLevel::kInfo, msg::kSentenceCut, WordPositions::kLastIndex, text, reading_.row + 1,
               positions.paragraph(), positions.sentence(), positions.word());
  }
  // Counted before the tests that can turn a word away, so empty, hidden, excluded and overlong
  // words still take part in the count, and the words around them keep their distance.
  const std::uint32_t position = positions.add_word(same_position);
  if (positions.words() % kWordsBetweenYields == 0) ZUM_TRY(LetTasksRun(gsv_));
  if (text.empty() || reading_.hiding_zones > 0) return kOk;
  if (setup_.parts.has(IndexPart::kCaseClusters)) return add_word(text, position);

  std::array<char, kFwWordBytes> upper;
  // Only the start of the text is passed on, without its length, so it must end in a NUL. The
  // result lives in `upper`, which therefore has to last until add_word returns.
  return add_word(Capitals(gsv_, text.data(), &upper), position);
}

StatusCode DocumentIndexer::add_word(std::string_view word, std::uint32_t position) {
  if (word.size() > OccurrenceTable::kMaxTermLength && !fits(word)) return kOk;
  Term* term = table_.term(word, TermKind::kWord);
  // The filter is asked once for a term that the table holds. An excluded term stays there without
  // occurrences, to keep the answer for its next appearance.
  if (!term->judged) {
    term->excluded = setup_.filter->excludes(gsv_, word);
    term->judged = true;
  }
  if (term->excluded) return kOk;
  if (!reading_.locations_given) reading_.aux.location = reading_.offset;
  const AuxValues values = {.location = reading_.aux.location, .qualify = reading_.aux.qualify};
  return table_.add_word(term, position, values) ? kOk : kTableFull;
}

void DocumentIndexer::end_sentence(std::string_view text) {
  WordPositions& positions = reading_.positions;
  if (positions.paragraph_is_full()) {
    MSG_report(gsv_, MessageLevel::kInfo, msg::kParagraphCut, WordPositions::kLastIndex, text, reading_.row + 1,
               positions.paragraph(), positions.sentence());
  }
  positions.end_sentence();
}

StatusCode DocumentIndexer::take_zone(const DstrZoneMark& mark) {
  const bool is_end = (mark.flags & DstrZoneMark::kEnd) != 0;
  const std::uint32_t position = reading_.positions.next();
  std::string_view name = TextOf(mark.name);
  if (!is_end) {
    if (name.empty()) return ReportError(gsv_, msg::kZoneWithoutName, number_in_pass_, position);
    reading_.last_zone = name;
  }
  // An end mark without a name means the zone that was begun last.
  if (name.empty()) name = reading_.last_zone;

  if (EqualIgnoringCase(gsv_, name, kHidingZone)) {
    // Hiding zones nest, so words return only when the count is back at 0. Raising the count to at
    // least 1 before subtracting keeps an unmatched end at 0, where an unsigned 0 - 1 would wrap
    // and hide the rest of the document.
    reading_.hiding_zones = is_end ? std::max(reading_.hiding_zones, 1U) - 1 : reading_.hiding_zones + 1;
  }
  if (!fits(name)) return kOk;
  Term* zone = table_.term(name, TermKind::kZone);
  if (!is_end) return table_.begin_zone(zone, position, static_cast<std::uint16_t>(mark.flags)) ? kOk : kTableFull;
  if (zone->open_zone != 0) {
    table_.end_zone(zone, position);
  } else {
    MSG_report(gsv_, MessageLevel::kWarning, msg::kZoneEndUnmatched, name);
  }
  return kOk;
}

bool DocumentIndexer::fits(std::string_view name) const {
  if (name.size() <= OccurrenceTable::kMaxTermLength) return true;
  MSG_report(gsv_, MessageLevel::kStatus, msg::kWordTooLong, name.substr(0, kMaxQuotedLength),
             OccurrenceTable::kMaxTermLength);
  return false;
}

StatusCode DocumentIndexer::write_length(RecNo row, std::uint32_t length) const {
  if (length_field_ < 0) return kOk;
  // A document of 70000 is stored as 65520.
  const auto value = static_cast<std::int32_t>(std::min(length, kMaxDocumentLength));
  return QDBF_set_int(gsv_, setup_.index->did, length_field_, row, value);
}

}  // namespace zum
