// The exported calls of assists.

#include <initializer_list>
#include <list>
#include <utility>

#include "api/frame/call_frame.h"
#include "collection/assists/assist_work.h"
#include "collection/assists/kb_graph.h"
#include "collection/handles/session.h"
#include "core/language/character_map.h"
#include "zum/assists.h"

namespace zum {
namespace {

StatusCode QastGetInfo(GlobalState* gsv, AssistHandle* assist, const ZumAssistGetInfoArgs& args,
                       ZumAssistGetInfoResult* info) {
  info->assist = ToApp(assist);
  info->user_data = assist->user_data;
  if (args.list_collection == ZUM_YES) {
    CollectionHandle* collection = nullptr;
    ZUM_TRY(QastWordList(gsv, assist, &collection));
    if (collection != nullptr) {
      auto* one = ResultArray<ZumCollection>(info, 1);
      if (one == nullptr) return kFailed;
      one[0] = ToApp(collection);
      info->collection = one;
      info->collection_count = 1;
    }
  }
  if (args.list_sources == ZUM_YES) {
    info->source_count = static_cast<std::uint16_t>(assist->sources.size());
    info->sources = assist->sources.data();
  }
  return kOk;
}

/// A request whose texts are in the internal character set for a scope.
template <typename Request>
class ImportedRequest {
 public:
  ImportedRequest(GlobalState* gsv, const AssistHandle* assist, const Request& request,
                  std::initializer_list<const char * Request::*> texts)
      : request_(request) {
    CMap* map = assist->session->character_map;
    for (const char* Request::*text : texts) {
      imports_.emplace_back(gsv, map, request.*text);
      request_.*text = imports_.back().get();
      failed_ = failed_ || imports_.back().failed();
    }
  }

  const Request& get() const { return request_; }
  bool failed() const { return failed_; }

 private:
  Request request_;
  std::list<ScopedImport> imports_;
  bool failed_ = false;
};

}  // namespace
}  // namespace zum

using namespace zum;

ZumStatus ZumAssistNew(ZumSession session, ZumAssist* out, const ZumAssistNewArgs* args) {
  ZUM_TRY(RequireOutput(out));
  return ApiCall(session, args, [&](GlobalState* gsv, SessionHandle* record) {
    AssistHandle* assist = nullptr;
    ZumAssistSetInfoArgs setup = *args;
    setup.version = ZUM_RECORD_VERSION;
    ZUM_TRY(QastNew(gsv, record, setup, &assist));
    *out = ToApp(assist);
    return StatusCode{kOk};
  });
}

ZumStatus ZumAssistFree(ZumAssist assist) { return ApiCall(assist, QastFree); }

ZumStatus ZumAssistSetInfo(ZumAssist assist, const ZumAssistSetInfoArgs* args) {
  return ApiCall(assist, args, [&](GlobalState* gsv, AssistHandle* record) { return QastSetup(gsv, record, *args); });
}

ZumStatus ZumAssistGetInfo(ZumAssist assist, const ZumAssistGetInfoArgs* args, ZumAssistGetInfoResult** out) {
  ClearOutput(out);
  return ApiCall(assist, args, [&](GlobalState* gsv, AssistHandle* record) {
    NewResult<ZumAssistGetInfoResult> info(gsv, record);
    return Deliver(gsv, *args, info ? QastGetInfo(gsv, record, *args, info.get()) : kFailed, &info, out);
  });
}

ZumStatus ZumAssistGetInfoFree(ZumAssistGetInfoResult* result) { return ApiFreeResult(result); }

ZumStatus ZumAssistBrowse(ZumAssist assist, const ZumAssistBrowseArgs* args, ZumAssistBrowseResult** out) {
  ClearOutput(out);
  return ApiCall(assist, args, [&](GlobalState* gsv, AssistHandle* record) -> StatusCode {
    if (args->source == nullptr) return Complete(gsv, *args, ZUM_ERROR_MISSING_ARGUMENT);
    const ImportedRequest<ZumAssistBrowseArgs> request(gsv, record, *args, {&ZumAssistBrowseArgs::start});
    if (request.failed()) return Complete(gsv, *args, kFailed);
    NewResult<ZumAssistBrowseResult> result(gsv, record);
    if (!result) return Complete(gsv, *args, kFailed);
    if (args->start != nullptr && (result->start = ResultCopy(result.get(), args->start)) == nullptr) {
      return Complete(gsv, *args, kFailed);
    }
    return Deliver(gsv, *args, QastBrowse(gsv, record, request.get(), result.get()), &result, out);
  });
}

ZumStatus ZumAssistBrowseFree(ZumAssistBrowseResult* result) { return ApiFreeResult(result); }

ZumStatus ZumAssistFind(ZumAssist assist, const ZumAssistFindArgs* args, ZumAssistFindResult** out) {
  ClearOutput(out);
  return ApiCall(assist, args, [&](GlobalState* gsv, AssistHandle* record) -> StatusCode {
    if (args->word == nullptr) return Complete(gsv, *args, ZUM_ERROR_MISSING_ARGUMENT);
    const ImportedRequest<ZumAssistFindArgs> request(gsv, record, *args, {&ZumAssistFindArgs::word});
    if (request.failed()) return Complete(gsv, *args, ZUM_ERROR_OUT_OF_MEMORY);
    NewResult<ZumAssistFindResult> result(gsv, record);
    if (!result) return Complete(gsv, *args, kFailed);
    return Deliver(gsv, *args, QastFind(gsv, record, request.get(), result.get()), &result, out);
  });
}

ZumStatus ZumAssistFindFree(ZumAssistFindResult* result) { return ApiFreeResult(result); }

namespace {

void FreeGraph(GlobalState* gsv, ZumAssistExpandResult* result) {
  KbGraphFree(gsv, const_cast<KbGraph*>(std::exchange(result->graph, nullptr)));
}

}  // namespace

ZumStatus ZumAssistExpand(ZumAssist assist, const ZumAssistExpandArgs* args, ZumAssistExpandResult** out) {
  ClearOutput(out);
  return ApiCall(assist, args, [&](GlobalState* gsv, AssistHandle* record) -> StatusCode {
    if (args->word != nullptr && args->query != nullptr) return Complete(gsv, *args, ZUM_ERROR_BAD_ARGUMENT);
    if (args->word == nullptr && args->query == nullptr) return Complete(gsv, *args, ZUM_ERROR_MISSING_ARGUMENT);
    const ImportedRequest<ZumAssistExpandArgs> request(gsv, record, *args,
                                                       {&ZumAssistExpandArgs::word, &ZumAssistExpandArgs::query});
    if (request.failed()) return Complete(gsv, *args, kFailed);
    NewResult<ZumAssistExpandResult> result(gsv, record);
    if (!result) return Complete(gsv, *args, kFailed);
    const StatusCode status = QastExpand(gsv, record, request.get(), result.get());
    const StatusCode delivered = Deliver(gsv, *args, status, &result, out);
    if (result) FreeGraph(gsv, result.get());
    return delivered;
  });
}

ZumStatus ZumAssistExpandFree(ZumAssistExpandResult* result) { return ApiFreeResult(result, FreeGraph); }
