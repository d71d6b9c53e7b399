/*
 * Turns preferences of a knowledge base into the options of the query parser. One keyword table
 * lists the preferences and another the keys inside the parser's block; tables of member pointers
 * tie those keys to fields of `ParserConfig`. `KPrefParserConfig` starts from the defaults of a
 * style and lets `ReadOptions` lay the block's settings over them, so an operator or switch left
 * out keeps the style's value. `KPrefParserConfigFree` releases the record together with its
 * default field.
 */
#include "topic/query/parser_config.h"

#include <utility>

#include "core/base/global_state.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "core/values/operator_names.h"
#include "messages/queries.h"
#include "storage/options/preferences.h"
#include "storage/startup/library_preferences.h"

namespace zum {
namespace {

enum class Key {
  kLeafOperator = 1,
  kPhraseOperator,
  kCombiner,
  kAutomatch,
  kAutocreate,
  kAutowild,
  kAutohyphen,
  kAutoop,
  kForceCase,
  kForceMany,
  kForceArgument,
  kDefaultField,
};

constexpr CdbKeyword kParserKeys[] = {
    CdbKey("op_defleaf", Key::kLeafOperator, kCdbString), CdbKey("op_defphrs", Key::kPhraseOperator, kCdbString),
    CdbKey("op_defcomb", Key::kCombiner, kCdbString),     CdbKey("automatch", Key::kAutomatch, kCdbBoolean),
    CdbKey("autocreate", Key::kAutocreate, kCdbBoolean),  CdbKey("autowild", Key::kAutowild, kCdbBoolean),
    CdbKey("autohyphen", Key::kAutohyphen, kCdbBoolean),  CdbKey("autoop", Key::kAutoop, kCdbBoolean),
    CdbKey("force_case", Key::kForceCase, kCdbBoolean),   CdbKey("force_many", Key::kForceMany, kCdbBoolean),
    CdbKey("force_oparg", Key::kForceArgument, kCdbInt),  CdbKey("deffield", Key::kDefaultField, kCdbString),
};

// Ties keys to the fields they fill, so that `ReadOptions` needs one loop per type. A further
// operator option takes a row here, a row in `kParserKeys` and a value in `Key`.
constexpr std::pair<Key, TopicOp ParserConfig::*> kOperatorOptions[] = {
    {Key::kLeafOperator, &ParserConfig::op_defleaf},
    {Key::kPhraseOperator, &ParserConfig::op_defphrs},
    {Key::kCombiner, &ParserConfig::op_defcomb},
};

constexpr std::pair<Key, bool ParserConfig::*> kBooleanOptions[] = {
    {Key::kAutomatch, &ParserConfig::automatch},  {Key::kAutocreate, &ParserConfig::autocreate},
    {Key::kAutowild, &ParserConfig::autowild},    {Key::kAutohyphen, &ParserConfig::autohyphen},
    {Key::kAutoop, &ParserConfig::autoop},        {Key::kForceCase, &ParserConfig::force_case},
    {Key::kForceMany, &ParserConfig::force_many},
};

constexpr CdbEnumRow kStyles[] = {{QueryStyle::kSimple, "SIMPLE"}, {QueryStyle::kBplus, "BPLUS"}};

// All tables of preferences share one range of ids, so these begin well above the library's own.
enum class Preference {
  kPartIndex = 100,
  kDisearch,
  kOptimize,
  kSystemTopics,
  kUserTopics,
  kSystemIndex,
  kUserIndex,
  kAlternateIndex,
  kThesaurus,
  kWords,
  kSuggest,
  kChoices,
  kTypo,
  kPartList,
  kUninvert,
  kResultLists,
  kRetrieval,
  kPartSource,
  kBplus,
};

constexpr CdbKeyword kPreferences[] = {
    CdbKey("part_index", Preference::kPartIndex, kCdbFileName),
    CdbKey("_disearch", Preference::kDisearch, kCdbBoolean),
    CdbKey("_optimize", Preference::kOptimize, kCdbInt),
    CdbKey("sys_topics", Preference::kSystemTopics, kCdbFileName),
    CdbKey("usr_topics", Preference::kUserTopics, kCdbFileName),
    CdbKey("_sys_topics_index", Preference::kSystemIndex, kCdbFileName),
    CdbKey("_usr_topics_index", Preference::kUserIndex, kCdbFileName),
    CdbKey("_alt_topics_index", Preference::kAlternateIndex, kCdbFileName),
    CdbKey("thesaurus", Preference::kThesaurus, kCdbString),
    CdbKey("_assist_words", Preference::kWords, kCdbString),
    CdbKey("_assist_suggest", Preference::kSuggest, kCdbString),
    CdbKey("_assist_choices", Preference::kChoices, kCdbFileName),
    CdbKey("_assist_typo", Preference::kTypo, kCdbFileName),
    CdbKey("_part_list", Preference::kPartList, kCdbFileName),
    CdbKey("_uninvert", Preference::kUninvert, kCdbBoolean),
    CdbKey("?\??", Preference::kResultLists, kCdbBoolean),
    CdbKey("_retrieval", Preference::kRetrieval, kCdbInt),
    CdbKey("part_source", Preference::kPartSource, kCdbString),
    CdbKey(kBplusPreference, Preference::kBplus, CdbEnum(kStyles)).at_least(0).holding(kParserKeys),
};

/// Tries every operator before it fails, so that all mistakes are reported at once.
StatusCode ReadOptions(GlobalState* gsv, const CdbEntry& block, ParserConfig* config) {
  bool operators_known = true;
  for (const auto& [key, option] : kOperatorOptions) {
    const char* name = block.text_of(key);
    // An absent key leaves the style's operator in force; only a name that is given but unknown
    // counts as a mistake.
    if (name == nullptr) continue;
    config->*option = KPrefOpName(gsv, name);
    if (config->*option == Operator::kNone) operators_known = false;
  }
  // Waits for the end of the loop: of two bad names both get their report, and the options below
  // are then not read at all.
  if (!operators_known) return kFailed;

  // The present value is handed in as the fallback, so a switch missing from the block stays as
  // the style set it.
  for (const auto& [key, option] : kBooleanOptions)
    config->*option = block.boolean_of(key, config->*option);
  config->force_oparg = block.number_of(Key::kForceArgument);
  if (const char* field = block.text_of(Key::kDefaultField)) {
    // A copy, so that the record does not depend on the block's text. It is made last because
    // `KPrefParserConfig` frees only the record when this function fails: a step that could fail
    // after this one would lose the copy.
    config->deffield = HEAP_strdup(gsv, gsv->root_heap, field);
    if (config->deffield == nullptr) return ReportFailure(gsv, msg::kQueryOutOfMemory);
  }
  return kOk;
}

}  // namespace

// A style sets only what differs from the initializers of `ParserConfig`. `kNone` takes those as
// they are, with every switch off, and `kBplus` leaves the operators of phrases and lists at their
// initial value.
ParserConfig ParserConfigOf(QueryStyle style) {
  ParserConfig config;
  if (style == QueryStyle::kSimple) {
    config.op_defleaf = {Operator::kStem, Modifier::kMany};
    config.op_defphrs = {Operator::kPhrase, Modifier::kMany};
    config.op_defcomb = Operator::kAccrue;
    config.automatch = true;
    config.autowild = true;
  } else if (style == QueryStyle::kBplus) {
    config.op_defleaf = Operator::kTopic;
    config.autoop = true;
  }
  return config;
}

CdbSchema KPrefSchema() { return kPreferences; }

StatusCode KPrefRegister(GlobalState* gsv) {
  if (PREF_register(gsv, KPrefSchema()) != kOk) return kFailed;
  // A positive answer counts as success too, and is not passed on.
  return UTL_apply_prefs(gsv) >= kOk ? kOk : kFailed;
}

TopicOp KPrefOpName(GlobalState* gsv, const char* text) {
  const TopicOp op = TpopFromStr(gsv, text);
  if (op == Operator::kNone) ReportError(gsv, msg::kQueryConfigBadOperator, text);
  return op;
}

// A block decides the style itself; `default_style` counts only without one. For a SIMPLE block
// that turns `autowild` off, the record first gets `autowild` and `automatch` as true, then
// `autowild` becomes false while `automatch` stays. After any failure `*out` is null.
StatusCode KPrefParserConfig(GlobalState* gsv, QueryStyle default_style, const CdbEntry* entry, ConfigEntry kind,
                             ParserConfig** out) {
  *out = nullptr;
  // A null `entry` is taken as no block, even with `kHoldsBlock`, so `CDB_find` is not called on
  // it.
  const CdbEntry* block = entry == nullptr || kind == ConfigEntry::kIsBlock ? entry : CDB_find(gsv, entry, "qparser");
  auto config = MakeHeapPtr<ParserConfig>(gsv, gsv->root_heap);
  if (!config) return ReportFailure(gsv, msg::kQueryOutOfMemory);

  *config = ParserConfigOf(block != nullptr ? block->choice<QueryStyle>() : default_style);
  // `config` still owns the record here, so a failed read frees it.
  if (block != nullptr) ZUM_TRY(ReadOptions(gsv, *block, config.get()));
  *out = config.release();
  // `kStyleDefaults` is positive: callers have to test for failure with `< 0`, not with `!= kOk`.
  return block != nullptr ? kOk : kStyleDefaults;
}

// For records from `KPrefParserConfig` only: a config filled in elsewhere merely borrows its
// `deffield`. The field goes first, since its address is read from the record.
void KPrefParserConfigFree(GlobalState* gsv, const ParserConfig* config) {
  if (config == nullptr) return;
  HEAP_free(gsv, gsv->root_heap, config->deffield);
  HEAP_free(gsv, gsv->root_heap, config);
}

}  // namespace zum
