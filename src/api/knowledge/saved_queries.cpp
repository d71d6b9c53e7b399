// Saving and deleting the topics of a knowledge base, and keeping its lists of topics up to date: `$ROOT` names the
// top-level topics, separated by ", ", and a parent's query is its sub-topics joined by Or.

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "api/knowledge/knowledge_base.h"
#include "api/search/query_map.h"
#include "collection/gateways/builtin_gateways.h"
#include "collection/gateways/table_calls.h"
#include "collection/handles/session.h"
#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "core/values/operator_names.h"
#include "messages/knowledge_bases.h"
#include "messages/queries.h"
#include "topic/query/parse_tree.h"

namespace zum {
namespace {

constexpr char kRootSeparator[] = ", ";

std::string ParentSeparator(GlobalState* gsv) { return std::string(" ") + TpopToStr(gsv, Operator::kOr) + " "; }

std::string Joined(const std::vector<std::string>& terms, std::string_view separator) {
  std::string text;
  for (const std::string& term : terms) {
    if (!text.empty()) text += separator;
    text += term;
  }
  return text;
}

bool Lists(GlobalState* gsv, const std::vector<std::string>& terms, std::string_view name) {
  return std::any_of(terms.begin(), terms.end(),
                     [&](const std::string& term) { return EqualIgnoringCase(gsv, term, name); });
}

StatusCode Exists(GlobalState* gsv, KBHandle* kb, const char* name, bool* exists) {
  const StatusCode answer = KbTopicExists(gsv, kb, name);
  *exists = answer == kOk;
  return answer == kKbAbsent ? kOk : answer;
}

// The terms of a topic's list; none when the topic or its query is missing.
StatusCode TermsOf(GlobalState* gsv, KBHandle* kb, const char* topic, std::vector<std::string>* terms) {
  terms->clear();
  bool exists = false;
  ZUM_TRY(Exists(gsv, kb, topic, &exists));
  if (!exists) return kOk;
  std::string text;
  const StatusCode read = KbReadField(gsv, kb, topic, kKbExpansionField, &text);
  if (read == kKbAbsent) return kOk;
  ZUM_TRY(read);
  return KbTermList(gsv, text.c_str(), terms);
}

// A knowledge base kept as a text file holds each topic on a line of its own, so a line break in a name or a query, or
// a name that would not be read back as itself, would change other topics; other stores take them as they are.
bool Holds(const KBHandle* kb, std::string_view name, std::string_view query) {
  return !kb->source->text_file || SkbHolds(name, query);
}

StatusCode QueryOf(GlobalState* gsv, const SessionHandle* session, const ZumKBSaveQueryArgs& args, std::string* out) {
  const ZumQueryMapEntry single = {.query = args.query,
                                   .parser = args.parser != nullptr ? args.parser : session->default_parser,
                                   .weight = ZUM_WEIGHT_REQUIRED};
  const ZumQueryMapEntry* const singles[] = {&single};
  ZumQueryMapArgs map = ZUM_RECORD_INIT(ZumQueryMapArgs);
  // Topics are written out through the knowledge bases of the request.
  map.mode = ZUM_QUERY_MAP_EXPAND;
  map.entry_count = args.map != nullptr ? args.map_count : 1;
  map.entries = args.map != nullptr ? args.map : singles;
  map.kb_count = static_cast<std::int16_t>(args.kb_count);
  map.kbs = args.kbs;
  ZUM_TRY(QmapBuild(gsv, session, map, out));
  // A topic is read back as a query, so it may not be longer than one.
  if (out->size() <= kMaxQueryLength) return kOk;
  MSG_report(gsv, MessageLevel::kError, msg::kQueryTooLong, kMaxQueryLength);
  return ZUM_ERROR_TOO_LARGE;
}

StatusCode RemoveFromList(GlobalState* gsv, KBHandle* kb, const char* list, const char* name, bool is_root);

StatusCode DeleteTopic(GlobalState* gsv, KBHandle* kb, const char* name, const char* parent) {
  const std::array keys = {name};
  ZUM_TRY(PtlTableDelete(gsv, kb->source->table, keys));
  const bool is_root = parent == nullptr;
  return RemoveFromList(gsv, kb, is_root ? kKbRootTopic : parent, name, is_root);
}

StatusCode RemoveFromList(GlobalState* gsv, KBHandle* kb, const char* list, const char* name, bool is_root) {
  std::vector<std::string> terms;
  ZUM_TRY(TermsOf(gsv, kb, list, &terms));
  if (!Lists(gsv, terms, name)) return kOk;
  if (terms.size() == 1) return is_root ? kOk : DeleteTopic(gsv, kb, list, nullptr);
  std::erase_if(terms, [&](const std::string& term) { return EqualIgnoringCase(gsv, term, name); });
  const std::string text = Joined(terms, is_root ? kRootSeparator : ParentSeparator(gsv));
  return KbWriteField(gsv, kb, list, kKbExpansionField, text.c_str());
}

}  // namespace

StatusCode KbSaveQuery(GlobalState* gsv, KBHandle* kb, const char* name, const char* parent,
                       const ZumKBSaveQueryArgs& args) {
  if (kb->source->read_only) return ZUM_ERROR_ACCESS_DENIED;
  KbReference split;
  const std::array kbs = {kb};
  ZUM_TRY(KbSplitRef(gsv, kbs, name, kb, &split));
  if (split.foreign) return ZUM_ERROR_BAD_ARGUMENT;
  const std::string topic = split.kb != nullptr ? split.name.value_or(name) : name;

  std::string query;
  ZUM_TRY(QueryOf(gsv, kb->session, args, &query));
  const bool parent_held = parent == nullptr || Holds(kb, parent, "");
  if (!parent_held || !Holds(kb, topic, query)) {
    ReportError(gsv, msg::kKbTopicUnsafe, parent_held ? topic.c_str() : parent);
    return ZUM_ERROR_BAD_ARGUMENT;
  }

  std::vector<std::string> roots;
  ZUM_TRY(TermsOf(gsv, kb, kKbRootTopic, &roots));
  const std::string top = parent != nullptr ? parent : topic;
  const bool listed = Lists(gsv, roots, top);
  bool parent_exists = false;
  if (!listed && parent != nullptr) ZUM_TRY(Exists(gsv, kb, parent, &parent_exists));
  if (parent_exists) {
    ReportError(gsv, msg::kKbParentNotTopLevel, parent);
    return ZUM_ERROR_BAD_ARGUMENT;
  }

  // The topic comes first, so that a list never names a topic that a failure has left out.
  ZUM_TRY(KbWriteField(gsv, kb, topic.c_str(), kKbExpansionField, query.c_str()));
  if (!listed) {
    roots.push_back(top);
    ZUM_TRY(KbWriteField(gsv, kb, kKbRootTopic, kKbExpansionField, Joined(roots, kRootSeparator).c_str()));
  }
  if (parent == nullptr) return kOk;
  std::vector<std::string> children;
  ZUM_TRY(TermsOf(gsv, kb, parent, &children));
  if (Lists(gsv, children, topic)) return kOk;
  children.push_back(topic);
  return KbWriteField(gsv, kb, parent, kKbExpansionField, Joined(children, ParentSeparator(gsv)).c_str());
}

StatusCode KbDelete(GlobalState* gsv, KBHandle* kb, const char* name, const char* parent) {
  if (kb->source->read_only) return ZUM_ERROR_ACCESS_DENIED;
  bool exists = false;
  ZUM_TRY(Exists(gsv, kb, name, &exists));
  if (!exists) {
    ReportError(gsv, msg::kKbTopicMissing, name);
    return ZUM_ERROR_BAD_ARGUMENT;
  }
  return DeleteTopic(gsv, kb, name, parent);
}

}  // namespace zum
