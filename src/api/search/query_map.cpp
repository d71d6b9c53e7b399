/*
 * Builds one query text out of a map of weighted entries. QmapBuild imports each entry's text,
 * skips blank ones, and has QmapEntryText either expand the entry through knowledge bases or parse
 * it and write the tree back as text. Each result gets a prefix for its weight and joins the
 * required or the weighted group, and Combined merges the two groups. Expansion needs an assist,
 * which QmapBuild creates before the loop and frees on every way out.
 */
#include "api/search/query_map.h"

#include <array>
#include <span>
#include <vector>

#include "collection/assists/assist_work.h"
#include "collection/assists/kb_graph.h"
#include "collection/handles/records.h"
#include "collection/handles/session.h"
#include "collection/knowledge/expansion.h"
#include "collection/parsers/parser.h"
#include "core/base/scope_guard.h"
#include "core/language/character_map.h"
#include "core/runtime/format.h"
#include "core/runtime/message.h"
#include "core/values/operator_names.h"
#include "messages/collection_work.h"
#include "messages/queries.h"
#include "topic/query/parse_tree.h"
#include "topic/query/query.h"
#include "topic/text/topic_text.h"

namespace zum {
namespace {

// Limit on the text written for one parsed entry. A text cut at this size is refused as too large,
// since half a query would mean something else.
constexpr std::size_t kEntryTextSize = 0x7FF0;

// Expanded through the knowledge bases, but not into the topics that the entry's topics name.
StatusCode ExpandedText(GlobalState* gsv, AssistHandle* assist, const char* query, ZumQParser parser,
                        std::string* out) {
  NewResult<ZumAssistExpandResult> result(gsv, assist);
  if (!result) return kFailed;
  const ZumAssistExpandArgs request{.query = query, .parser = parser, .depth = ZUM_EXPAND_NOT_INNER};
  const StatusCode status = QastExpand(gsv, assist, request, result.get());
  // Set up before the status is looked at, so the graph is released when the expansion fails as
  // well as after it has been written out.
  const ScopeGuard free_graph([&] { KbGraphFree(gsv, const_cast<KbGraph*>(result->graph)); });
  ZUM_TRY(status);
  return KbGraphToQuery(gsv, result->graph, out);
}

StatusCode QmapEntryText(const SessionHandle* session, const ZumQueryMapArgs& args, const char* query,
                         ZumQParser parser, AssistHandle* assist, std::string* out) {
  GlobalState* gsv = SesGlobalState(session);
  if (args.mode == ZUM_QUERY_MAP_EXPAND) return ExpandedText(gsv, assist, query, parser, out);

  TopicId tree = kNoTopic;
  // Resolving the parser first gives an unknown one the bad-handle status before any parsing
  // starts.
  ZUM_TRY(QmapRequireParser(session, parser));
  ZUM_TRY(QprsParse(session, parser, query, &tree, {args.kb_count, args.kbs}));
  const ScopeGuard free_tree([&] { TopFreeQuery(gsv, tree); });
  const StatusCode status = TvalToStr(gsv, tree, out, kEntryTextSize, nullptr, true);
  return status == kTopicTextCut ? StatusCode{ZUM_ERROR_TOO_LARGE} : status;
}

// Gives the text put before an entry. A plain weight is written as two decimals, so 5 becomes
// "[.05]" and 50 becomes "[.50]"; a required entry gets nothing.
std::string EntryPrefix(GlobalState* gsv, int weight) {
  if (weight == ZUM_WEIGHT_REQUIRED) return "";
  if (weight == ZUM_WEIGHT_EXCLUDED) return TpopToStr(gsv, Operator::kNot);
  if (weight == ZUM_WEIGHT_FULL) return "[1.0]";
  std::array<char, sizeof("[.000]")> prefix{};
  STR_snprintf(gsv, prefix.data(), prefix.size(), "[.%2.2d]", weight);
  return prefix.data();
}

// A single operand stands alone.
std::string Joined(GlobalState* gsv, Operator op, const std::vector<std::string>& operands) {
  if (operands.empty()) return "";
  if (operands.size() == 1) return operands.front();
  std::string text = TpopToStr(gsv, op);
  // The opening bracket serves as the first separator: operands a and b give the operator's name
  // followed by "(a, b)".
  const char* separator = "(";
  for (const std::string& operand : operands) {
    text.append(separator).append(operand);
    separator = ", ";
  }
  return text + ")";
}

// What is required counts a tenth by itself, and in full together with what is weighted.
std::string Combined(GlobalState* gsv, const std::string& required, const std::string& weighted) {
  // With only one group filled, the sum is simply that group, and with none it is empty. With
  // operators spelled And and Accrue, required A and weighted B give "Accrue([.10](A),
  // [1.0]And((A), (B)))".
  if (required.empty() || weighted.empty()) return required + weighted;
  const std::string both = TpopToStr(gsv, Operator::kAnd) + ("((" + required + "), (" + weighted + "))");
  return TpopToStr(gsv, Operator::kAccrue) + ("([.10](" + required + "), [1.0]" + both + ")");
}

}  // namespace

StatusCode QmapImportQuery(GlobalState* gsv, const SessionHandle* session, const char* text, std::string* out) {
  out->clear();
  if (text == nullptr) return kOk;
  // Any failure to convert is reported as lack of memory. The length is checked after conversion,
  // so the limit applies to the internal text, whose size may differ from the application's.
  if (ConvertText(gsv, session->character_map, MapDirection::kImport, text, out) != kOk) {
    return ZUM_ERROR_OUT_OF_MEMORY;
  }
  if (out->size() <= kMaxQueryLength) return kOk;
  MSG_report(gsv, MessageLevel::kError, msg::kQueryTooLong, kMaxQueryLength);
  return ZUM_ERROR_TOO_LARGE;
}

StatusCode QmapRequireParser(const SessionHandle* session, ZumQParser parser) {
  return QprsResolve(session->root, parser) != nullptr ? kOk : StatusCode{ZUM_ERROR_BAD_HANDLE};
}

// `out` is written only at the end, so a failure leaves it as it was. A map with nothing but blank
// entries succeeds with an empty query.
StatusCode QmapBuild(GlobalState* gsv, const SessionHandle* session, const ZumQueryMapArgs& args, std::string* out) {
  AssistHandle* assist = nullptr;
  // Placed ahead of QastNew, so each early return below frees the assist; the null test covers
  // parse mode, where none is made.
  const ScopeGuard free_assist([&] {
    if (assist != nullptr) static_cast<void>(QastFree(gsv, assist));
  });
  if (args.mode == ZUM_QUERY_MAP_EXPAND) {
    // A count of zero selects the session's default knowledge bases.
    const bool defaults = args.kb_count == 0;
    ZumAssistNewArgs setup{
        .collection_count = ZUM_NO_HANDLES,
        .kb_count = defaults ? static_cast<std::int16_t>(session->default_knowledge_bases.size()) : args.kb_count,
        .kbs = args.kbs};
    // Declared outside the branch because `setup.kbs` points into it until QastNew has run.
    std::vector<ZumKB> kbs;
    if (defaults) {
      for (KBHandle* kb : session->default_knowledge_bases)
        kbs.push_back(ToApp(kb));
      // Without defaults the count becomes ZUM_NO_HANDLES, not zero.
      if (kbs.empty()) setup.kb_count = ZUM_NO_HANDLES;
      setup.kbs = kbs.data();
    }
    // The assist is one of the session's for the length of the call.
    ZUM_TRY(QastNew(gsv, const_cast<SessionHandle*>(session), setup, &assist));
  }

  std::vector<std::string> required;
  std::vector<std::string> weighted;
  for (const ZumQueryMapEntry* entry : std::span(args.entries, args.entry_count)) {
    // A null entry fails the whole map, whereas a blank query only drops its own entry.
    if (entry == nullptr) return ZUM_ERROR_MISSING_ARGUMENT;
    std::string query;
    ZUM_TRY(QmapImportQuery(gsv, session, entry->query, &query));
    if (IsBlankQuery(gsv, query.c_str())) continue;

    std::string text;
    ZUM_TRY(QmapEntryText(session, args, query.c_str(), entry->parser, assist, &text));
    // Excluded entries go with the required ones: they are joined by And, with the Not operator in
    // their prefix, while weighted entries are accrued.
    const bool binding = entry->weight == ZUM_WEIGHT_REQUIRED || entry->weight == ZUM_WEIGHT_EXCLUDED;
    (binding ? required : weighted).push_back(EntryPrefix(gsv, entry->weight) + text);
  }
  *out = Combined(gsv, Joined(gsv, Operator::kAnd, required), Joined(gsv, Operator::kAccrue, weighted));
  return kOk;
}

}  // namespace zum
