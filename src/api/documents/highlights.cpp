/*
 * Lists the hits of a query in a document, and finds them again in text that the application
 * passes in. ResolveSubject settles which document and query are meant, and document streams use
 * it too. HlRead then fills the result, and ListHits copies the engine's hits into it.
 * ZumHighlightKV works on that finished result, so the hits must have been read first; the state
 * of its scan hangs on the result and goes with it.
 */
#include "api/documents/highlights.h"

#include <algorithm>

#include "api/documents/hit_scanner.h"
#include "api/frame/call_frame.h"
#include "api/search/search.h"
#include "collection/handles/session.h"
#include "collection/record/members.h"
#include "core/base/scope_guard.h"
#include "engine/highlight/highlight.h"
#include "engine/retrieval/retrieval.h"
#include "text/filters/converter_filter.h"
#include "zum/highlights.h"

namespace zum {
namespace {

// A mode that is not known counts as positions and raises no error.
HighlightMode ModeOf(std::int32_t mode) {
  if (mode == ZUM_HIGHLIGHT_WORDS) return HighlightMode::kWords;
  return mode == ZUM_HIGHLIGHT_DISTINCT_WORDS ? HighlightMode::kDistinctWords : HighlightMode::kPositions;
}

// Takes its request from the result itself, so the query, the document and the mode must be set
// there beforehand.
StatusCode ListHits(GlobalState* gsv, ZumHighlightReadResult* result) {
  Highlights found;
  const HighlightRequest request = {.field = result->query, .mode = ModeOf(result->mode)};
  ZUM_TRY(HldidWordList(gsv, SessionList(gsv), result->document, request, &found));
  // The engine's list is freed on each way out from here, failures included, so nothing in the
  // result may point into it.
  const ScopeGuard free_found([&] { HldidWordListFree(gsv, found.first); });
  result->word_numbers = found.word_numbers ? 1 : 0;
  if (found.first == nullptr) return kOk;

  auto* copy = ResultArray<ZumHighlightHit>(result, found.count);
  if (copy == nullptr) return kFailed;
  result->hits = copy;
  result->hit_count = found.count;
  for (const FwHit* hit = found.first; hit != nullptr; hit = hit->next, ++copy) {
    *copy = {hit->next != nullptr ? copy + 1 : nullptr, hit->position, nullptr, hit->value, hit->length};
    // The hit is stored with a null text first, so a failed export leaves no stray pointer in it.
    ZUM_TRY(ResultExport(result, hit->text, &copy->text));
  }
  return kOk;
}

StatusCode HlRead(GlobalState* gsv, SessionHandle* session, const ZumHighlightReadArgs& args,
                  ZumHighlightReadResult* result) {
  HitSubject subject = {args.search, args.position, args.document, args.query};
  if (subject.search == nullptr && subject.query == nullptr) return ZUM_ERROR_MISSING_ARGUMENT;
  ZUM_TRY(ResolveSubject(gsv, &subject));
  // Asked again because the search may have had no query to supply.
  if (subject.query == nullptr) return ZUM_ERROR_MISSING_ARGUMENT;
  result->session = session;
  result->search = args.search;
  result->document = subject.document;
  result->mode = args.mode;
  result->query = ResultCopy(result, subject.query);
  if (result->query == nullptr) return kFailed;
  // An empty query is a success without hits, and the engine is not asked.
  return *result->query != '\0' ? ListHits(gsv, result) : kOk;
}

StatusCode CopyFiltersDirectory(GlobalState* gsv, char* buffer, std::size_t size) {
  PathBuffer directory;
  // A path is copied whole or not at all, and its terminating zero needs room too: 10 characters
  // need a size of 11.
  if (FltAutoFindDir(gsv, &directory) != kOk || directory.view().size() >= size) return kFailed;
  std::copy_n(directory.c_str(), directory.view().size() + 1, buffer);
  return kOk;
}

}  // namespace

StatusCode ResolveSubject(GlobalState* gsv, HitSubject* subject) {
  const SearchHandle* search = FromApp(gsv, subject->search);
  // A null search is allowed, but a search that was given and yields no record is a bad handle.
  if (search == nullptr && subject->search != nullptr) return ZUM_ERROR_BAD_HANDLE;
  // A document of 0 means that none was given, and the position in the search then decides.
  // Otherwise the position is ignored.
  if (subject->document == 0) {
    if (search == nullptr) return ZUM_ERROR_MISSING_ARGUMENT;
    ZUM_TRY(SrchNthToDocId(gsv, search, subject->position, &subject->document, nullptr));
  }
  // The field that ranks the search's results, which is its restriction's when it has only that; without a list, the
  // one that its retrieval evaluates. A search that has neither leaves none.
  if (subject->query == nullptr && search != nullptr) {
    const char* field = search->list != nullptr ? search->score_field : search->retrieval->query_field.data();
    if (field != nullptr && *field != '\0') subject->query = field;
  }
  // This holds for a document given by the caller and for one found through the search alike.
  return DocFindCollection(gsv->root, subject->document) != nullptr ? kOk : FailWith(gsv, ZUM_ERROR_NOT_FOUND);
}

}  // namespace zum

using namespace zum;

ZumStatus ZumHighlightRead(ZumSession session, const ZumHighlightReadArgs* args, ZumHighlightReadResult** out) {
  ClearOutput(out);
  return ApiCall(session, args, [&](GlobalState* gsv, SessionHandle* record) {
    NewResult<ZumHighlightReadResult> result(gsv, record);
    return Deliver(gsv, *args, result ? HlRead(gsv, record, *args, result.get()) : kFailed, &result, out);
  });
}

// HlkvFree goes along to end a scan that is still under way, as its state lies outside the result.
ZumStatus ZumHighlightReadFree(ZumHighlightReadResult* result) { return ApiFreeResult(result, HlkvFree); }

ZumStatus ZumHighlightKV(ZumHighlightReadResult* result, const char* text, int32_t length) {
  ZUM_TRY(CheckRecord(result));
  const ResultHead* head = HeadOf(result);
  // The caller may pass another kind of result, so the kind is compared before the highlight
  // fields are touched.
  if (head->kind != &kResultKind<ZumHighlightReadResult>) return ZUM_ERROR_BAD_RECORD;
  // A null text with a length of 0 is an empty chunk and is accepted.
  if (length < 0 || (text == nullptr && length > 0)) return ZUM_ERROR_BAD_ARGUMENT;
  return ApiFrame(head->owner, head->owner_type, [&](GlobalState* gsv) {
    return HlkvScan(gsv, result, {text, static_cast<std::size_t>(length)});
  });
}

ZumStatus ZumFiltersDirectory(ZumSession session, char* buffer, int32_t size) {
  if (buffer == nullptr) return ZUM_ERROR_BAD_ARGUMENT;
  if (size > 0) *buffer = '\0';
  // A negative size is raised to 0, for which no path fits, so the call fails without writing.
  return ApiCall(
      session, [&](GlobalState* gsv, SessionHandle*) { return CopyFiltersDirectory(gsv, buffer, std::max(size, 0)); });
}
