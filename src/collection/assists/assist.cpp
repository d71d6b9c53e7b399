/*
 * Builds, rebuilds and frees assists, and finds the word list an assist draws on. Setup gathers
 * the collections, takes the first whose word list opens, and lists the sources last, since the
 * groups offered depend on the columns of that word list. Collections and knowledge bases can
 * close while an assist still names them, so the forget functions walk the assists of every
 * session under the root and take them out.
 */
#include "collection/assists/assist.h"

#include <algorithm>

#include "collection/assists/assist_record.h"
#include "collection/handles/session.h"
#include "core/base/scope_guard.h"

namespace zum {
namespace {

/// A list of handles of the request: 0 for the default, `ZUM_NO_HANDLES` (or any negative count) for none.
template <typename Object>
std::span<Object* const> Given(std::int16_t count, Object* const* handles) {
  if (count <= 0 || handles == nullptr) return {};
  return {handles, static_cast<std::size_t>(count)};
}

// A virtual collection is replaced by its members, at any depth, and is never appended itself. A
// preferences file adds nothing and is no error.
StatusCode AddCollection(GlobalState* gsv, HandleVector<CollectionHandle>* out, CollectionHandle* collection) {
  switch (collection->state) {
    case CollectionState::kDirectory:
    case CollectionState::kOldVersion:
    case CollectionState::kSingleIndex:
      return ObjVectorAppend(gsv, out, collection);
    case CollectionState::kVirtual:
      for (CollectionHandle* member : collection->members)
        ZUM_TRY(AddCollection(gsv, out, member));
      return kOk;
    case CollectionState::kPreferencesFile:
      return kOk;
  }
  return kOk;
}

// A negative count chooses none, 0 all of the session's, and a positive one the handles given. One
// handle that does not resolve fails the whole choice.
StatusCode ChooseCollections(GlobalState* gsv, const SessionHandle* session, const ZumAssistSetInfoArgs& args,
                             HandleVector<CollectionHandle>* out) {
  if (args.collection_count < 0) return kOk;
  if (args.collection_count == 0) {
    for (CollectionHandle* collection : session->collections)
      ZUM_TRY(AddCollection(gsv, out, collection));
    return kOk;
  }
  if (args.collections == nullptr) return ZUM_ERROR_BAD_ARGUMENT;
  for (ZumCollection handle : Given(args.collection_count, args.collections)) {
    CollectionHandle* collection = FromApp(gsv, handle);
    if (collection == nullptr) return ZUM_ERROR_BAD_RECORD;
    ZUM_TRY(AddCollection(gsv, out, collection));
  }
  return kOk;
}

StatusCode Push(GlobalState* gsv, HeapVector<ZumKB>* sources, ZumKB source) {
  return sources->push_back(source) == kOk ? kOk : FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
}

// A list that fails to open counts here as none, so setup goes on to the next collection. The
// second test is needed because AstWordListOpen also succeeds when there is no list.
bool HasWordList(GlobalState* gsv, CollectionHandle* collection) {
  return AstWordListOpen(gsv, collection) == kOk && collection->assists.word_list != nullptr;
}

StatusCode ChooseSources(GlobalState* gsv, const SessionHandle* session, const ZumAssistSetInfoArgs& args,
                         const CollectionHandle* word_list, HeapVector<ZumKB>* out) {
  if (args.kb_count == 0) {
    for (KBHandle* kb : session->knowledge_bases)
      ZUM_TRY(Push(gsv, out, ToApp(kb)));
  } else if (args.kb_count > 0) {
    if (args.kbs == nullptr) return ZUM_ERROR_BAD_ARGUMENT;
    for (ZumKB handle : Given(args.kb_count, args.kbs)) {
      if (FromApp(gsv, handle) == nullptr) return ZUM_ERROR_BAD_RECORD;
      ZUM_TRY(Push(gsv, out, handle));
    }
  }
  // The groups follow even when a negative count asked for no knowledge bases. The words come with
  // any word list, the other three only with their column: a list with STEMDEX alone gives -1 and
  // -2.
  if (word_list == nullptr) return kOk;
  const AssistRecord& list = word_list->assists;
  ZUM_TRY(Push(gsv, out, ToApp(AssistSource::kWords)));
  if (list.CASEDEX != kNoField) ZUM_TRY(Push(gsv, out, ToApp(AssistSource::kCases)));
  if (list.STEMDEX != kNoField) ZUM_TRY(Push(gsv, out, ToApp(AssistSource::kStems)));
  if (list.SOUNDEX != kNoField) ZUM_TRY(Push(gsv, out, ToApp(AssistSource::kSounds)));
  return kOk;
}

}  // namespace

StatusCode QastNew(GlobalState* gsv, SessionHandle* session, const ZumAssistNewArgs& args, AssistHandle** out) {
  *out = nullptr;
  auto* assist = ObjNew<AssistHandle, QastFree>(gsv, session);
  if (assist == nullptr) return kFailed;
  assist->sources = {gsv, gsv->root_heap};
  session->assists.push_front(assist);
  // The guard comes after push_front because QastFree refuses an assist that its session does not
  // list.
  ScopeGuard undo([&] { static_cast<void>(QastFree(gsv, assist)); });
  ZUM_TRY(QastSetup(gsv, assist, args));
  undo.dismiss();
  *out = assist;
  return kOk;
}

StatusCode QastSetup(GlobalState* gsv, AssistHandle* assist, const ZumAssistSetInfoArgs& args) {
  const SessionHandle* session = assist->session;
  HandleVector<CollectionHandle> collections;
  const ScopeGuard free_collections([&] { ObjVectorFree(gsv, &collections); });
  ZUM_TRY(ChooseCollections(gsv, session, args, &collections));

  const auto* word_list =
      std::find_if(collections.begin(), collections.end(), [&](CollectionHandle* c) { return HasWordList(gsv, c); });
  CollectionHandle* chosen = word_list != collections.end() ? *word_list : nullptr;
  HeapVector<ZumKB> sources(gsv, gsv->root_heap);
  ZUM_TRY(ChooseSources(gsv, session, args, chosen, &sources));

  // Nothing of the old choice is given up before the new one is whole.
  assist->user_data = args.user_data;
  // After the swap `collections` holds the old list, which the guard frees on return.
  std::swap(assist->collections, collections);
  assist->sources.swap(sources);
  assist->word_list = chosen;
  return kOk;
}

StatusCode QastFree(GlobalState* gsv, AssistHandle* assist) {
  if (!assist->session->assists.contains(assist)) return ZUM_ERROR_NOT_LISTED;
  // Inside a callback nothing is released here; the assist stays listed and goes to SysDeferFree.
  if (InCallback(gsv)) return SysDeferFree(assist);
  assist->session->assists.remove(assist);
  ObjVectorFree(gsv, &assist->collections);
  assist->sources.reset();
  ObjFree(gsv, assist);
  return kOk;
}

StatusCode QastWordList(GlobalState* gsv, AssistHandle* assist, CollectionHandle** out) {
  *out = nullptr;
  CollectionHandle* collection = assist->word_list;
  if (collection == nullptr) return kOk;
  // The list may have changed or gone since setup. If it has gone, the answer is null but
  // `assist->word_list` stays, so a later call can find a list that has come back.
  ZUM_TRY(AstWordListOpen(gsv, collection));
  if (collection->assists.word_list != nullptr) *out = collection;
  return kOk;
}

namespace {

template <typename Visit>
void ForEachAssist(const RootObject* root, Visit visit) {
  for (SessionHandle* session : root->sessions) {
    for (AssistHandle* assist : session->assists)
      visit(assist);
  }
}

void RemoveSources(AssistHandle* assist, auto&& matches) {
  HeapVector<ZumKB>& sources = assist->sources;
  sources.truncate(static_cast<std::size_t>(std::remove_if(sources.begin(), sources.end(), matches) - sources.begin()));
}

}  // namespace

void QastForgetCollection(GlobalState* gsv, const CollectionHandle* collection) {
  ForEachAssist(gsv->root, [&](AssistHandle* assist) {
    // A collection can be chosen both directly and as a member of a virtual one, so removal
    // repeats until none is left.
    while (ObjVectorRemove(&assist->collections, collection)) {
    }
    if (assist->word_list != collection) return;
    // Without its lender the assist has no groups to offer. No other collection takes over until
    // the next QastSetup.
    assist->word_list = nullptr;
    RemoveSources(assist, [](ZumKB source) { return IsAssistSource(source); });
  });
}

void QastForgetKnowledgeBase(GlobalState* gsv, const KBHandle* kb) {
  ForEachAssist(gsv->root, [&](AssistHandle* assist) {
    RemoveSources(assist, [&](ZumKB source) { return source == ToApp(const_cast<KBHandle*>(kb)); });
  });
}

}  // namespace zum
