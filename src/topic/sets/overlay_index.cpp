// The name and text indexes of an overlay.
#include "core/base/characters.h"
#include "core/containers/paged_array.h"
#include "topic/sets/overlay_records.h"

namespace zum {
namespace {

// Compares one text with entries of an index, and remembers a failure to read them.
struct KeyComparison {
  // After a failure each comparison gives 0, so the search still ends, but its result means
  // nothing. Callers must check `status` before they use it.
  int operator()(std::int32_t row) {
    const TopicId id = set->topic_base | static_cast<TopicId>(row);
    const char* text = nullptr;
    std::size_t length = 0;
    // Reading through the overlay's driver gives the changed texts as well as those of the base.
    if (status == kOk) status = set->driver.GetData(gsv, set, id, attribute, &text, &length);
    // Nodes without a text are kept out of the index, so an entry that has none means that index
    // and nodes disagree.
    if (status == kOk && text == nullptr) {
      status = MSG_report(gsv, MessageLevel::kFatal, msg::kOverlayTextMissing, TopName(gsv, id, false));
    }
    if (status != kOk) return 0;
    const int order = Stricmp(gsv, key, text);
    set->driver.FreeData(gsv, set, id, attribute, text);
    return order;
  }

  GlobalState* gsv;
  Overlay* set;
  TopicAttr attribute;
  const char* key;
  StatusCode status = kOk;
};

StatusCode CopyFromBase(GlobalState* gsv, TopicSet* base, OverlayIndex* index) {
  std::uint32_t count = 0;
  ZUM_TRY(TopGetInfo(gsv, base, index->count_item, &count));
  ZUM_TRY(MARR_resize(gsv, index->rows, static_cast<std::int32_t>(count)));
  for (std::uint32_t position = 0; position < count; ++position) {
    TopicId id = kNoTopic;
    ZUM_TRY(base->driver.GetInt(gsv, base, position, index->column, &id));
    // Only the bare row is kept. `KeyComparison` adds the overlay's `topic_base` to it, so the
    // base's ids never get into the overlay's index.
    MARR_set_int(index->rows, static_cast<std::int32_t>(position), static_cast<std::int32_t>(TopicRow(id)));
  }
  return kOk;
}

}  // namespace

StatusCode OverlayIndexBuild(GlobalState* gsv, Overlay* set, OverlayIndex* index) {
  if (index->state == IndexState::kUnusable) return ReportError(gsv, msg::kOverlayIndexUnusable);
  if (index->state == IndexState::kBuilt) return kOk;
  // A copy that broke off may lack entries, so the index is given up for good: later builds and
  // lookups report it and do not try again.
  index->state = CopyFromBase(gsv, set->base, index) == kOk ? IndexState::kBuilt : IndexState::kUnusable;
  return index->state == IndexState::kBuilt ? kOk : ReportError(gsv, msg::kOverlayIndexNotBuilt);
}

StatusCode edtIndexUpdate(GlobalState* gsv, Overlay* set, OverlayIndex* index, TopicId id, const char* text) {
  bool was_empty = true;
  ZUM_TRY(TdrvTextIsEmpty(gsv, set, id, index->key, &was_empty));
  // A node without a text has no entry, so there is nothing to move and no need to copy the index.
  if (was_empty && *text == '\0') return kOk;
  ZUM_TRY(OverlayIndexBuild(gsv, set, index));

  // From "" to "Pump" inserts, from "Pump" to "Valve" replaces, and from "Valve" to "" removes.
  const MdxUpdate mode = was_empty ? MdxUpdate::kInsert : *text == '\0' ? MdxUpdate::kRemove : MdxUpdate::kReplace;
  const auto row = static_cast<std::int32_t>(TopicRow(id));
  KeyComparison compare{gsv, set, index->key, text};
  const StatusCode status = MDX_update(gsv, index->rows, mode, compare, row);
  if (status == kOk && compare.status == kOk) return kOk;

  // An entry that went in by a failed comparison comes out again; one that was being moved has lost its place.
  const bool misplaced = status == kOk && mode == MdxUpdate::kInsert;
  if (mode == MdxUpdate::kReplace ||
      (misplaced && MDX_update(gsv, index->rows, MdxUpdate::kRemove, compare, row) != kOk)) {
    index->state = IndexState::kUnusable;
  }
  // A failed read is returned as it is; otherwise the update itself failed and is reported as a
  // lack of memory.
  return compare.status != kOk ? compare.status : TopError(gsv, id, msg::kTopicOutOfMemory, false);
}

StatusCode OverlayIndexLookup(GlobalState* gsv, Overlay* set, const OverlayIndex& index, TopicLookup mode, TopicKey key,
                              std::uint32_t* result) {
  *result = 0;
  if (index.state == IndexState::kUnusable) return ReportError(gsv, msg::kOverlayIndexUnusable);
  if (TdrvLooksUpText(mode) && (key.name == nullptr || *key.name == '\0')) return ReportError(gsv, msg::kTopicKeyEmpty);

  KeyComparison compare{gsv, set, index.key, key.name};
  const auto number = static_cast<std::int32_t>(TopicRow(key.number));
  std::int32_t found = 0;
  // The mode is cast by number, so `TopicLookup` and `MdxLookup` must keep matching values.
  const StatusCode status = MDX_lookup(index.rows, static_cast<MdxLookup>(mode), compare, number, &found);
  // This is checked first because a failed read counts as equal and can look like a match.
  ZUM_TRY(compare.status);
  return status == kOk ? TdrvLookupResult(set, mode, found, result) : status;
}

}  // namespace zum
