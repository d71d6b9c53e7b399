/*
 * Makes, starts, steps and frees searches, and looks up their results by position. `SrchNew` lists
 * the handle with its session, picks the collections, parses the queries into a retrieval, marks
 * the document ids to be passed over and then runs the retrieval, in the call itself or in the
 * background. A search keeps a result list or hands its hits to a callback, and a null `list`
 * tells the second kind from the first. Collections reach back into live searches through
 * `kSearchesOfCollections`, when they go, are reset or have new work.
 */
#include "api/search/search.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "api/search/notices.h"
#include "api/search/query_tree.h"
#include "collection/handles/root.h"
#include "collection/handles/session.h"
#include "collection/handles/turns.h"
#include "collection/partitions/descriptor.h"
#include "collection/record/collection.h"
#include "collection/record/members.h"
#include "collection/service/service.h"
#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "engine/doclist/access.h"
#include "engine/results/ranked_list.h"
#include "engine/retrieval/run.h"
#include "messages/collections.h"
#include "platform/clock.h"

namespace zum {
namespace {

constexpr std::size_t kMaxSortWords = 16;
constexpr std::uint32_t kAllDocIds = 0x7FFFFFFF;

bool IsGiven(const char* name) { return name != nullptr && *name != '\0'; }

// The names of the keys lie in `text`, which is split in place.
StatusCode SrchParseSort(GlobalState* gsv, char* text, std::vector<SortKey>* keys) {
  std::array<char*, kMaxSortWords + 1> words{};
  const int count = UTL_argv(gsv, text, words);
  // Words come in pairs of key and direction: "Price desc Title asc" gives four words and two
  // keys, while "Price" alone is refused, as no direction is implied.
  if (count % 2 != 0) return ZUM_ERROR_BAD_ARGUMENT;
  for (int i = 0; i < count; i += 2) {
    SortKey& key = keys->emplace_back();
    // The score is the key whose name is left unset.
    if (!IsSpecialField(gsv, words[i], DlstSpecial::kScore)) key.name = words[i];
    if (EqualIgnoringCase(gsv, words[i + 1], "desc")) {
      key.flags = SortFlag::kDescending;
    } else if (!EqualIgnoringCase(gsv, words[i + 1], "asc")) {
      return ZUM_ERROR_BAD_ARGUMENT;
    }
  }
  // A sort without words becomes one nameless descending key, that is by score, so later code
  // finds at least one key.
  if (keys->empty()) keys->push_back({.flags = SortFlag::kDescending});
  return kOk;
}

// `ZUM_RESULTS_CAPPED` when the search keeps fewer results than the number asked for.
ZumStatus SetMaximum(SearchHandle* search, std::int32_t asked, std::span<const SortKey> keys) {
  search->maximum = asked < 0 ? kUnlimitedResults : asked;
  if (asked == 0) search->maximum = ZUM_DEFAULT_MAXIMUM;
  // Only a sort by something other than the score is capped. A caller who set no limit gets the
  // cap without being told; one who named a larger number gets `ZUM_RESULTS_CAPPED`.
  if (search->maximum <= ZUM_MAX_SORTED_RESULTS || RslIsScoreSort(keys)) return ZUM_OK;
  search->maximum = ZUM_MAX_SORTED_RESULTS;
  return asked == ZUM_NO_LIMIT ? ZUM_OK : ZUM_RESULTS_CAPPED;
}

// A refresh that has failed leaves a collection without partitions, and finding nothing there would be a wrong answer.
StatusCode RequirePartitions(GlobalState* gsv, CollectionHandle* collection) {
  if (!collection->is_tree() || collection->stepping || !collection->descriptor.loaded.empty()) return kOk;
  // Only an unreadable descriptor fails the search. After any other outcome it goes on, even if
  // the collection still has no partitions.
  return PddRefresh(gsv, collection) == kDescriptorUnreadable ? StatusCode{ZUM_ERROR_COLLECTION_FILES} : kOk;
}

StatusCode ChooseCollections(GlobalState* gsv, SearchHandle* search, const ZumSearchNewArgs& args) {
  std::vector<CollectionHandle*> leaves;
  if (args.collection_count == 0) {
    for (CollectionHandle* collection : search->session->default_collections)
      MapLeafCollections(collection, &leaves);
  }
  for (int i = 0; args.collections != nullptr && i < args.collection_count; ++i) {
    CollectionHandle* collection = FromApp(gsv, args.collections[i]);
    if (collection == nullptr) return ZUM_ERROR_BAD_HANDLE;
    MapLeafCollections(collection, &leaves);
  }
  // Refreshed while the leaves are still in a local vector. `ForgetCollection` takes a collection
  // out of the stored list of a search, so storing the list first could lose a collection that its
  // own refresh resets.
  for (CollectionHandle* collection : leaves)
    ZUM_TRY(RequirePartitions(gsv, collection));
  return ObjVectorSet(gsv, &search->collections, leaves);
}

// A collection that is not a tree counts as available whatever its status.
bool IsUnavailable(const CollectionHandle* collection) {
  return collection->is_tree() && collection->status != CollectionStatus::kUp;
}

// Whether documents are missing from the results, as a collection is down or a partition damaged. Each is told.
bool LeavesOut(GlobalState* gsv, const SearchHandle& search) {
  // Visits every collection to report each one by its path, where `SrchLeavesOut` gives only the
  // answer. Partitions left out count as missing but get no message here.
  bool missing = search.retrieval->partitions_left_out > 0;
  for (const CollectionHandle* collection : search.collections) {
    if (!IsUnavailable(collection)) continue;
    MSG_report(gsv, MessageLevel::kWarning, msg::kSearchLeavesOutCollection, collection->path);
    missing = true;
  }
  return missing;
}

StatusCode ChooseRestriction(GlobalState* gsv, const ZumSearchNewArgs& args, PretNewArgs* request) {
  request->restriction_field = args.restriction_field;
  if (args.previous != nullptr) {
    // Any field beside a previous search is refused, even an empty name, since the line below
    // would overwrite it.
    if (args.restriction_field != nullptr) return ZUM_ERROR_BAD_ARGUMENT;
    const SearchHandle* previous = FromApp(gsv, args.previous);
    if (previous == nullptr) return ZUM_ERROR_BAD_HANDLE;
    request->restriction_field = previous->score_field;
    // If the previous search had neither query nor restriction field, its score field is empty.
    // There is then nothing to restrict by, and a restriction query may still be given.
    request->restriction_cache_only = IsGiven(previous->score_field);
  }
  const bool twice = IsGiven(request->restriction_field) && args.restriction_query != nullptr;
  return twice ? StatusCode{ZUM_ERROR_BAD_ARGUMENT} : kOk;
}

// A map counts once, whether its array, its count or both are set. A query text with a `map_count`
// of 3 thus gives 2, which `MakeRetrieval` refuses; none at all is allowed.
int QuerySourceCount(const ZumSearchNewArgs& args) {
  return int{args.query_field != nullptr} + int{args.query != nullptr} + int{args.map != nullptr || args.map_count > 0};
}

// No list is asked for, so `list` stays null and `score_field` empty. Hits reach the application
// through `SrchPartitionNotify`, which gets the search as its datum.
StatusCode MakeForCallback(GlobalState* gsv, SearchHandle* search, const PretNewArgs& request) {
  const EvalContext scope = {.mode = EvalMode::kUnstored};
  ZUM_TRY(PretNew(gsv, &search->retrieval, nullptr, request, &scope));
  search->retrieval->callback = SrchPartitionNotify;
  search->retrieval->callback_datum = search;
  return kOk;
}

StatusCode MakeWithList(GlobalState* gsv, SearchHandle* search, const PretNewArgs& request) {
  ZUM_TRY(PretNew(gsv, &search->retrieval, &search->list, request));
  RankedList* results = search->retrieval->results;
  results->flush_on_add = search->flush_on_add;
  results->callback = SrchNotify;
  results->callback_datum = search;
  // Borrowed from the ranked list and not copied, so the name must not be used after the results
  // are gone.
  search->score_field = results->score_field.data();
  if (!IsGiven(search->score_field)) search->score_field = results->restriction_field.data();
  return DlstResultRoot(gsv, search->list, &search->root_position);
}

StatusCode MakeRetrieval(GlobalState* gsv, SearchHandle* search, const ZumSearchNewArgs& args,
                         std::span<const SortKey> keys) {
  const SessionHandle* session = search->session;
  // Takes the cap and the continuous flag from the search, so `SrchNew` has to set both before it
  // comes here.
  PretNewArgs request = {
      .minimum_score = args.minimum_score,
      .security_field = session->security_field != nullptr ? session->security_field->name() : nullptr,
      .query_field = args.query_field,
      .keys = keys,
      .cap = search->maximum,
      .search = search,
      .no_yield = args.background != ZUM_YES,
      .continuous = search->continuous};
  // Conflicting arguments are found before any query is parsed.
  ZUM_TRY(ChooseRestriction(gsv, args, &request));
  if (QuerySourceCount(args) > 1) return ZUM_ERROR_BAD_ARGUMENT;

  const KbChoice knowledge_bases = {args.kb_count, args.kbs};
  // Both trees live until this function returns, which covers the `PretNew` call that takes their
  // ids. Their destructors free them on each way out, also when the second parse fails.
  QueryTree restriction(gsv);
  QueryTree query(gsv);
  ZUM_TRY(restriction.parse(
      session,
      {.text = args.restriction_query, .parser = args.restriction_parser, .knowledge_bases = knowledge_bases}));
  ZUM_TRY(query.parse(session, {args.query, args.parser, args.map_count, args.map, knowledge_bases}));
  request.restriction = restriction.get();
  request.query = query.get();
  return args.callback_mode == ZUM_YES ? MakeForCallback(gsv, search, request) : MakeWithList(gsv, search, request);
}

// A retrieval walks all partitions of the instance, and passes over the ids that are marked.
StatusCode SrchMarkCollections(GlobalState* gsv, const SearchHandle* search) {
  PretPrcMap* processed = search->retrieval->processed;
  // All ids are marked first and those of the chosen collections opened again, so partitions of
  // other collections are passed over without being named.
  ZUM_TRY(PretPrcMark(gsv, processed, 0, kAllDocIds));
  for (const CollectionHandle* collection : search->collections) {
    const DocId first = collection->id_base();
    // With a base of 1000 and a next document base of 1250, 250 ids are opened, 1000 to 1249. A
    // continuous search opens the whole range of the collection, so that documents added later are
    // found too.
    const std::uint32_t count = search->continuous ? kDocIdsPerCollection : collection->next_document_base - first;
    ZUM_TRY(PretPrcUnmark(gsv, processed, first, count));
  }
  return kOk;
}

StatusCode Start(GlobalState* gsv, SearchHandle* search, bool in_background) {
  search->start_tick = platform::Ticks();
  // In the foreground the search runs to its end before the call returns, and any error becomes
  // `kFailed`.
  if (!in_background) return RetEngAcalc(gsv, search->retrieval) == kOk ? kOk : kFailed;
  // With threads the retrieval gets a task of its own. Without them it is only noted as pending,
  // and `SrchStep` runs it later.
  if (gsv->multithread) {
    ZUM_TRY(RetEngStart(gsv, search->session->task, search->retrieval));
  } else {
    search->pending_work = true;
  }
  SvcStatusNotify(search->root, 0);
  return kOk;
}

StatusCode Destroy(GlobalState* gsv, SearchHandle* search) {
  // Leaving the session's list comes first, so that `ForEachSearch` no longer reaches a search
  // that is being taken apart.
  if (!search->session->searches.remove(search)) return ZUM_ERROR_NOT_LISTED;
  // Its task may report a message while it ends.
  search->going = true;
  // The retrieval goes before the list that it fills. Both are still null when `SrchNew` fails
  // early.
  PretRelease(gsv, search->retrieval);
  DlstFree(gsv, search->list);
  ObjVectorFree(gsv, &search->collections);
  ObjVectorFree(gsv, &search->knowledge_bases);
  ObjFree(gsv, search);
  return kOk;
}

// Callbacks may make searches meanwhile, which come before those still to be visited, but their frees are deferred.
void ForEachSearch(GlobalState* gsv, FunctionRef<void(SearchHandle*)> visit) {
  for (SessionHandle* session : gsv->root->sessions) {
    for (SearchHandle* search : session->searches)
      visit(search);
  }
}

void ForgetCollection(GlobalState* gsv, CollectionHandle* collection) {
  ForEachSearch(gsv, [&](SearchHandle* search) {
    if (!search->collections.contains(collection)) return;
    // Removed until none is left, since the list may hold a collection more than once.
    while (ObjVectorRemove(&search->collections, collection)) {
    }
    // A search still being made has no marks and no results to correct.
    if (search->retrieval == nullptr) return;
    const DocId first = collection->id_base();
    // The next collection to be opened gets these ids, and is none of this search's business.
    if (collection->going)
      static_cast<void>(PretPrcMark(gsv, search->retrieval->processed, first, kDocIdsPerCollection));
    // The results go even if the collection stays and is only being reset. Its ids are then not
    // marked, so its documents can be found again. In callback mode there is no list to clear.
    if (search->list != nullptr) static_cast<void>(DlstDeleteRange(gsv, search->list, first, kDocIdsPerCollection));
  });
}

void RestartSearches(GlobalState* gsv, CollectionHandle* collection) {
  ForEachSearch(gsv, [&](SearchHandle* search) {
    // Passes over searches that end by themselves, are still being made or have been stopped.
    if (!search->continuous || search->retrieval == nullptr || search->retrieval->stop) return;
    if (!search->collections.contains(collection)) return;
    // Without threads the flag makes `SrchStep` run the retrieval again; with them the wake-up
    // below is enough.
    search->pending_work = !gsv->multithread;
    PretWake(gsv, search->retrieval);
  });
}

}  // namespace

constexpr SearchServices kSearchesOfCollections = {ForgetCollection, RestartSearches};

// Argument errors that need no handle return before anything is made. After that, each failure
// runs the guard, which clears `*out` and destroys whatever part of the search exists.
StatusCode SrchNew(GlobalState* gsv, SessionHandle* session, ZumSearch* out, const ZumSearchNewArgs& args) {
  if (args.continuous == ZUM_YES && args.background != ZUM_YES) return ZUM_ERROR_BAD_ARGUMENT;
  if (args.callback_mode == ZUM_YES && args.callback == nullptr) return ZUM_ERROR_MISSING_ARGUMENT;
  // A copy, because `SrchParseSort` splits the text in place. The keys point into it, so it has to
  // live until the retrieval has been made.
  std::string sort_text = args.sort != nullptr ? args.sort : "";
  std::vector<SortKey> keys;
  ZUM_TRY(SrchParseSort(gsv, sort_text.data(), &keys));

  auto* search = ObjNew<SearchHandle, SrchFree>(gsv, session);
  if (search == nullptr) return kFailed;
  // Listed before the guard is set, since `Destroy` frees nothing for a search that it does not
  // find in the session's list.
  session->searches.push_front(search);
  // Calls `Destroy` and not `SrchFree`, which would put off the work if this call came from a
  // callback.
  ScopeGuard undo([&] {
    *out = nullptr;
    Destroy(gsv, search);
  });
  search->user_data = args.user_data;
  search->callback = args.callback;
  search->callback_data = args.callback_data;
  // Zero stands for all notices, so a mask cannot ask for none.
  search->notice_mask = args.notice_mask != 0 ? args.notice_mask : std::uint16_t{ZUM_SEARCH_ALL_NOTICES};
  search->continuous = args.continuous == ZUM_YES;
  search->flush_on_add = args.flush_on_add == ZUM_DEFAULT || args.flush_on_add == ZUM_YES;
  const ZumStatus success = SetMaximum(search, args.maximum, keys);

  // First, because a refresh that resets a collection takes it out of every search.
  MultNextWakeup(gsv, session->root);
  ZUM_TRY(ChooseCollections(gsv, search, args));
  ZUM_TRY(KbChoose(session, {args.kb_count, args.kbs}, &search->knowledge_bases));
  ZUM_TRY(MakeRetrieval(gsv, search, args, keys));
  // Needs the map of the retrieval, and must be done before the start, or partitions of other
  // collections would be searched.
  ZUM_TRY(SrchMarkCollections(gsv, search));
  *out = search;
  ZUM_TRY(Start(gsv, search, args.background == ZUM_YES));
  undo.dismiss();
  // Missing documents outrank a capped maximum when both apply. Neither is a failure: the guard is
  // dismissed and the search lives on.
  return LeavesOut(gsv, *search) ? ZumStatus{ZUM_RESULTS_INCOMPLETE} : success;
}

// Needs a retrieval, so it is not for a search that is still being made.
bool SrchLeavesOut(const SearchHandle& search) {
  return search.retrieval->partitions_left_out > 0 ||
         std::any_of(search.collections.begin(), search.collections.end(), IsUnavailable);
}

// Inside a callback the search may still be in use further up the stack, so its end is put off.
// `ForEachSearch` relies on this while it walks the lists.
StatusCode SrchFree(GlobalState* gsv, SearchHandle* search) {
  return InCallback(gsv) ? SysDeferFree(search) : Destroy(gsv, search);
}

bool SrchStep(GlobalState* gsv, SearchHandle* search) {
  // Cleared first, for partitions may be added while it runs.
  if (!std::exchange(search->pending_work, false)) return false;
  // The outcome is dropped: the return value tells that there was work, not that it succeeded.
  static_cast<void>(RetEngAcalc(gsv, search->retrieval));
  return true;
}

StatusCode SrchNthToDocId(GlobalState* gsv, const SearchHandle* search, std::int32_t position, DocId* document,
                          std::uint8_t* score) {
  if (search->list == nullptr) return ZUM_ERROR_BAD_HANDLE;
  DlstEntry entry = 0;
  if (DlstResultNth(gsv, search->list, search->root_position, position, &entry) != kOk) return kFailed;
  // Id 0 means that the entry has no document. The id may already be stored when a later step for
  // the score fails.
  if (document != nullptr && (*document = DlstToDocId(gsv, search->list, entry)) == 0) return kFailed;
  if (score == nullptr) return kOk;

  // Without a score field each result gets the highest score.
  std::int32_t value = kMaxScore;
  if (IsGiven(search->score_field)) {
    TFieldInfo field;
    if (DlfdGetInfo(gsv, search->score_field, &field) != kOk) return kFailed;
    if (DlstFieldGet(gsv, search->list, entry, search->score_field, &value) != kOk) return kFailed;
    // A 1 stays 1 in a field of score width, but becomes `kMaxScore` in a field of any other
    // width.
    if (value == 1 && field.width != VectorKind::kScore) value = kMaxScore;
  }
  *score = static_cast<std::uint8_t>(value);
  return kOk;
}

}  // namespace zum
