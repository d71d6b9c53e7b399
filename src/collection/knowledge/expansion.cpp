#include "collection/knowledge/expansion.h"

#include <algorithm>
#include <utility>

#include "collection/handles/session.h"
#include "collection/parsers/parser.h"
#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap.h"
#include "core/strings/strings.h"
#include "topic/model/holders.h"
#include "topic/model/topic_state.h"
#include "topic/query/query.h"
#include "topic/text/topic_text.h"

namespace zum {
namespace {

const char* SkipBlanks(GlobalState* gsv, const char* text) {
  while (*text != '\0' && IsSpace(gsv, *text))
    ++text;
  return text;
}

// The topic whose number follows the mark, in decimal or after "0x" in hexadecimal.
TopicId StoredTopic(std::string_view text) {
  text.remove_prefix(1);
  return static_cast<TopicId>(STR_atoi(text));
}

bool InProgress(GlobalState* gsv, const KbExpansion& expansion, const KbReference& split, const std::string& name) {
  const bool names_kb = split.kb != nullptr || split.foreign;
  return std::any_of(expansion.in_progress.begin(), expansion.in_progress.end(), [&](const auto& open) {
    return EqualIgnoringCase(gsv, open.name, name) && (!names_kb || split.kb == open.origin);
  });
}

// The knowledge base whose topic the reference means: the one that it names, else the current one, else the last of
// the others that has it. Null when none does; a look-up that fails ends the search with its failure.
StatusCode HolderOf(GlobalState* gsv, const KbExpansion& expansion, const KbReference& split, KBHandle* current,
                    const std::string& name, KBHandle** holder) {
  *holder = nullptr;
  const auto take_if_held = [&](KBHandle* kb) {
    const StatusCode exists = KbTopicExists(gsv, kb, name.c_str());
    if (exists == kOk) *holder = kb;
    return exists == kKbAbsent ? kOk : exists;
  };
  if (split.foreign || (split.kb != nullptr && !expansion.knowledge_bases.contains(split.kb))) return kOk;
  if (split.kb != nullptr) return take_if_held(split.kb);
  if (current != nullptr) ZUM_TRY(take_if_held(current));
  const auto kbs = expansion.knowledge_bases.span();
  for (auto kb = kbs.rbegin(); *holder == nullptr && kb != kbs.rend(); ++kb) {
    if (*kb != current) ZUM_TRY(take_if_held(*kb));
  }
  return kOk;
}

}  // namespace

StatusCode KbExpNew(const SessionHandle* session, KbExpansion* out, KbChoice choice) {
  return KbChoose(session, choice, &out->knowledge_bases);
}

void KbExpFree(GlobalState* gsv, KbExpansion* expansion) {
  // What a reference was parsed into lives on as long as the tree that took it in.
  for (const TopicId topic : expansion->held)
    TopRelease(gsv, topic);
  expansion->held.clear();
  expansion->in_progress.clear();
  ObjVectorFree(gsv, &expansion->knowledge_bases);
}

KBHandle* KbExpCurrent(const KbExpansion& expansion) {
  return expansion.in_progress.empty() ? nullptr : expansion.in_progress.back().origin;
}

void KbExpPop(KbExpansion* expansion) {
  if (!expansion->in_progress.empty()) expansion->in_progress.pop_back();
}

StatusCode KbExpLookup(GlobalState* gsv, KbExpansion* expansion, const char* reference,
                       std::optional<std::string>* text, bool parse) {
  text->reset();
  KBHandle* current = KbExpCurrent(*expansion);
  KbReference split;
  ZUM_TRY(KbSplitRef(gsv, expansion->knowledge_bases.span(), reference, current, &split));
  const std::string name = split.name.value_or(reference);

  // A topic that refers to itself, however deep, is left to the set.
  if (InProgress(gsv, *expansion, split, name)) return kOk;
  KBHandle* kb = nullptr;
  ZUM_TRY(HolderOf(gsv, *expansion, split, current, name, &kb));
  if (kb == nullptr) return kKbTopicNotFound;

  std::string found;
  const StatusCode read = KbReadField(gsv, kb, name.c_str(), kKbExpansionField, &found);
  if (read == kKbAbsent) return kKbTopicNotFound;
  ZUM_TRY(read);
  expansion->in_progress.push_back({name, kb});
  if (!parse && found.front() == kKbTopicMark) {
    char* printed = TvalToStr(gsv, StoredTopic(found), kDefaultTopicTextSize, nullptr, true);
    if (printed == nullptr) {
      KbExpPop(expansion);
      return kFailed;
    }
    found = printed;
    HEAP_free_huge(gsv, gsv->root_heap, printed);
  }
  text->emplace(std::move(found));
  return kOk;
}

StatusCode KbExpCallback(GlobalState* gsv, TopicSet* set, const char* name, TopicId* topic) {
  auto* expansion = static_cast<KbExpansion*>(set->reference_context);
  if (expansion == nullptr) return kTopicRefUnknown;
  std::optional<std::string> text;
  const StatusCode found = KbExpLookup(gsv, expansion, name, &text, true);
  if (found < 0) return found;
  if (found != kOk || !text.has_value()) return kTopicRefUnknown;
  const ScopeGuard pop([&] { KbExpPop(expansion); });

  if (text->front() == kKbTopicMark) {
    *topic = StoredTopic(*text);
    // A number that names no open set's topic, as a damaged or forged file may hold, names nothing: the set decides.
    return *topic != kNoTopic && TopHasOpenSet(gsv, *topic) ? kOk : kTopicRefUnknown;
  }
  const QParserHandle* parser = QprsResolve(gsv->root, ZUM_PARSER_SIMPLE);
  TopicId parsed = kNoTopic;
  // The parser has said what is wrong with a stored query; the name is then left to the set.
  if (parser == nullptr || PqParseQuery(gsv, text->c_str(), parser->config, set, nullptr, &parsed) != kOk) {
    return kTopicRefUnknown;
  }
  expansion->held.push_back(parsed);
  *topic = parsed;
  return kOk;
}

bool IsBlankQuery(GlobalState* gsv, const char* text) { return text == nullptr || *SkipBlanks(gsv, text) == '\0'; }

StatusCode QprsParse(const SessionHandle* session, ZumQParser parser, const char* text, TopicId* tree,
                     KbChoice knowledge_bases) {
  GlobalState* gsv = SesGlobalState(session);
  *tree = kNoTopic;
  if (IsBlankQuery(gsv, text)) return kOk;
  TopicSet* set = TopDefaultSet(gsv);
  if (set == nullptr) return kFailed;

  KbExpansion expansion;
  ZUM_TRY(KbExpNew(session, &expansion, knowledge_bases));
  void* outer_context = std::exchange(set->reference_context, &expansion);
  const TopicRefCallback outer_callback = std::exchange(set->reference_callback, KbExpCallback);
  const ScopeGuard restore([&] {
    set->reference_context = outer_context;
    set->reference_callback = outer_callback;
    KbExpFree(gsv, &expansion);
  });

  const QParserHandle* resolved = QprsResolve(session->root, parser);
  if (resolved == nullptr) return kFailed;
  return TopParseQuery(gsv, set, tree, SkipBlanks(gsv, text), nullptr, resolved->config);
}

}  // namespace zum
