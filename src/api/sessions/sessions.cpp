/*
 * Makes and frees sessions. SesNew works inside GblNew, which supplies the root: it spawns the
 * first session, makes it the default, applies the date formats, opens the start collection and
 * knowledge bases, and binds the language driver. SesSpawn puts a session on the root's list
 * before filling it, so that SesFree can undo a start that fails halfway. SesFree releases the
 * session's handles one by one, and puts itself off while a callback runs, so it may go through
 * the same session more than once.
 */
#include "api/sessions/sessions.h"

#include <utility>

#include "api/knowledge/knowledge_base.h"
#include "api/search/query_tree.h"
#include "api/sessions/drivers.h"
#include "api/sessions/instance.h"
#include "api/sessions/language_binding.h"
#include "api/sessions/service.h"
#include "collection/opening/opening.h"
#include "collection/topic_set/session_topic_set.h"
#include "core/base/scope_guard.h"
#include "core/tasks/task.h"
#include "engine/doclist/security.h"
#include "engine/doclist/tfields.h"
#include "storage/options/preferences.h"
#include "topic/sets/set_files.h"

namespace zum {
namespace {

// A null text is no error and gives a null copy. Only a null copy of a text that was given counts
// as out of memory.
StatusCode Import(const SessionHandle* session, const char* text, char** out) {
  *out = CMAP_import_default(SesGlobalState(session), session->character_map, text);
  return text != nullptr && *out == nullptr ? FailWith(SesGlobalState(session), ZUM_ERROR_OUT_OF_MEMORY) : kOk;
}

// The parent's lists go in first and the arguments then replace those whose count is not 0, so a
// child inherits what it does not name. The parent's knowledge bases are already in their stored
// order, and SetDefaults does not reverse them when the count is 0.
StatusCode ChooseDefaults(SessionHandle* session, const SessionHandle* parent, const ZumSessionSpawnArgs& args) {
  GlobalState* gsv = SesGlobalState(session);
  if (parent != nullptr) {
    ZUM_TRY(ObjVectorSet(gsv, &session->default_collections, parent->default_collections.span()));
    ZUM_TRY(ObjVectorSet(gsv, &session->default_knowledge_bases, parent->default_knowledge_bases.span()));
  }
  return SetDefaults(session, args.collection_count, args.collections, args.kb_count, args.kbs);
}

// The first session's field is the instance's, and lasts as long. A later session needs one only where it differs.
StatusCode SetUpSecurity(SessionHandle* session, bool is_first, const ZumSessionSpawnArgs& args) {
  GlobalState* gsv = SesGlobalState(session);
  const bool needless =
      is_first ? PREF_find_set(gsv, "_optimize") != nullptr : args.security_level == session->root->security_level;
  // With the instance at level 2, a later session that asks for 2 is given no level of its own,
  // while one that asks for 3 keeps it and gets a field below.
  session->security_level = needless ? ZUM_NO_SECURITY_LEVEL : args.security_level;
  // The root records the level after the test above, so later sessions are compared with what is
  // in force and not with what was asked for.
  if (is_first) session->root->security_level = session->security_level;
  ZUM_TRY(Import(session, args.security_query, &session->security_query));
  // A query needs a field even where the level does not.
  if (session->security_query == nullptr && session->security_level == ZUM_NO_SECURITY_LEVEL) return kOk;

  QueryTree tree(gsv);
  ZUM_TRY(tree.parse(session, {.text = args.security_query, .parser = args.security_parser}));
  TField* field = nullptr;
  ZUM_TRY(DfldSecSetup(gsv, is_first ? nullptr : "", static_cast<std::uint32_t>(session->security_level), tree.get(),
                       &field));
  // The first session's pointer is left unset, so that FreeFields does not release the instance's
  // field along with that session.
  if (!is_first) session->security_field = field;
  return kOk;
}

ZumSessionSpawnArgs FirstSessionArgs(const GlobalState* gsv, const ZumSessionNewArgs& args) {
  // A character map named by the instance's language takes precedence over the one the application
  // asked for.
  const char* own_map = gsv->language.charmap_name;
  return {.user_data = args.user_data,
          .default_parser = args.default_parser,
          .application_name = args.application_name,
          .security_query = args.security_query,
          .security_parser = args.security_parser,
          .security_level = args.security_level,
          .session_callback = args.session_callback,
          .session_callback_data = args.session_callback_data,
          .notice_mask = args.notice_mask,
          .character_map = own_map != nullptr ? own_map : args.character_map};
}

// No path means no start collection. Whatever CollOpen reports, the caller gets the one code for
// an unavailable collection.
StatusCode OpenStartCollection(SessionHandle* session, const char* path) {
  if (path == nullptr) return kOk;
  ZumCollectionOpenArgs args{};
  args.path = path;
  args.add_default = ZUM_YES;
  CollectionHandle* collection = nullptr;
  return CollOpen(SesGlobalState(session), session, args, &collection) == kOk ? ZUM_OK
                                                                              : ZUM_ERROR_COLLECTION_UNAVAILABLE;
}

// Opens the knowledge base that was given, if any, and then the one in the directory of the
// instance's topic set, if it has a generation there.
StatusCode OpenStartKnowledgeBases(SessionHandle* session, const char* given) {
  GlobalState* gsv = SesGlobalState(session);
  const ScopedImport path(gsv, session->character_map, given);
  if (path.failed()) return ZUM_ERROR_OUT_OF_MEMORY;
  ZumKBOpenArgs args = ZUM_RECORD_INIT(ZumKBOpenArgs);
  if (path.get() != nullptr) {
    args.path = path.get();
    ZUM_TRY(KbOpen(gsv, session, nullptr, args));
  }

  const SessionTopicSet* topics = session->root->topic_set;
  if (topics == nullptr || TopicSetMissing(gsv, topics->generation)) return kOk;
  for (const KBHandle* kb : session->knowledge_bases) {
    // The topic set's directory may be the one just opened, and is not opened twice. The paths are
    // compared as text, so another spelling of the same directory counts as a different one.
    if (kb->source->path.view() == topics->directory.view()) return kOk;
  }
  args.path = topics->directory.c_str();
  return KbOpen(gsv, session, nullptr, args);
}

// The next of the session's handles to be released, those that depend on others first.
Handle* NextHandle(const SessionHandle& session) {
  if (!session.streams.empty()) return ToApp(session.streams.front());
  if (!session.assists.empty()) return ToApp(session.assists.front());
  if (!session.searches.empty()) return ToApp(session.searches.front());
  if (!session.parsers.empty()) return ToApp(session.parsers.front());
  // Collections go from the back of their list, the other kinds from the front.
  if (!session.collections.empty()) return ToApp(session.collections.span().back());
  // Knowledge bases come last. With none left the result is null, which ends the loop in SesFree.
  return ToApp(session.knowledge_bases.front());
}

void FreeFields(GlobalState* gsv, SessionHandle* session) {
  if (session->security_field != nullptr) DlfdRelease(gsv, session->security_field->name());
  for (const char* field : session->fields)
    DlfdRelease(gsv, field);
  ObjVectorFree(gsv, &session->fields);
}

}  // namespace

ZumStatus SesNew(ZumSessionNewArgs* args, SessionHandle** out) {
  return GblNew(args, [&](RootObject* root) {
    SessionHandle* session = nullptr;
    ZUM_TRY(SesSpawn(root, nullptr, FirstSessionArgs(root->gsv, *args), &session));
    // Set before the steps below, so the session is already the default while the start collection
    // and knowledge bases are opened.
    root->default_session = session;
    ZUM_TRY(SesSetInfo(session, {.date_format = args->date_format, .date_export_format = args->date_export_format}));
    ZUM_TRY(OpenStartCollection(session, args->collection));
    ZUM_TRY(OpenStartKnowledgeBases(session, args->knowledge_base));
    ZUM_TRY(LngBind(root, args->language_driver));
    *out = session;
    return kOk;
  });
}

StatusCode SesSpawn(RootObject* root, const SessionHandle* parent, const ZumSessionSpawnArgs& args,
                    SessionHandle** out) {
  GlobalState* gsv = root->gsv;
  auto* session = ObjNew<SessionHandle, SesFree>(gsv, nullptr);
  if (session == nullptr) return kFailed;
  session->session = session;
  // The session must be listed before the guard can run, because SesFree turns away one that is
  // not on the root's list.
  root->sessions.push_front(session);
  ScopeGuard undo([&] { SesFree(gsv, session); });

  session->user_data = args.user_data;
  session->default_parser = args.default_parser;
  session->callback = args.session_callback;
  session->callback_data = args.session_callback_data;
  // 0 stands for error notices here, whereas in SesSetInfo it means no change.
  session->notice_mask = args.notice_mask != 0 ? args.notice_mask : std::uint16_t{ZUM_NOTICE_ERROR};
  ZUM_TRY(RegisterDrivers(gsv, args.drivers, args.driver_count));
  // The map comes before the names and queries, since Import converts them through it.
  ZUM_TRY(CMAP_open(gsv, args.character_map, &session->character_map));
  ZUM_TRY(Import(session, args.application_name, &session->application_name));
  ZUM_TRY(ChooseDefaults(session, parent, args));
  ZUM_TRY(SetUpSecurity(session, parent == nullptr, args));
  if (gsv->multithread) ZUM_TRY(NewParentTask(gsv, root->task, "SessionRoot", &session->task));

  undo.dismiss();
  *out = session;
  return kOk;
}

StatusCode SesFree(GlobalState* gsv, SessionHandle* session) {
  RootObject* root = session->root;
  if (!root->sessions.contains(session)) return ZUM_ERROR_NOT_LISTED;
  if (InCallback(gsv)) return SysDeferFree(session);
  session->going = true;
  // The field is cleared as the task is destroyed, so a run that is put off further down does not
  // destroy it again when it starts over.
  if (session->task != nullptr) TASK_destroy(gsv, std::exchange(session->task, nullptr), 0);

  // The next handle is looked up afresh each time round, because a release changes the lists it is
  // taken from.
  while (Handle* handle = NextHandle(*session)) {
    // A release that calls out lets other threads in, and one of them may be in a callback when it returns.
    if (InCallback(gsv)) return SysDeferFree(session);
    // A handle whose own release was put off earlier is taken out of the deferred list and
    // released now, so it does not come up there again after it is gone.
    handle->going = false;
    root->deferred.remove(handle);
    const StatusCode status = handle->release(gsv, handle);
    // A failed release that leaves the same handle next in line would repeat without end. If
    // another handle is next, there was progress and the loop goes on.
    if (status != kOk && NextHandle(*session) == handle) break;
  }
  FreeFields(gsv, session);

  root->sessions.remove(session);
  // The default passes to the session at the front, where SesSpawn puts new ones, or to none when
  // the list is empty.
  if (root->default_session == session) root->default_session = root->sessions.front();
  ObjVectorFree(gsv, &session->collections);
  ObjVectorFree(gsv, &session->default_collections);
  ObjVectorFree(gsv, &session->default_knowledge_bases);
  CMAP_free(gsv, session->application_name);
  CMAP_free(gsv, session->security_query);
  // Kept aside because the session's record is gone by the time the map is closed.
  CMap* map = session->character_map;
  ObjFree(gsv, session);
  CMAP_close(gsv, map);
  return kOk;
}

}  // namespace zum
