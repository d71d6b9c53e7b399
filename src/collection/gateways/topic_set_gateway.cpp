// The gateway of a knowledge base that is a directory of stored topics: each named topic is a topic of the knowledge
// base, whose query is the topic printed as text. It cannot be changed through the gateway.
//
// Topics are read in the topic state of the running task, so the gateway keeps a state of its own for the directory and
// makes it current for the length of each method. A directory that is the instance's own set shares that set instead,
// and hands out its topics by number, so that a query uses the very topic.

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "collection/gateways/builtin_gateways.h"
#include "collection/gateways/kb_tables.h"
#include "collection/gateways/methods.h"
#include "collection/handles/knowledge_base_handle.h"
#include "collection/handles/root.h"
#include "collection/topic_set/session_topic_set.h"
#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/dates/clock.h"
#include "core/runtime/format.h"
#include "core/runtime/heap.h"
#include "core/runtime/heap_ptr.h"
#include "storage/files/file_system.h"
#include "topic/model/attributes.h"
#include "topic/model/topic_set.h"
#include "topic/model/topic_state.h"
#include "topic/model/tree.h"
#include "topic/sets/knowledge_base.h"
#include "topic/sets/set_files.h"
#include "topic/text/topic_text.h"
#include "zum/knowledge.h"

namespace zum {
namespace {

constexpr DATE kRefreshInterval = 30;
constexpr std::uint16_t kExpansionWidth = 2048;
constexpr std::size_t kMaxPrint = 16384;
constexpr std::size_t kMaxBrowseCount = 256;

struct TopicDirectory {
  RootObject* root = nullptr;
  PathBuffer directory;
  PathBuffer generation;  ///< The file of the system set that is loaded.
  FileStamp file_time = kNoFileStamp;
  TopicState* state = nullptr;  ///< Null while the instance's own set is shared.
  DATE last_refresh = 0;
  bool shared() const { return state == nullptr; }
};

TopicDirectory* DirectoryOf(void* word) { return static_cast<TopicDirectory*>(word); }

// The caller's topic state is kept in `caller` while the directory's is the task's; a shared one is the task's already.
void PtlStdSwapIn(GlobalState* gsv, const TopicDirectory& directory, TopicState** caller) {
  *caller = gsv->locals->topic_state;
  if (!directory.shared()) gsv->locals->topic_state = directory.state;
}

void PtlStdSwapOut(GlobalState* gsv, TopicState* caller) { gsv->locals->topic_state = caller; }

// Swaps the directory's topic state in for the scope.
class PtlStdSwap {
 public:
  PtlStdSwap(GlobalState* gsv, const TopicDirectory& directory) : gsv_(gsv) { PtlStdSwapIn(gsv, directory, &caller_); }
  ~PtlStdSwap() { PtlStdSwapOut(gsv_, caller_); }
  PtlStdSwap(const PtlStdSwap&) = delete;
  PtlStdSwap& operator=(const PtlStdSwap&) = delete;

 private:
  GlobalState* gsv_;
  TopicState* caller_ = nullptr;
};

// With the directory's state current.
StatusCode LoadSets(GlobalState* gsv, TopicDirectory* directory) {
  TopCloseSets(gsv);
  ZUM_TRY(TopicSetRead(gsv, directory->directory.c_str(), &directory->generation));
  ZUM_TRY(TopOpenSets(gsv, directory->directory.c_str(), nullptr));
  directory->file_time = StampOfFile(directory->generation.c_str());
  return kOk;
}

// Loads the set again when its file has changed, but looks at most every `kRefreshInterval` seconds.
StatusCode PtlStdRefresh(GlobalState* gsv, TopicDirectory* directory) {
  const DATE now = DT_now(gsv);
  if (directory->last_refresh != 0 && now - directory->last_refresh < kRefreshInterval) return kOk;
  directory->last_refresh = now;
  // The instance reloads its own set between calls; a reload here could pull the set away from a parse under way.
  if (directory->shared()) return kOk;
  PathBuffer newest;
  if (TopicSetRead(gsv, directory->directory.c_str(), &newest) == kOk &&
      newest.view() == directory->generation.view() && StampOfFile(newest.c_str()) == directory->file_time) {
    return kOk;
  }
  return LoadSets(gsv, directory);
}

void FreeDirectory(GlobalState* gsv, TopicDirectory* directory) {
  if (!directory->shared()) {
    TopicState* caller = std::exchange(gsv->locals->topic_state, directory->state);
    TopCloseSets(gsv);
    TopStateFree(gsv);
    gsv->locals->topic_state = caller;
  }
  HeapDelete(gsv, gsv->root_heap, directory);
}

std::int16_t PtlStdSessionNew(void* app_data, void** session, const PtlSessionNewArgs* args) {
  GlobalState* gsv = StateOfGateway(app_data);
  *session = nullptr;
  const KbSource* source = KbSourceOfOwner(args->owner);
  if (source == nullptr) return kFailed;
  auto* directory = HeapNew<TopicDirectory>(gsv, gsv->root_heap);
  if (directory == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  directory->root = gsv->root;
  static_cast<void>(directory->directory.assign(source->path.view()));

  const SessionTopicSet* own = gsv->root->topic_set;
  if (own != nullptr && own->directory.view() == source->path.view()) {
    *session = directory;
    return ZUM_OPENED_READ_ONLY;
  }
  TopicState* caller = std::exchange(gsv->locals->topic_state, nullptr);
  StatusCode status = TopStateInit(gsv);
  directory->state = gsv->locals->topic_state;
  if (status == kOk) status = LoadSets(gsv, directory);
  gsv->locals->topic_state = caller;
  if (directory->state == nullptr || status != kOk) {
    FreeDirectory(gsv, directory);
    return kFailed;
  }
  directory->last_refresh = DT_now(gsv);
  *session = directory;
  return ZUM_OPENED_READ_ONLY;
}

std::int16_t PtlStdSessionFree(void* app_data, void* session) {
  FreeDirectory(StateOfGateway(app_data), DirectoryOf(session));
  return kOk;
}

std::int16_t PtlStdTableNew(void* app_data, void* session, void** table, const PtlTableNewArgs* args) {
  *table = session;
  return KbTableNameFits(StateOfGateway(app_data), args->name, KbTableName::kRequired) ? kOk : kFailed;
}

std::int16_t PtlStdTableGetInfo(void* app_data, void* /*table*/, const PtlTableInfoArgs* args, PtlTableInfo** out) {
  return KbTableInfoNew(StateOfGateway(app_data), kExpansionWidth, *args, out);
}

std::int16_t PtlStdTableGetInfoFree(void* app_data, void* /*table*/, PtlTableInfo* info) {
  return KbTableInfoFree(StateOfGateway(app_data), info);
}

// `kNoTopic` when the set has no topic of that name.
TopicId TopicNamed(GlobalState* gsv, const char* name) {
  std::uint32_t id = kNoTopic;
  return TopLookup(gsv, nullptr, TopicLookup::kIdOfName, name, &id) == kOk ? id : kNoTopic;
}

// What a topic stands for: a reference by number to a shared set's topic, else its text.
StatusCode ExpansionOf(GlobalState* gsv, const TopicDirectory& directory, const char* key,
                       std::optional<std::string>* out) {
  out->reset();
  const TopicId topic = TopicNamed(gsv, key);
  if (topic == kNoTopic) return kOk;
  if (directory.shared()) {
    std::array<char, 16> number{};
    STR_snprintf(gsv, number.data(), number.size(), "%c0x%lX", kKbTopicMark, topic);
    out->emplace(number.data());
    return kOk;
  }
  char* printed = TvalToStr(gsv, topic, kMaxPrint, nullptr, true);
  if (printed == nullptr) return kFailed;
  const ScopeGuard free_print([&] { HEAP_free_huge(gsv, gsv->root_heap, printed); });
  out->emplace(*printed != '\0' ? std::string(printed) : "\"" + std::string(key) + "\"");
  return kOk;
}

std::int16_t PtlStdTableRead(void* app_data, void* table, const PtlTableReadArgs* args, PtlTableReadResult** out) {
  GlobalState* gsv = StateOfGateway(app_data);
  TopicDirectory* directory = DirectoryOf(table);
  if (args->key_count == 0) return kFailed;
  const PtlStdSwap swap(gsv, *directory);
  ZUM_TRY(PtlStdRefresh(gsv, directory));
  if (TopDefaultSet(gsv) == nullptr) return kFailed;
  KbTableValues values(gsv, *args);
  for (std::uint32_t row = 0; row < args->key_count; ++row) {
    for (std::uint16_t column = 0; column < args->field_count; ++column) {
      std::optional<std::string> value;
      switch (KbFieldOf(gsv, args->fields[column])) {
        case KbField::kName:
          value.emplace(args->keys[row]);
          break;
        case KbField::kExpansion:
          ZUM_TRY(ExpansionOf(gsv, *directory, args->keys[row], &value));
          break;
        case KbField::kOther:
          return kFailed;
      }
      ZUM_TRY(values.add(value));
    }
  }
  return values.give(out);
}

std::int16_t PtlStdTableReadFree(void* app_data, void* /*table*/, PtlTableReadResult* result) {
  return KbTableValuesFree(StateOfGateway(app_data), result);
}

std::int16_t PtlStdTableExist(void* app_data, void* table, const PtlTableExistArgs* args) {
  GlobalState* gsv = StateOfGateway(app_data);
  TopicDirectory* directory = DirectoryOf(table);
  const PtlStdSwap swap(gsv, *directory);
  ZUM_TRY(PtlStdRefresh(gsv, directory));
  for (std::uint32_t i = 0; i < args->key_count; ++i) {
    const TopicId topic = TopicNamed(gsv, args->keys[i]);
    args->exists[i] = topic != kNoTopic && !TopIsEmptyOp(gsv, topic) ? 1 : 0;
  }
  return kOk;
}

// The named topics above `topic`; an unnamed one stands for those above it.
StatusCode PtlStdParents(GlobalState* gsv, TopicId topic, std::uint16_t maximum, KbFoundNames* found, int depth = 0) {
  if (depth > kMaxTopicDepth) return kOk;
  std::vector<TopicId> parents;
  ZUM_TRY(TopNeighbours(gsv, topic, Chain::kParents, &parents));
  for (const TopicId parent : parents) {
    const char* name = TopAttrStr(gsv, parent, TopicAttr::kName);
    if (name != nullptr && *name != '\0') {
      found->add(name, maximum);
    } else {
      ZUM_TRY(PtlStdParents(gsv, parent, maximum, found, depth + 1));
    }
  }
  return kOk;
}

std::int16_t PtlStdTableFind(void* app_data, void* table, const PtlTableFindArgs* args, PtlTableFindResult** out) {
  GlobalState* gsv = StateOfGateway(app_data);
  TopicDirectory* directory = DirectoryOf(table);
  if (args->pattern == nullptr || (args->mode != ZUM_FIND_CONTAINING && args->mode != ZUM_FIND_PARENTS)) {
    return kFailed;
  }
  const PtlStdSwap swap(gsv, *directory);
  ZUM_TRY(PtlStdRefresh(gsv, directory));
  KbFoundNames found(gsv);
  if (args->mode == ZUM_FIND_PARENTS) {
    if (const TopicId topic = TopicNamed(gsv, args->pattern); topic != kNoTopic) {
      ZUM_TRY(PtlStdParents(gsv, topic, args->max_names, &found));
    }
  }
  return found.give(out);
}

std::int16_t PtlStdTableFindFree(void* app_data, void* /*table*/, PtlTableFindResult* result) {
  return KbFoundNamesFree(StateOfGateway(app_data), result);
}

// The names of the set in the order of its name index; with `top_level` only of the topics without a parent.
StatusCode NamesInOrder(GlobalState* gsv, bool top_level, std::vector<std::string>* names) {
  return TopForEach(gsv, nullptr, TopicSetInfo::kNameCount, [&](TopicId topic) {
    const char* name = TopAttrStr(gsv, topic, TopicAttr::kName);
    if (name != nullptr && *name != '\0' && (!top_level || TopParentCount(gsv, topic) == 0)) names->emplace_back(name);
    return kOk;
  });
}

std::int16_t PtlStdTableBrowse(void* app_data, void* table, const PtlTableBrowseArgs* args,
                               PtlTableBrowseResult** out) {
  GlobalState* gsv = StateOfGateway(app_data);
  TopicDirectory* directory = DirectoryOf(table);
  *out = nullptr;
  const PtlStdSwap swap(gsv, *directory);
  ZUM_TRY(PtlStdRefresh(gsv, directory));
  if (TopDefaultSet(gsv) == nullptr) return kFailed;
  const bool top_level = args->top_level != 0;
  std::vector<std::string> names;
  ZUM_TRY(NamesInOrder(gsv, top_level, &names));
  if (names.empty()) return kKbNothingToShow;

  std::optional<std::size_t> anchor;
  std::size_t position = KbPerMillePosition(*args, names.size());
  if (args->anchor != nullptr) {
    const auto before = [gsv](const std::string& name, const char* key) { return Stricmp(gsv, name.c_str(), key) < 0; };
    const auto found = std::lower_bound(names.begin(), names.end(), args->anchor, before);
    position = static_cast<std::size_t>(found - names.begin());
    if (found != names.end() && Stricmp(gsv, found->c_str(), args->anchor) == 0) {
      anchor = position;
    } else if (top_level) {
      position = 0;
    }
  }
  PtlTableBrowseArgs limited = *args;
  limited.wanted = static_cast<std::uint16_t>(std::min<std::size_t>(args->wanted, kMaxBrowseCount));
  const std::size_t all = std::min(names.size(), kMaxBrowseCount);
  const std::optional<KbWindow> window = KbWindowOf(limited, names.size(), anchor, position, all);
  if (!window.has_value()) return kKbNothingToShow;
  std::span<const std::string> shown(names.data() + window->first, window->count);
  shown = shown.first(PtlBrowseFill(shown));
  return KbBrowseResultNew(gsv, *args, names.size(), *window, shown, top_level ? ZUM_DEFAULT : ZUM_NO, out);
}

std::int16_t PtlStdTableBrowseFree(void* app_data, void* /*table*/, PtlTableBrowseResult* result) {
  return KbBrowseResultFree(StateOfGateway(app_data), result);
}

}  // namespace

DriverTable TopicSetGateway() {
  static const DriverEntry kEntries[] = {
      method::kSessionNew.is(PtlStdSessionNew),
      method::kSessionFree.is(PtlStdSessionFree),
      method::kTableNew.is(PtlStdTableNew),
      method::kTableGetInfo.is(PtlStdTableGetInfo),
      method::kTableGetInfoFree.is(PtlStdTableGetInfoFree),
      method::kTableRead.is(PtlStdTableRead),
      method::kTableReadFree.is(PtlStdTableReadFree),
      method::kTableExist.is(PtlStdTableExist),
      method::kTableFind.is(PtlStdTableFind),
      method::kTableFindFree.is(PtlStdTableFindFree),
      method::kTableBrowse.is(PtlStdTableBrowse),
      method::kTableBrowseFree.is(PtlStdTableBrowseFree),
  };
  return {ZUM_KB_TOPIC_SET_GATEWAY, kGatewayKind, kEntries};
}

}  // namespace zum
