// The exported profile functions. Each takes the API lock of its session through the call frame, so that a profile
// may share the session's heap, parsers and messages with other threads, and ends with the status of its own messages.
#include <cstring>
#include <string>
#include <utility>

#include "api/frame/call_frame.h"
#include "collection/handles/session.h"
#include "collection/knowledge/expansion.h"
#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap.h"
#include "profile/network/profile.h"
#include "profile/syntax/syntax.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/files/finder.h"
#include "storage/paths/path.h"
#include "topic/model/precedence.h"
#include "topic/query/query.h"

using namespace zum;

namespace {

constexpr std::size_t kMostStem = 255;

template <typename Worker>
ZumStatus ProfileCall(Profile* profile, Worker worker) {
  if (profile == nullptr) return ZUM_ERROR_BAD_ARGUMENT;
  return ApiCall(profile->session,
                 [&](GlobalState* gsv, SessionHandle* session) -> StatusCode { return worker(gsv, session); });
}

StatusCode OpenTables(GlobalState* gsv, Profile* profile, const char* stem) {
  PathBuffer name;
  PathBuffer path;
  ZUM_TRY(PathAssign(gsv, stem, &name));
  ZUM_TRY(IO_set_extension(gsv, &name, "ddd", OldExtension::kReplace));
  ZUM_TRY(IO_findfile(gsv, nullptr, name.c_str(), IO_FIND_DATA, &path));
  ZUM_TRY(QDB_open_descriptor(gsv, &profile->documents, path.c_str()));
  ZUM_TRY(IO_set_extension(gsv, &path, "did", OldExtension::kReplace));
  ZUM_TRY(QDB_open_descriptor(gsv, &profile->word_index, path.c_str()));
  profile->flat_positions = QDBN_find_field(gsv, profile->word_index, "FWCOUNT") >= 0 ? 1 : 0;

  ZUM_TRY(IO_set_extension(gsv, &path, "lex", OldExtension::kReplace));
  PathBuffer lexer;
  if (IO_findfile(gsv, nullptr, path.c_str(), IO_FIND_DATA, &lexer) == kOk) {
    profile->lexer_path = HEAP_strdup(gsv, gsv->root_heap, lexer.c_str(), HeapColor::kSession);
    if (profile->lexer_path == nullptr) return kFailed;
  }
  return kOk;
}

void PrfCloseStem(Profile* profile) {
  GlobalState* gsv = profile->gsv;
  HEAP_free(gsv, gsv->root_heap, std::exchange(profile->lexer_path, nullptr));
  if (profile->word_index != nullptr) QDB_close(gsv, std::exchange(profile->word_index, nullptr));
  if (profile->documents != nullptr) QDB_close(gsv, std::exchange(profile->documents, nullptr));
}

StatusCode PrfOpenStem(Profile* profile, const char* stem) {
  GlobalState* gsv = profile->gsv;
  if (stem == nullptr || *stem == '\0' || std::strlen(stem) > kMostStem || OpenTables(gsv, profile, stem) != kOk) {
    PrfCloseStem(profile);
    return PrfReportStatus(gsv, kPrfBadStem, stem, 0);
  }
  return kOk;
}

/// Frees what exists of the profile, in the reverse order of its making.
void FreeProfile(Profile* profile) {
  GlobalState* gsv = profile->gsv;
  PrfLexDestroy(profile);
  PrfIndexFree(profile);
  NtabDestroy(profile);
  FtabDestroy(profile);
  LtabDestroy(profile);
  PrfCloseStem(profile);
  HEAP_free(gsv, gsv->root_heap, profile);
}

ZumQParser ParserOf(const Profile* profile, ZumQParser parser) {
  return parser != nullptr ? parser : profile->default_parser;
}

/// A parsed query tree, with the rewrite that precedence asks for; freed when it goes.
class ParsedQuery {
 public:
  explicit ParsedQuery(GlobalState* gsv) : gsv_(gsv) {}
  ~ParsedQuery() {
    if (tree_ != kNoTopic) TopFreeQuery(gsv_, tree_);
  }
  ParsedQuery(const ParsedQuery&) = delete;
  ParsedQuery& operator=(const ParsedQuery&) = delete;

  TopicId tree() const { return tree_; }

  /// `PRF_NOT_PARSED` when the text is no query of the parser.
  StatusCode NtabParse(SessionHandle* session, ZumQParser parser, const char* text) {
    if (QprsParse(session, parser, text, &tree_) != kOk || tree_ == kNoTopic) return PRF_NOT_PARSED;
    TopicId rewritten = kNoTopic;
    if (TopApplyPrecedence(gsv_, nullptr, tree_, &rewritten) != kOk) return PRF_NOT_PARSED;
    if (rewritten != kNoTopic) TopFreeQuery(gsv_, std::exchange(tree_, rewritten));
    return kOk;
  }

 private:
  GlobalState* gsv_;
  TopicId tree_ = kNoTopic;
};

StatusCode PrfQryParse(Profile* profile, const char* text, std::int8_t threshold, PrfQuery** out) {
  NtabLink* top = nullptr;
  if (PrfPrsParse(profile, text, &top) != kPrfParsed) return kFailed;
  *out = NtabQueryNew(profile, top, threshold);
  return *out != nullptr ? kOk : kFailed;
}

}  // namespace

ZumStatus PrfCreate(ZumSession session, Profile** out, ZumQParser default_parser, const char* stem) {
  ZUM_TRY(RequireOutput(out));
  return ApiCall(session, [&](GlobalState* gsv, SessionHandle*) -> StatusCode {
    auto* profile = HeapNew<Profile>(gsv, gsv->root_heap, HeapColor::kSession);
    if (profile == nullptr) return PrfReportNoMemory(gsv, "PrfCreate");
    profile->gsv = gsv;
    profile->session = session;
    profile->default_parser = default_parser != nullptr ? default_parser : ZUM_PARSER_SIMPLE;
    profile->pass = 2;
    if (PrfOpenStem(profile, stem) != kOk || LtabCreate(profile) != kOk || FtabCreate(profile) != kOk ||
        NtabCreate(profile) != kOk || PrfIndexNew(profile) != kOk || PrfLexCreate(profile) != kOk) {
      FreeProfile(profile);
      return PrfReportStatus(gsv, kPrfCreateFailed, nullptr, 0);
    }
    *out = profile;
    return kOk;
  });
}

ZumStatus PrfDestroy(Profile* profile) {
  if (profile == nullptr) return ZUM_OK;
  return ProfileCall(profile, [&](GlobalState*, SessionHandle*) {
    FreeProfile(profile);
    return kOk;
  });
}

ZumStatus PrfQryNew(Profile* profile, ProfileQuery** out, ZumQParser parser, const char* text, int threshold) {
  ZUM_TRY(RequireOutput(out));
  if (text == nullptr) return ZUM_ERROR_BAD_ARGUMENT;
  return ProfileCall(profile, [&](GlobalState* gsv, SessionHandle* session) -> StatusCode {
    const auto signed_threshold = static_cast<std::int8_t>(threshold & 0xFF);
    PrfQuery* query = nullptr;
    parser = ParserOf(profile, parser);
    if (parser == ZUM_PARSER_PROFILE) {
      ZUM_TRY(PrfQryParse(profile, text, signed_threshold, &query));
    } else {
      ParsedQuery parsed(gsv);
      ZUM_TRY(parsed.NtabParse(session, parser, text));
      ZUM_TRY(PrfQryCompile(profile, &query, parsed.tree(), signed_threshold));
    }
    *out = PublicOf(query);
    return kOk;
  });
}

ZumStatus PrfQryFree(Profile* profile, ProfileQuery* query) {
  return ProfileCall(profile, [&](GlobalState*, SessionHandle*) { return zum::PrfQryFree(profile, QueryOf(query)); });
}

ZumStatus PrfQryExport(Profile* profile, char** out, ZumQParser parser, const char* text) {
  ZUM_TRY(RequireOutput(out));
  return ProfileCall(profile, [&](GlobalState* gsv, SessionHandle* session) -> StatusCode {
    if (text == nullptr) return kFailed;
    std::string exported;
    parser = ParserOf(profile, parser);
    if (parser == ZUM_PARSER_PROFILE) {
      exported = text;
    } else {
      ParsedQuery parsed(gsv);
      ZUM_TRY(parsed.NtabParse(session, parser, text));
      ZUM_TRY(PrfPrsExport(profile, parsed.tree(), &exported));
    }
    *out = PrfStrdup(gsv, gsv->root_heap, exported, HeapColor::kSession);
    return *out != nullptr ? kOk : PrfReportNoMemory(gsv, "PrfQryExport");
  });
}

ZumStatus PrfQryExportFree(Profile* profile, char* text) {
  if (text == nullptr) return ZUM_OK;
  return ProfileCall(profile,
                     [&](GlobalState* gsv, SessionHandle*) { return HEAP_free_huge(gsv, gsv->root_heap, text); });
}

ZumStatus PrfExecLoad(Profile* profile, const PrfTokenItem* items, int count) {
  if (count < 0 || count > kMostItems || (items == nullptr && count > 0)) return ZUM_ERROR_BAD_ARGUMENT;
  return ProfileCall(profile, [&](GlobalState*, SessionHandle*) { return zum::PrfExecLoad(profile, items, count); });
}

ZumStatus PrfExecEval(Profile* profile, ProfileQuery** out) {
  ZUM_TRY(RequireOutput(out));
  return ProfileCall(profile, [&](GlobalState*, SessionHandle*) {
    *out = PublicOf(zum::PrfExecEval(profile));
    return kOk;
  });
}

ZumStatus PrfExecReset(Profile* profile) {
  return ProfileCall(profile, [&](GlobalState*, SessionHandle*) {
    zum::PrfExecReset(profile);
    return kOk;
  });
}
