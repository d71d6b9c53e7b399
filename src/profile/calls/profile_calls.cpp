#include <cstring>
#include <limits>
#include <span>

#include "api/frame/call_frame.h"
#include "collection/handles/session.h"
#include "collection/knowledge/expansion.h"
#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "engine/doclist/doc_list.h"
#include "messages/collections.h"
#include "profile/network/network.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/files/finder.h"
#include "storage/paths/path.h"
#include "text/documents/lexer_stage.h"
#include "topic/model/precedence.h"
#include "topic/query/query.h"

namespace zum {

/// The application's items as a stream. The profile owns it, so freeing it does nothing.
struct DstrArray : Dstr {
  DstrArray() {
    type = DstrType::kMemory;
    free = [](GlobalState*, Dstr*) -> StatusCode { return kOk; };
    next = [](GlobalState*, Dstr* stream) { return static_cast<DstrArray*>(stream)->take(); };
  }

  int take() {
    if (items.empty()) return kEnd;
    const PrfTokenItem& item = items.front();
    items = items.subspan(1);
    static_assert(sizeof words == sizeof item.value);
    std::memcpy(&words, &item.value, sizeof words);
    value = TokenValueOf(item.code, words);
    return item.code;
  }

  std::span<const PrfTokenItem> items;
  DstrTokenValue words{};
};

}  // namespace zum

using namespace zum;

struct Profile {
  explicit Profile(GlobalState* gsv) : documents(gsv), lexer(gsv) {}

  ZumSession session = nullptr;
  ZumQParser default_parser = nullptr;
  ScopedQdb documents;
  PathBuffer lexer_path;
  DstrArray source;
  ScopedDstr lexer;
  std::optional<Network> network;
};

namespace {

constexpr std::int32_t kNoLexer = -12;
constexpr std::int32_t kBadStem = -13;
constexpr int kMaxItems = std::numeric_limits<std::int16_t>::max();

template <typename Worker>
ZumStatus ProfileCall(Profile* profile, Worker worker) {
  return profile != nullptr ? ApiCall(profile->session, worker) : ZumStatus{ZUM_ERROR};
}

StatusCode PrfOpenStem(GlobalState* gsv, Profile* profile, const char* stem) {
  PathBuffer name;
  PathBuffer path;
  ZUM_TRY(PathAssign(gsv, stem, &name));
  ZUM_TRY(IO_set_extension(gsv, &name, "ddd", OldExtension::kReplace));
  ZUM_TRY(IO_findfile(gsv, nullptr, name.c_str(), IO_FIND_DATA, &path));
  ZUM_TRY(QDB_open_descriptor(gsv, profile->documents.out(), path.c_str()));

  ScopedQdb words(gsv);
  ZUM_TRY(IO_set_extension(gsv, &path, "did", OldExtension::kReplace));
  ZUM_TRY(QDB_open_descriptor(gsv, words.out(), path.c_str()));
  const bool flat = QDBN_find_field(gsv, words.get(), "FWCOUNT") >= 0;
  profile->network.emplace(gsv, profile->documents.get(),
                           flat ? PositionFormat::kWordCount : PositionFormat::kParagraphSentenceWord);

  ZUM_TRY(IO_set_extension(gsv, &path, "lex", OldExtension::kReplace));
  if (IO_findfile(gsv, nullptr, path.c_str(), IO_FIND_DATA, &profile->lexer_path) != kOk) profile->lexer_path.clear();
  return kOk;
}

StatusCode RestartLexer(GlobalState* gsv, Profile* profile) {
  const DstrDocRef document = {DlstKindSlot(gsv, DlstKindId::kDefault), 0, profile->lexer_path.c_str(),
                               DocRefFlag::kMarkList};
  profile->lexer->upstream = &profile->source;
  return DstrOpen(gsv, profile->lexer.get(), &document);
}

StatusCode SetUp(GlobalState* gsv, Profile* profile, const char* stem) {
  if (*stem == '\0' || PrfOpenStem(gsv, profile, stem) != kOk)
    return ReportFailure(gsv, msg::kProfileError, kBadStem, stem, 0);
  if (DstrLexNew(gsv, profile->lexer.out()) == kOk && RestartLexer(gsv, profile) == kOk) return kOk;
  return ReportFailure(gsv, msg::kProfileError, kNoLexer, "", 0);
}

ZumQParser ParserOf(const Profile* profile, ZumQParser parser) {
  return parser != nullptr ? parser : profile->default_parser;
}

StatusCode NtabParse(SessionHandle* session, ZumQParser parser, const char* text, bool expand, QueryTerm* out) {
  GlobalState* gsv = SesGlobalState(session);
  TopicId tree = kNoTopic;
  if (QprsParse(session, parser, text, &tree) != kOk || tree == kNoTopic) return PRF_NOT_PARSED;
  const ScopeGuard release([&] { TopFreeQuery(gsv, tree); });
  TopicId rewritten = kNoTopic;
  if (TopApplyPrecedence(gsv, nullptr, tree, &rewritten) != kOk) return PRF_NOT_PARSED;
  if (rewritten != kNoTopic) TopFreeQuery(gsv, std::exchange(tree, rewritten));
  return TermOfTopic(gsv, tree, expand, out) == kOk ? kOk : kFailed;
}

}  // namespace

ZumStatus PrfCreate(ZumSession session, Profile** out, ZumQParser default_parser, const char* stem) {
  ZUM_TRY(RequireOutput(out));
  return ApiCall(session, [&](GlobalState* gsv, SessionHandle*) -> StatusCode {
    auto profile = std::make_unique<Profile>(gsv);
    profile->session = session;
    profile->default_parser = default_parser;
    if (SetUp(gsv, profile.get(), stem != nullptr ? stem : "") != kOk) {
      ReportError(gsv, msg::kProfileError, std::int32_t{PRF_ERROR_CREATE}, "", 0);
      return PRF_ERROR_CREATE;
    }
    *out = profile.release();
    return kOk;
  });
}

ZumStatus PrfDestroy(Profile* profile) {
  if (profile == nullptr) return ZUM_OK;
  return ProfileCall(profile, [&](GlobalState*, SessionHandle*) {
    delete profile;
    return kOk;
  });
}

ZumStatus PrfQryNew(Profile* profile, ProfileQuery** out, ZumQParser parser, const char* text, int threshold) {
  ZUM_TRY(RequireOutput(out));
  return ProfileCall(profile, [&](GlobalState* gsv, SessionHandle* session) -> StatusCode {
    QueryTerm term;
    parser = ParserOf(profile, parser);
    const StatusCode status = parser == ZUM_PARSER_PROFILE ? PrfPrsParse(gsv, TextOf(text), &term)
                                                           : NtabParse(session, parser, text, true, &term);
    return status != kOk ? status : PrfQryCompile(&*profile->network, term, static_cast<std::int8_t>(threshold), out);
  });
}

ZumStatus PrfQryFree(Profile* profile, ProfileQuery* query) {
  return ProfileCall(profile, [&](GlobalState*, SessionHandle*) { return RemoveQuery(&*profile->network, query); });
}

ZumStatus PrfQryExport(Profile* profile, char** out, ZumQParser parser, const char* text) {
  ZUM_TRY(RequireOutput(out));
  return ProfileCall(profile, [&](GlobalState* gsv, SessionHandle* session) -> StatusCode {
    if (text == nullptr) return kFailed;
    std::string exported;
    if (ParserOf(profile, parser) == ZUM_PARSER_PROFILE) {
      exported = text;
    } else {
      QueryTerm term;
      if (const StatusCode status = NtabParse(session, ParserOf(profile, parser), text, false, &term); status != kOk)
        return status;
      ZUM_TRY(PrfPrsExport(gsv, term, &exported));
    }
    *out = HeapNewArray<char>(gsv, gsv->root_heap, exported.size() + 1, HeapColor::kSession);
    if (*out == nullptr) return ReportFailure(gsv, msg::kProfileOutOfMemory, "PrfQryExport");
    exported.copy(*out, exported.size());
    return kOk;
  });
}

ZumStatus PrfQryExportFree(Profile* profile, char* text) {
  if (text == nullptr) return ZUM_OK;
  return ProfileCall(profile,
                     [&](GlobalState* gsv, SessionHandle*) { return HEAP_free_huge(gsv, gsv->root_heap, text); });
}

ZumStatus PrfExecLoad(Profile* profile, const PrfTokenItem* items, int count) {
  if (count < 0 || count > kMaxItems || (items == nullptr && count > 0)) return ZUM_ERROR;
  return ProfileCall(profile, [&](GlobalState* gsv, SessionHandle*) -> StatusCode {
    ZUM_TRY(RestartLexer(gsv, profile));
    profile->source.items = {items, static_cast<std::size_t>(count)};
    return LoadTokens(&*profile->network, profile->lexer.get());
  });
}

ZumStatus PrfExecEval(Profile* profile, ProfileQuery** out) {
  ZUM_TRY(RequireOutput(out));
  return ProfileCall(profile, [&](GlobalState*, SessionHandle*) {
    const ScopeGuard reset([&] { NextDocument(&*profile->network); });
    *out = MatchQueries(&*profile->network);
    return kOk;
  });
}

ZumStatus PrfExecReset(Profile* profile) {
  return ProfileCall(profile, [&](GlobalState*, SessionHandle*) {
    NextDocument(&*profile->network);
    return kOk;
  });
}
