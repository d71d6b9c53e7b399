/*
 * Runs a query text through the parser and the builder and hands back a topic with a hold on it.
 * `TopParseBplus` supplies a cached configuration to `TopParseQuery`, which calls `PqParseQuery`
 * to parse, build, hold and limit to zones, in that order. `Wrap` puts a parent above the finished
 * topic, first an In for zones and later an And for a weight, so a query with both ends as And
 * over In over the query.
 */
#include "topic/query/query.h"

#include <new>

#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "messages/queries.h"
#include "storage/options/preferences.h"
#include "topic/model/editing.h"
#include "topic/model/field_nodes.h"
#include "topic/model/holders.h"
#include "topic/model/topic_state.h"
#include "topic/model/weights.h"
#include "topic/query/builder.h"
#include "topic/query/grammar.h"
#include "topic/query/nodes.h"

namespace zum {
namespace {

/// Moves the hold on `*topic` to a new parent, which `make_parent` creates. A failure frees the query.
StatusCode Wrap(GlobalState* gsv, TopicId* topic, LinkWeight weight, FunctionRef<StatusCode(TopicId*)> make_parent) {
  const TopicId inner = std::exchange(*topic, kNoTopic);
  // Drops the old hold on every way out. After success the link from the parent keeps `inner`
  // alive; after a failure it goes, unless something else uses it.
  const ScopeGuard release([&] { TopFreeQuery(gsv, inner); });
  TopicId parent = kNoTopic;
  ZUM_TRY(make_parent(&parent));
  // Runs before `release`, and on success as well, where the hold taken below keeps the parent
  // from being deleted.
  const ScopeGuard delete_unless_held([&] { TopDeleteUnused(gsv, parent); });
  ZUM_TRY(TopLinkChecked(gsv, nullptr, parent, inner, kLastPosition, &weight, false));
  ZUM_TRY(TopHold(gsv, parent));
  *topic = parent;
  return kOk;
}

StatusCode HoldInZones(GlobalState* gsv, TopicSet* set, const char* zone_list, TopicId built, TopicId* topic) {
  // The hold comes before the wrapping, since `Wrap` moves an existing hold to the parent. If it
  // fails, nobody owns the new topic yet, so it is deleted here.
  if (TopHold(gsv, built) != kOk) {
    TopDeleteUnused(gsv, built);
    return kFailed;
  }
  *topic = built;
  if (zone_list == nullptr) return kOk;
  return Wrap(gsv, topic, {}, [&](TopicId* in) {
    return TopInNew(gsv, set, in, nullptr, Operator::kIn, TopZoneListParse(gsv, zone_list));
  });
}

}  // namespace

StatusCode PqParseQuery(GlobalState* gsv, const char* text, const ParserConfig& config, TopicSet* set,
                        const char* prefix, TopicId* topic, LinkWeight* root_weight) {
  *topic = kNoTopic;
  if (text == nullptr || *text == '\0') return ReportError(gsv, msg::kQueryEmpty);
  ScopedParser parser(gsv);
  if (parser.create() != kOk) return ReportError(gsv, msg::kQueryNoParser, text);
  if (PqParseRun(gsv, parser.get(), &config, text) != kOk) return ReportError(gsv, msg::kQueryNotParsed, text);
  // Read now, because the tree dies with `parser` on return. It is therefore set even when a later
  // step fails.
  if (root_weight != nullptr) *root_weight = {.negate = parser->result->negate, .weight = parser->result->weight};

  // Running out of memory has been reported by then, and a failed zone list by what failed: neither adds a message.
  try {
    set = TopDefaultSet(gsv, set);
    TopicId built = kNoTopic;
    if (set == nullptr || PqBuild(gsv, parser.get(), set, prefix, &built) != kOk) {
      return ReportError(gsv, msg::kQueryNotBuilt, text);
    }
    // A build can succeed without yielding a topic; the caller gets an error for that too.
    if (built == kNoTopic) return ReportError(gsv, msg::kQueryNothingBuilt, text);
    return HoldInZones(gsv, set, config.zone_list, built, topic);
  } catch (const PqUnwind&) {
    return kFailed;
  } catch (const std::bad_alloc&) {
    return ReportFailure(gsv, msg::kQueryOutOfMemory);
  }
}

StatusCode TopParseQuery(GlobalState* gsv, TopicSet* set, TopicId* topic, const char* text, const char* prefix,
                         const ParserConfig& config) {
  LinkWeight weight;
  if (PqParseQuery(gsv, text, config, set, prefix, topic, &weight) != kOk) return kFailed;
  // A weight belongs to the link from a parent, which a root lacks. A weighted or negated query
  // therefore gets an And above it, and a plain one is returned without the extra node.
  if (weight == LinkWeight()) return kOk;
  const auto make_and = [&](TopicId* node) { return TopNew(gsv, set, node, nullptr, Operator::kAnd); };
  return Wrap(gsv, topic, weight, make_and) == kOk ? kOk : ReportFailure(gsv, msg::kQueryWeightNotApplied, text);
}

StatusCode TopParseBplus(GlobalState* gsv, TopicSet* set, TopicId* topic, const char* text, const char* prefix) {
  *topic = kNoTopic;
  if (gsv->parser_config == nullptr) {
    ParserConfig* config = nullptr;
    const CdbEntry* block = PREF_find(gsv, kBplusPreference);
    // An absent preference gives `kStyleDefaults`, which is positive and passes. After a failure
    // the cache stays null, so the next call reads the preference again.
    if (KPrefParserConfig(gsv, QueryStyle::kBplus, block, ConfigEntry::kIsBlock, &config) < 0) return kFailed;
    gsv->parser_config = config;
  }
  return TopParseQuery(gsv, set, topic, text, prefix, *gsv->parser_config);
}

StatusCode TopFreeQuery(GlobalState* gsv, TopicId topic) { return TopRelease(gsv, topic); }

}  // namespace zum
