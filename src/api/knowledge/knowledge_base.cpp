#include "api/knowledge/knowledge_base.h"

#include <string>
#include <utility>

#include "api/frame/call_frame.h"
#include "api/search/search.h"
#include "collection/assists/assist.h"
#include "collection/handles/records.h"
#include "collection/handles/root.h"
#include "collection/handles/session.h"
#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/knowledge_bases.h"
#include "storage/channels/channel_layer.h"
#include "storage/config/cdb.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

enum class Key { kList = 1, kBase, kPath, kAlias };

constexpr CdbKeyword kBaseKeys[] = {
    CdbKey("kb-path", Key::kPath, kCdbString),
    CdbKey("kb-alias", Key::kAlias, kCdbString),
};
constexpr CdbKeyword kListKeys[] = {
    CdbKey("kb", Key::kBase, kCdbString).at_least(0).repeatable().holding(kBaseKeys),
};
constexpr CdbKeyword kSchema[] = {CdbKey("kbases", Key::kList).holding(kListKeys)};

StatusCode Release(GlobalState* gsv, KBHandle* kb) { return KbClose(gsv, kb); }

// A closed knowledge base is no default of any session, nor used by any search.
void ForgetEverywhere(RootObject* root, const KBHandle* kb) {
  for (SessionHandle* session : root->sessions) {
    while (ObjVectorRemove(&session->default_knowledge_bases, kb)) {
    }
    for (SearchHandle* search : session->searches) {
      while (ObjVectorRemove(&search->knowledge_bases, kb)) {
      }
    }
  }
  while (ObjVectorRemove(&root->knowledge_bases, kb)) {
  }
  QastForgetKnowledgeBase(root->gsv, kb);
}

// Frees the handle's memory; it must be in no list.
void KbDestroy(GlobalState* gsv, KBHandle* kb) {
  if (kb->alias != nullptr) HEAP_free(gsv, gsv->root_heap, kb->alias);
  ObjFree(gsv, kb);
}

StatusCode Enlist(GlobalState* gsv, SessionHandle* session, KBHandle* kb) {
  ZUM_TRY(ObjVectorAppend(gsv, &session->default_knowledge_bases, kb));
  if (ObjVectorAppend(gsv, &session->root->knowledge_bases, kb) != kOk) {
    ObjVectorRemove(&session->default_knowledge_bases, kb);
    return kFailed;
  }
  session->knowledge_bases.push_front(kb);
  return kOk;
}

}  // namespace

const char* KbIsListFile(GlobalState* gsv, const char* name) {
  if (name == nullptr) return nullptr;
  if (*name == '@') return name + 1;
  const std::string_view base = IO_basename(name);
  const std::size_t dot = base.rfind('.');
  return dot != std::string_view::npos && EqualIgnoringCase(gsv, base.substr(dot + 1), "kbm") ? name : nullptr;
}

StatusCode KbOpen(GlobalState* gsv, SessionHandle* session, KBHandle** out, const ZumKBOpenArgs& args) {
  if (out != nullptr) *out = nullptr;
  if (const char* list = KbIsListFile(gsv, args.path)) return KbOpenList(gsv, session, list);

  auto* kb = ObjNew<KBHandle, Release>(gsv, session);
  if (kb == nullptr) return kFailed;
  KbSource* source = nullptr;
  if (KbSourceAttach(gsv, session, &source, kb, args.path) != kOk) {
    KbDestroy(gsv, kb);
    return kFailed;
  }
  const char* alias = args.alias != nullptr ? args.alias : ZUM_KB_DEFAULT_ALIAS;
  const StatusCode status = KbSetAlias(gsv, kb, args.user_data, alias);
  if (status != kOk || Enlist(gsv, session, kb) != kOk) {
    KbSourceDetach(gsv, source, kb);
    KbDestroy(gsv, kb);
    return status != kOk ? status : kFailed;
  }
  if (out != nullptr) *out = kb;
  return kOk;
}

StatusCode KbClose(GlobalState* gsv, KBHandle* kb) {
  if (InCallback(gsv)) return SysDeferFree(kb);
  const StatusCode status = kb->source != nullptr ? KbSourceDetach(gsv, kb->source, kb) : kOk;
  kb->session->knowledge_bases.remove(kb);
  ForgetEverywhere(kb->root, kb);
  KbDestroy(gsv, kb);
  return status;
}

StatusCode KbSetAlias(GlobalState* gsv, KBHandle* kb, void* user_data, const char* alias) {
  if (alias == ZUM_KB_NO_ALIAS) return ZUM_ERROR_BAD_ARGUMENT;
  if (alias == ZUM_KB_DEFAULT_ALIAS) {
    alias = kb->source->default_name;
  } else if (alias != nullptr && !KbIsAliasText(gsv, alias)) {
    ReportError(gsv, msg::kKbAliasInvalid, alias, kb->source->path.c_str());
    return ZUM_ERROR_BAD_ARGUMENT;
  }
  if (user_data != nullptr) kb->user_data = user_data;
  if (alias == nullptr) return kOk;
  char* copy = HEAP_strdup(gsv, gsv->root_heap, alias);
  if (copy == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  if (kb->alias != nullptr) HEAP_free(gsv, gsv->root_heap, kb->alias);
  kb->alias = copy;
  return kOk;
}

StatusCode KbGetInfo(GlobalState* gsv, KBHandle* kb, const ZumKBGetInfoArgs& args, ZumKBGetInfoResult** out) {
  NewResult<ZumKBGetInfoResult> result(gsv, kb);
  StatusCode status = result ? kOk : kFailed;
  if (status == kOk) {
    result->session = ToApp(kb->session);
    result->kb = ToApp(kb);
    result->user_data = kb->user_data;
    result->read_only = kb->source->read_only ? ZUM_YES : ZUM_NO;
    status = ResultExport(result.get(), kb->source->path.c_str(), &result->path);
    if (status == kOk) status = ResultExport(result.get(), kb->alias, &result->alias);
  }
  return Deliver(gsv, args, status, &result, out);
}

StatusCode KbOpenList(GlobalState* gsv, SessionHandle* session, const char* file) {
  if (!IO_file_exists(gsv, file)) return ReportFailure(gsv, msg::kKbListMissing, file);
  ScopedCdb list(gsv);
  ZUM_TRY(list.load(file, msg::kKbListFileKind, kSchema, kSchema[0].name));
  const std::string_view directory = PathDirectoryPart(file);
  for (const CdbEntry& entry : list.record().entries(Key::kBase)) {
    const char* name = entry.text();
    const char* path = entry.text_of(Key::kPath);
    if (path == nullptr) return ReportFailure(gsv, msg::kKbListEntryWithoutPath, name != nullptr ? name : "[No name]");
    PathBuffer joined;
    if (IO_is_absolute(path)) {
      ZUM_TRY(PathAssign(gsv, path, &joined));
    } else {
      ZUM_TRY(PathConcat(gsv, {directory, path}, &joined));
    }
    ZumKBOpenArgs args = ZUM_RECORD_INIT(ZumKBOpenArgs);
    args.path = joined.c_str();
    args.alias = name != nullptr && *name != '\0' ? name : ZUM_KB_DEFAULT_ALIAS;
    const StatusCode status = KbOpen(gsv, session, nullptr, args);
    if (status != kOk) return ReportFailure(gsv, msg::kKbListEntryFailed, status, joined.c_str());
  }
  return kOk;
}

}  // namespace zum
