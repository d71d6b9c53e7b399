// Telling which forms of a word exist: as topics of the knowledge bases, or in the word list.
#include <algorithm>
#include <cctype>
#include <span>

#include "collection/assists/assist_record.h"
#include "collection/assists/assist_work.h"
#include "collection/handles/records.h"
#include "storage/database/record_search.h"

namespace zum {
namespace {

constexpr std::uint32_t kFindStep = 16;

/// `kQdbNotFound` when the word is not in the list, which is no failure.
StatusCode QastFndWordAbsent(GlobalState* gsv, CollectionHandle* collection, const char* word) {
  AssistRecord& list = collection->assists;
  // Bisection depends on the list's words being in sorted order.
  return QDB_find_record(gsv, list.word_list, kNoField, list.FWWORD, 0, list.word_count, nullptr, word,
                         QdbSearch::kBisect, nullptr, nullptr);
}

std::span<const ZumKB> SourcesOf(const AssistHandle* assist, const ZumAssistFindArgs& request) {
  // Sources in the request replace the assist's, even when their count is zero; a negative count
  // is taken as zero.
  if (request.sources != nullptr)
    return {request.sources, static_cast<std::size_t>(std::max<std::int16_t>(request.source_count, 0))};
  return assist->sources.span();
}

}  // namespace

// Strips a prefix of one letter and a colon. "C:tea" gives kContaining and "tea", while "tea" and
// "1:tea" stay whole as names. An unknown letter, as in "X:tea", is a bad argument and leaves
// `word` untouched.
StatusCode QastFindMode(const char** word, FindMode* mode) {
  *mode = FindMode::kName;
  const char* text = *word;
  if (text[0] == '\0' || text[1] != ':' || std::isalpha(static_cast<unsigned char>(text[0])) == 0) return kOk;
  switch (std::toupper(static_cast<unsigned char>(text[0]))) {
    case 'N':
      break;
    case 'C':
      *mode = FindMode::kContaining;
      break;
    case 'P':
      *mode = FindMode::kParents;
      break;
    default:
      return ZUM_ERROR_BAD_ARGUMENT;
  }
  *word = text + 2;
  return kOk;
}

StatusCode qastFndAdd(GlobalState* /*gsv*/, ZumAssistFindResult* result, const char* word, ZumKB source) {
  if (result->count == result->capacity) {
    const std::uint32_t capacity = result->capacity + kFindStep;
    auto* words = ResultArray<const char*>(result, capacity);
    auto* sources = ResultArray<ZumKB>(result, capacity);
    // Both arrays must exist before either replaces the old one, so a failure leaves the result's
    // words and sources as they were.
    if (words == nullptr || sources == nullptr) return kFailed;
    std::copy_n(result->words, result->count, words);
    std::copy_n(result->sources, result->count, sources);
    result->words = words;
    result->sources = sources;
    result->capacity = capacity;
  }
  const char** words = const_cast<const char**>(result->words);
  // The count moves only after the word is exported, so a failed export adds no entry.
  ZUM_TRY(ResultExport(result, word, &words[result->count]));
  const_cast<ZumKB*>(result->sources)[result->count++] = source;
  return kOk;
}

StatusCode QastFind(GlobalState* gsv, AssistHandle* assist, const ZumAssistFindArgs& request,
                    ZumAssistFindResult* result) {
  result->assist = ToApp(assist);
  const char* word = request.word;
  FindMode mode = FindMode::kName;
  ZUM_TRY(QastFindMode(&word, &mode));
  ZUM_TRY(ResultExport(result, word, &result->word));

  CollectionHandle* word_list = nullptr;
  bool word_list_tried = false;
  for (const ZumKB source : SourcesOf(assist, request)) {
    if (!IsAssistSource(source)) {
      KBHandle* kb = FromApp(gsv, source);
      if (kb != nullptr) ZUM_TRY(QastFndCollect(gsv, kb, result, request.maximum, word, mode));
      continue;
    }
    if (mode != FindMode::kName || AssistSourceOf(source) < AssistSource::kSounds) continue;
    // The list is searched once for all sources of the request. A word that is absent sets
    // `word_list` to null, which makes the later sources skip at the test below.
    if (!word_list_tried) {
      word_list_tried = true;
      ZUM_TRY(QastWordList(gsv, assist, &word_list));
      const StatusCode absent = word_list != nullptr ? QastFndWordAbsent(gsv, word_list, word) : kQdbNotFound;
      if (absent < 0) return kFailed;
      if (absent == kQdbNotFound) word_list = nullptr;
    }
    if (word_list == nullptr) continue;
    // `found` goes on counting past the maximum while storing stops: with a maximum of 1, a listed
    // word asked for by two such sources gives a count of 2 and one entry.
    if (++result->found <= request.maximum) ZUM_TRY(qastFndAdd(gsv, result, word, source));
  }
  return kOk;
}

}  // namespace zum
