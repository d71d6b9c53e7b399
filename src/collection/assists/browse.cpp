// Showing a window of the word list: around a word or a position, or the words that match a pattern.
#include <algorithm>
#include <cstring>
#include <vector>

#include "collection/assists/assist_record.h"
#include "collection/assists/assist_work.h"
#include "collection/handles/records.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap.h"
#include "core/values/wildcard.h"
#include "engine/words/expansion.h"
#include "storage/database/fields.h"
#include "storage/database/record_search.h"

namespace zum {
namespace {

/// The answer of a browse that found nothing to show.
constexpr StatusCode kNothingToList = kQastNothing;

// A block has 16 bytes for each row, but at least 1024 and at most 8192: 10 rows get 1024, 100 get
// 1600 and 600 get 8192.
constexpr std::size_t kBytesPerWord = 16;
constexpr std::size_t kLeastWordBytes = 1024;
constexpr std::size_t kMostWordBytes = 8192;
constexpr std::uint16_t kWhole = 1000;

struct WordList {
  QdbHandle* table;
  FieldId column;
  std::int32_t count;
};

// Rounds down, so 1 of 3 gives 333. `whole` must not be 0.
std::uint16_t Thousandths(std::int64_t part, std::int64_t whole) {
  return static_cast<std::uint16_t>(part * kWhole / whole);
}

// The words of the rows, back to back in one block of the size that so many words are expected to need. When it is
// full, the last word read may be cut, and the list ends before the one ahead of it.
StatusCode QastReadWords(GlobalState* gsv, const WordList& list, std::span<const RecNo> rows,
                         ZumAssistBrowseResult* result) {
  const std::size_t size = std::clamp(rows.size() * kBytesPerWord, kLeastWordBytes, kMostWordBytes);
  std::vector<char> block(size);
  std::vector<const char*> words;
  std::size_t used = 0;
  for (const RecNo row : rows) {
    char* room = block.data() + used;
    // At least 2 bytes are left here, as the loop ends once 1 or none remain, so the terminator
    // has a place.
    const std::size_t left = size - used;
    if (QDBF_read(gsv, list.table, list.column, row, room, static_cast<std::int32_t>(left)) != kOk) return kFailed;
    room[left - 1] = '\0';
    words.push_back(room);
    used += std::strlen(room) + 1;
    if (size - used <= 1) {
      words.resize(words.size() >= 2 ? words.size() - 2 : 0);
      break;
    }
  }

  auto* exported = ResultArray<const char*>(result, std::max<std::size_t>(words.size(), 1));
  if (exported == nullptr) return kFailed;
  // The words point into `block`, which ends with this function, so they go through ResultExport.
  // The result's word fields are set only after the last one has passed; a failure leaves them as
  // MakeEmpty set them.
  for (std::size_t i = 0; i < words.size(); ++i)
    ZUM_TRY(ResultExport(result, words[i], &exported[i]));
  result->words = exported;
  result->word_count = static_cast<std::uint32_t>(words.size());
  result->start_index = -1;
  return kOk;
}

// Shows the first `wanted` matches. The share is the full 1000 however many are shown, and the
// total still counts the words of the list, not the matches.
StatusCode QastBrwPattern(GlobalState* gsv, const char* pattern, std::size_t wanted, const WordList& list,
                          ZumAssistBrowseResult* result) {
  FwRowList* rows = nullptr;
  ZUM_TRY(DylWordGroup(gsv, list.table, list.column, pattern, nullptr, &rows, TopicOp(Operator::kWildcard)));
  const ScopeGuard free_rows([&] { HEAP_free_huge(gsv, gsv->root_heap, rows); });
  if (rows == nullptr || rows->rows().empty()) return kNothingToList;
  ZUM_TRY(QastReadWords(gsv, list, rows->rows().first(std::min(wanted, rows->rows().size())), result));
  result->mode = ZUM_BROWSE_BY_PATTERN;
  result->share = kWhole;
  return kOk;
}

StatusCode QastBrwPosition(GlobalState* gsv, const char* start, const ZumAssistBrowseArgs& request, std::int32_t wanted,
                           const WordList& list, ZumAssistBrowseResult* result) {
  const std::int32_t total = list.count;
  // Without a start word the position is in thousandths: 250 in a list of 2000 words gives row
  // 500. The 64-bit product keeps a long list from overflowing.
  auto first_row = static_cast<std::int32_t>(std::int64_t{total} * request.position / kWhole);
  bool start_found = false;
  if (start != nullptr) {
    std::int32_t position = kQdbNoEntry;
    const StatusCode status = QDB_find_record(gsv, list.table, kNoField, list.column, 0, total, nullptr, start,
                                              QdbSearch::kBisect, &position, nullptr);
    if (status < 0) return kFailed;
    start_found = status == kOk;
    // A start word that is not there puts the window at the row after the one reported, and no row
    // is marked as the start.
    first_row = start_found ? position : position + 1;
  }

  // `index` is the start's place within the window. Rows asked for before it are cut off at the
  // top of the list: row 3 with 5 before gives first_row 0 and index 3.
  const std::int32_t before = request.before;
  std::int32_t index = std::min(first_row, before);
  first_row -= index;
  // A window that runs past the end moves back to stay full, and index grows by as much. With 100
  // words, start row 97, 2 before and 10 wanted, first_row goes from 95 to 90 and index from 2 to
  // 7.
  if (first_row + wanted > total) {
    const std::int32_t back = std::min(first_row, first_row + wanted - total);
    first_row -= back;
    index += back;
  }
  wanted = std::min(wanted, total - first_row);
  if (wanted <= 0) return kNothingToList;

  std::vector<RecNo> rows(static_cast<std::size_t>(wanted));
  for (std::int32_t i = 0; i < wanted; ++i)
    rows[static_cast<std::size_t>(i)] = first_row + i;
  ZUM_TRY(QastReadWords(gsv, list, rows, result));
  result->mode = ZUM_BROWSE_BY_POSITION;
  result->position = Thousandths(first_row, total);
  result->share = Thousandths(result->word_count, total);
  // A full block may have cut the list short of the start word.
  const bool shown = start_found && static_cast<std::uint32_t>(index) < result->word_count;
  result->start_index = shown ? index : -1;
  return kOk;
}

void MakeEmpty(const ZumAssistBrowseArgs& request, ZumAssistBrowseResult* result) {
  result->mode = request.pattern;
  result->start_index = -1;
  result->word_count = 0;
  result->words = nullptr;
}

StatusCode BrowseWordList(GlobalState* gsv, AssistHandle* assist, const ZumAssistBrowseArgs& request,
                          ZumAssistBrowseResult* result) {
  CollectionHandle* collection = nullptr;
  // This comes first because it may reopen the list, and the table, column and count below must
  // belong to the same opening.
  ZUM_TRY(QastWordList(gsv, assist, &collection));
  if (collection == nullptr) return kNothingToList;
  const AssistRecord& assists = collection->assists;
  const WordList list{assists.word_list, assists.FWWORD, assists.word_count};
  result->total = static_cast<std::uint32_t>(list.count);
  const std::int32_t wanted =
      std::min<std::int32_t>(request.count != 0 ? request.count : std::int32_t{ZUM_BROWSE_DEFAULT_COUNT}, list.count);
  // ZUM_YES takes any start text as a pattern, ZUM_DEFAULT only one that WILD_check finds to be
  // one. Without a start text the browse goes by position.
  const bool by_pattern = request.start != nullptr &&
                          (request.pattern == ZUM_YES ||
                           (request.pattern == ZUM_DEFAULT && WILD_check(request.start) == PatternKind::kPattern));
  return by_pattern ? QastBrwPattern(gsv, request.start, static_cast<std::size_t>(wanted), list, result)
                    : QastBrwPosition(gsv, request.start, request, wanted, list, result);
}

}  // namespace

StatusCode QastBrowse(GlobalState* gsv, AssistHandle* assist, const ZumAssistBrowseArgs& request,
                      ZumAssistBrowseResult* result) {
  result->assist = ToApp(assist);
  result->user_value = request.user_value;
  result->source = request.source;
  MakeEmpty(request, result);

  // A group other than the words keeps this status, and so gives an empty list with kOk.
  StatusCode status = kNothingToList;
  if (!IsAssistSource(request.source)) {
    status = QastKbBrowse(gsv, assist, request, result);
  } else if (AssistSourceOf(request.source) == AssistSource::kWords) {
    status = BrowseWordList(gsv, assist, request, result);
  }
  // Finding nothing is an answer, not a failure, so the caller gets kOk. A total that was already
  // set stays, as MakeEmpty does not touch it.
  if (status == kNothingToList) MakeEmpty(request, result);
  return status == kNothingToList ? kOk : status;
}

}  // namespace zum
