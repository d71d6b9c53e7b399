/*
 * Makes, resolves and frees query parsers. QprsCreate copies the configuration of a base parser,
 * lays the request's operators, switches and texts over it, and gives the new parser a stop list
 * of its own. The built-in parsers are made the same way but belong to no session, and are reached
 * through small negative numbers that QprsResolve turns into array positions. A session's parser
 * is listed there once it is complete, and QprsFree unlists it and clears it as a default before
 * its memory goes.
 */
#include "collection/parsers/parser.h"

#include <string>
#include <utility>

#include "collection/handles/root.h"
#include "collection/handles/session.h"
#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "core/values/operator_names.h"
#include "messages/collection_work.h"
#include "messages/collections.h"
#include "storage/files/file_system.h"
#include "storage/files/finder.h"
#include "storage/paths/path.h"
#include "text/word_lists/word_list.h"

namespace zum {
namespace {

constexpr char kInstalledStopList[] = "stp";
constexpr char kCompiledStopListExtension[] = "stc";

// NOLINTBEGIN(performance-no-int-to-ptr): the interface's markers are numbers in pointer fields.
bool MeansNone(const char* text) { return text == ZUM_QPARSER_NONE; }
// Only the pointer values are compared. SetOperator and ChooseStopList test for the markers before
// they look at a first character, since a marker is no address to read from.
bool MeansInstalled(const char* text) { return text == ZUM_INSTALLED_STOP_LIST; }
// NOLINTEND(performance-no-int-to-ptr)

constexpr std::pair<ZumBoolean ZumQParserNewArgs::*, bool ParserConfig::*> kSwitches[] = {
    {&ZumQParserNewArgs::automatch, &ParserConfig::automatch},
    {&ZumQParserNewArgs::autowild, &ParserConfig::autowild},
    {&ZumQParserNewArgs::autohyphen, &ParserConfig::autohyphen},
    {&ZumQParserNewArgs::autoop, &ParserConfig::autoop},
    {&ZumQParserNewArgs::split_words, &ParserConfig::punct_leaf},
    {&ZumQParserNewArgs::accrue_weights, &ParserConfig::accrue_weights},
    {&ZumQParserNewArgs::force_case, &ParserConfig::force_case},
    {&ZumQParserNewArgs::force_many, &ParserConfig::force_many},
    {&ZumQParserNewArgs::force_order, &ParserConfig::force_order},
    {&ZumQParserNewArgs::words_only, &ParserConfig::free_text},
};

// A null text keeps the operator taken from the base, a marker or an empty text clears it, and any
// other text has to name a known operator.
StatusCode SetOperator(GlobalState* gsv, const char* text, TopicOp* op, std::int32_t* distance = nullptr) {
  if (text == nullptr) return kOk;
  *op = {};
  if (IsParserMarker(text) || *text == '\0') return kOk;
  *op = TpopFromStr(gsv, text, distance);
  return op->code != Operator::kNone ? kOk : ReportFailure(gsv, msg::kParserOperatorUnknown, text);
}

// A null or empty text leaves the copy null.
StatusCode Keep(GlobalState* gsv, const char* text, HeapPtr<char>* copy) {
  if (text == nullptr || *text == '\0') return kOk;
  *copy = {gsv, gsv->root_heap, HEAP_strdup(gsv, gsv->root_heap, text, HeapColor::kHandle)};
  return *copy ? kOk : StatusCode{ZUM_ERROR_OUT_OF_MEMORY};
}

StatusCode SetOptions(GlobalState* gsv, QParserHandle* parser, const ZumQParserNewArgs& args) {
  ParserConfig& config = parser->config;
  ZUM_TRY(SetOperator(gsv, args.leaf_operator, &config.op_defleaf));
  ZUM_TRY(SetOperator(gsv, args.phrase_operator, &config.op_defphrs, &config.phrase_arg));
  ZUM_TRY(SetOperator(gsv, args.combining_operator, &config.op_defcomb, &config.comb_arg));
  for (const auto& [asked, option] : kSwitches) {
    // ZUM_DEFAULT keeps what the base had. Any other value than ZUM_YES turns the switch off.
    if (args.*asked != ZUM_DEFAULT) config.*option = args.*asked == ZUM_YES;
  }
  config.bare_boolean = true;

  // At this point `config` may still point at the base's texts. They are copied before `config` is
  // turned to the copies, so that the parser does not depend on how long its base lives. An empty
  // text in the request ends as null and so drops the base's.
  ZUM_TRY(Keep(gsv, args.default_field != nullptr ? args.default_field : config.deffield, &parser->default_field));
  ZUM_TRY(Keep(gsv, args.zone_list != nullptr ? args.zone_list : config.zone_list, &parser->zone_list));
  config.deffield = parser->default_field.get();
  config.zone_list = parser->zone_list.get();
  return kOk;
}

// With no request the base's choice is inherited by source and name, and LoadStopList loads the
// list again: each parser frees its own list, so one cannot be shared.
StatusCode ChooseStopList(GlobalState* gsv, QParserHandle* parser, const QParserHandle* base, const char* asked) {
  if (MeansNone(asked) || (asked == nullptr && base == nullptr)) return kOk;
  if (asked == nullptr) {
    parser->stop_list_source = base->stop_list_source;
    return Keep(gsv, base->stop_list_name.get(), &parser->stop_list_name);
  }
  if (MeansInstalled(asked)) {
    parser->stop_list_source = StopListSource::kInstallation;
    return Keep(gsv, kInstalledStopList, &parser->stop_list_name);
  }
  // Keep would leave an empty name null, and LoadStopList would then have nothing to look for.
  if (*asked == '\0') return ZUM_ERROR_FILE_NOT_FOUND;
  parser->stop_list_source = StopListSource::kNamedFile;
  return Keep(gsv, asked, &parser->stop_list_name);
}

StatusCode LoadStopList(GlobalState* gsv, QParserHandle* parser) {
  if (parser->stop_list_source == StopListSource::kNone) return kOk;
  const FindType where = parser->stop_list_source == StopListSource::kInstallation ? IO_FIND_HOME : IO_FIND_NEAR;
  PathBuffer words;
  if (IO_findfile(gsv, nullptr, parser->stop_list_name.get(), where, &words) != kOk) return ZUM_ERROR_FILE_NOT_FOUND;
  // The compiled form is expected beside the words under the same name: words.txt goes with
  // words.stc.
  PathBuffer compiled = words;
  ZUM_TRY(IO_set_extension(gsv, &compiled, kCompiledStopListExtension, OldExtension::kReplace));

  // The list is stored in the parser at once, so that the guard in QprsCreate frees it if a later
  // step fails.
  ZUM_TRY(WORDLEX_new(gsv, WordCase::kFolded, &parser->config.stop_list));
  const FileStamp compiled_at = StampOfFile(compiled.c_str());
  // Equal stamps count as current. Words changed after they were compiled are read afresh.
  if (compiled_at != kNoFileStamp && compiled_at >= StampOfFile(words.c_str())) {
    StatusCode loaded = kFailed;
    {
      // The silence ends with this block, so trouble in reading the words themselves is still
      // reported.
      const ScopedSilence silence(gsv);
      loaded = WORDLEX_load(gsv, parser->config.stop_list, compiled.c_str());
    }
    if (loaded == kOk) return kOk;
    // The compiled form only spares reading the words, which are read when it cannot be loaded.
    WORDLEX_free(gsv, std::exchange(parser->config.stop_list, nullptr));
    // A fresh list keeps out whatever a broken load had put in. The pointer is null meanwhile, so
    // a failure here leaves no freed list for QprsDestroy.
    ZUM_TRY(WORDLEX_new(gsv, WordCase::kFolded, &parser->config.stop_list));
  }
  return WORDLEX_read(gsv, parser->config.stop_list, words.c_str());
}

// Frees the memory only; lists and defaults that name the parser are for the caller to clear
// first. The stop list may be null.
void QprsDestroy(GlobalState* gsv, QParserHandle* parser) {
  WORDLEX_free(gsv, parser->config.stop_list);
  ObjFree(gsv, parser);
}

StatusCode MakeBuiltins(RootObject* root) {
  GlobalState* gsv = root->gsv;
  const std::string stem = TpopToStr(gsv, {Operator::kStem, Modifier::kMany});
  const std::string phrase = TpopToStr(gsv, {Operator::kPhrase, Modifier::kMany});
  const std::string accrue = TpopToStr(gsv, Operator::kAccrue);
  const std::string topic = TpopToStr(gsv, Operator::kTopic);
  // A word typed as the text has it, such as "e-mail" or "don't", finds what the index made of it.
  const ZumQParserNewArgs requests[kBuiltinParsers] = {
      {.leaf_operator = stem.c_str(),
       .phrase_operator = phrase.c_str(),
       .combining_operator = accrue.c_str(),
       .automatch = ZUM_YES,
       .autowild = ZUM_YES,
       .autohyphen = ZUM_YES,
       .split_words = ZUM_YES},
      {.leaf_operator = topic.c_str(), .phrase_operator = "", .combining_operator = "", .autoop = ZUM_YES},
      {.phrase_operator = accrue.c_str(),
       .automatch = ZUM_YES,
       .split_words = ZUM_YES,
       .accrue_weights = ZUM_YES,
       .words_only = ZUM_YES,
       .stop_list = ZUM_INSTALLED_STOP_LIST},  // NOLINT(performance-no-int-to-ptr)
  };
  // The requests name no base, which QprsResolve reads as the first built-in. So the first is made
  // from nothing, and the later ones inherit from it wherever their request is silent: the third
  // gets its leaf operator that way. `gsv->root` has to be set by now.
  for (std::size_t i = 0; i < kBuiltinParsers; ++i)
    ZUM_TRY(QprsCreate(gsv, nullptr, &root->builtin_parsers[i], requests[i]));
  return kOk;
}

// -1 gives 0, -2 gives 1, and so on.
std::uintptr_t BuiltinIndex(ZumQParser value) { return ~reinterpret_cast<std::uintptr_t>(value); }

}  // namespace

bool IsParserMarker(const char* text) { return MeansNone(text) || MeansInstalled(text); }

// The index is unsigned, so one comparison is enough: null gives the largest number there is, and
// ordinary addresses give very large ones.
bool IsBuiltinParser(ZumQParser value) { return BuiltinIndex(value) < kBuiltinParsers; }

const QParserHandle* QprsResolve(const RootObject* root, ZumQParser value) {
  if (value == nullptr) return root->builtin_parsers.front();
  return IsBuiltinParser(value) ? root->builtin_parsers[BuiltinIndex(value)] : FromApp(root->gsv, value);
}

StatusCode QprsCreate(GlobalState* gsv, SessionHandle* session, QParserHandle** out, const ZumQParserNewArgs& args) {
  const QParserHandle* base = QprsResolve(gsv->root, args.base);
  // A missing base is an error only when one was asked for. While the first built-in is being made
  // there is none yet.
  if (base == nullptr && args.base != nullptr) return ZUM_ERROR_BAD_HANDLE;
  auto* parser = ObjNew<QParserHandle, QprsFree>(gsv, session);
  if (parser == nullptr) return kFailed;
  ScopeGuard undo([&] { QprsDestroy(gsv, parser); });

  if (base != nullptr) parser->config = base->config;
  // Must come before the first step that can fail, or the guard would free the stop list of the
  // base.
  parser->config.stop_list = nullptr;
  ZUM_TRY(SetOptions(gsv, parser, args));
  ZUM_TRY(ChooseStopList(gsv, parser, base, args.stop_list));
  ZUM_TRY(LoadStopList(gsv, parser));

  undo.dismiss();
  if (session != nullptr) session->parsers.push_front(parser);
  *out = parser;
  return kOk;
}

StatusCode QprsFree(GlobalState* gsv, QParserHandle* parser) {
  // Beneath a callback nothing is unlisted yet; the whole release is put off.
  if (InCallback(gsv)) return SysDeferFree(parser);
  // Needs a parser with a session, so a built-in must not come here. One that is not in its
  // session's list is left alone.
  if (!parser->session->parsers.remove(parser)) return ZUM_ERROR_NOT_LISTED;
  // Any session of the root may have this parser as its default, not only the one that lists it.
  for (SessionHandle* session : parser->root->sessions) {
    if (session->default_parser == parser) session->default_parser = nullptr;
  }
  QprsDestroy(gsv, parser);
  return kOk;
}

StatusCode QprsBuiltinsNew(RootObject* root) {
  // Built-ins made before a failure stay in the array until QprsBuiltinsFree.
  return MakeBuiltins(root) == kOk ? kOk : ReportFailure(root->gsv, msg::kBuiltinParsersNotMade);
}

void QprsBuiltinsFree(RootObject* root) {
  // Empty slots are passed over and freed ones become null, so this also works after a partly
  // failed QprsBuiltinsNew, and twice in a row.
  for (QParserHandle*& parser : root->builtin_parsers) {
    if (parser != nullptr) QprsDestroy(root->gsv, std::exchange(parser, nullptr));
  }
}

}  // namespace zum
