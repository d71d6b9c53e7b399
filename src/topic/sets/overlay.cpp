#include "topic/sets/overlay.h"

#include <cstring>

#include "core/base/scope_guard.h"
#include "core/containers/paged_array.h"
#include "core/runtime/heap.h"
#include "topic/model/change_tracking.h"
#include "topic/model/topic_state.h"
#include "topic/sets/overlay_records.h"
#include "topic/sets/stored_set.h"

namespace zum {
namespace {

using enum TopicAttr;

template <typename Record>
StatusCode OpenRows(GlobalState* gsv, TopicSet* base, TopicSetInfo item, std::uint32_t limit,
                    OverlayRows<Record>* rows) {
  ZUM_TRY(TopGetInfo(gsv, base, item, &rows->base_count));
  if (rows->base_count > limit) return kFailed;
  ZUM_TRY(ARRSP_new(gsv, limit, sizeof(Record), &rows->records));
  rows->count = std::max(rows->base_count, 1U);
  return rows->base_count == 0 ? OverlayStore(gsv, *rows, 0, Record::blank()) : kOk;
}

StatusCode Prepare(GlobalState* gsv, Overlay* set) {
  ZUM_TRY(TopSlotAdd(gsv, set));
  set->heap = HEAP_create(gsv, 0, 0, "Topic overlay");
  if (set->heap == nullptr) return kFailed;
  ZUM_TRY(TopGetInfo(gsv, set->base, TopicSetInfo::kMaxIid, &set->max_iid));
  ZUM_TRY(MARR_new(gsv, 0, sizeof(std::int32_t), &set->names.rows));
  ZUM_TRY(MARR_new(gsv, 0, sizeof(std::int32_t), &set->texts.rows));
  ZUM_TRY(OpenRows(gsv, set->base, TopicSetInfo::kNodeRows, kMaxNodeRows, &set->nodes));
  return OpenRows(gsv, set->base, TopicSetInfo::kLinkRows, kMaxLinkRows, &set->links);
}

template <typename Record>
StatusCode CommitNumbers(GlobalState* gsv, TopicSet* base, TopicId id, const Record& record) {
  for (std::size_t index = 0; index < record.numbers.size(); ++index) {
    ZUM_TRY(base->driver.SetInt(gsv, base, id, Record::attribute_at(index), record.numbers[index]));
  }
  return kOk;
}

StatusCode CommitNode(GlobalState* gsv, Overlay* set, TopicId id) {
  NodeRecord record = OverlayPeek(set->nodes, id);
  if (record.state == RecordState::kInBase) return kOk;

  const auto flags = NodeFlags::from_bits(static_cast<std::uint16_t>(record[kFlags]));
  const bool is_node = TopicRow(id) != 0 && !flags.has(NodeFlag::kFree);
  record[kFlags] = flags.without(NodeFlag::kChanged).bits();
  if (is_node && record[kIid] == 0 && TopNeedsIid(TopicOp::from_bits(record[kOp]), flags)) {
    if (set->max_iid + 1 >= kUnnumberedIid) return TopError(gsv, id, msg::kTopicIidsUsedUp, true);
    record[kIid] = ++set->max_iid;
  }

  ZUM_TRY(CommitNumbers(gsv, set->base, id, record));
  for (std::size_t index = 0; index < record.strings.size(); ++index) {
    const char* text = record.strings[index];
    if (text == nullptr) continue;
    const std::size_t length = *text != '\0' ? std::strlen(text) + 1 : 0;
    ZUM_TRY(set->base->driver.SetData(gsv, set->base, id, kTopicStringAttrs[index], text, length));
  }
  return OverlayStore(gsv, set->nodes, id, record);
}

StatusCode CommitLink(GlobalState* gsv, Overlay* set, TopicId link) {
  const LinkRecord record = OverlayPeek(set->links, link);
  if (record.state == RecordState::kInBase) return kOk;
  ZUM_TRY(CommitNumbers(gsv, set->base, link, record));
  // An overlay keeps no second weight, and a link must not inherit that of an earlier one in its row.
  return record.state == RecordState::kMade ? set->base->driver.SetInt(gsv, set->base, link, kWeight2, 0) : kOk;
}

StatusCode CommitIndex(GlobalState* gsv, TopicSet* base, const OverlayIndex& index) {
  if (index.state != IndexState::kBuilt) return kOk;
  const auto count = static_cast<std::uint32_t>(MARR_count(index.rows));
  for (std::uint32_t position = 0; position < count; ++position) {
    const auto row = static_cast<std::uint32_t>(MARR_get_int(index.rows, static_cast<std::int32_t>(position)));
    ZUM_TRY(base->driver.SetInt(gsv, base, position, index.column, row));
  }
  return TopSetInfo(gsv, base, index.count_item, count);
}

StatusCode CommitAll(GlobalState* gsv, Overlay* set) {
  TopicSet* base = set->base;
  const bool index_mode = std::exchange(base->index_mode, true);
  const ScopeGuard restore([&] { base->index_mode = index_mode; });

  for (std::uint32_t row = 0; row < set->nodes.count; ++row) {
    ZUM_TRY(CommitNode(gsv, set, set->topic_base | row));
  }
  ZUM_TRY(TopSetInfo(gsv, base, TopicSetInfo::kMaxIid, set->max_iid));
  for (std::uint32_t row = 0; row < set->links.count; ++row) {
    ZUM_TRY(CommitLink(gsv, set, set->link_base | row));
  }
  ZUM_TRY(CommitIndex(gsv, base, set->names));
  return CommitIndex(gsv, base, set->texts);
}

}  // namespace

StatusCode EdtOpen(GlobalState* gsv, TopicSet** out, TopicSet* base, TopicSetFlags flags) {
  *out = nullptr;
  auto* set = HeapNew<Overlay>(gsv, gsv->root_heap);
  if (set != nullptr) {
    set->kind = TopicSetKind::kOverlay;
    set->driver = kOverlayDriver;
    set->flags = flags;
    set->base = base;
  }
  if (set == nullptr || Prepare(gsv, set) != kOk) {
    EdtClose(gsv, set);
    return ReportError(gsv, msg::kOverlayNotMade, base->slot);
  }
  *out = set;
  return kOk;
}

void EdtClose(GlobalState* gsv, TopicSet* set) {
  if (set == nullptr) return;
  auto* overlay = static_cast<Overlay*>(set);
  if (set->slot != 0) TopSlotRemove(gsv, set);
  ARRSP_free(gsv, overlay->nodes.records);
  ARRSP_free(gsv, overlay->links.records);
  MARR_free(gsv, overlay->names.rows);
  MARR_free(gsv, overlay->texts.rows);
  if (overlay->heap != nullptr) HEAP_destroy(gsv, overlay->heap);
  HeapDelete(gsv, gsv->root_heap, overlay);
}

StatusCode EdtCommit(GlobalState* gsv, TopicSet* set) {
  auto* overlay = static_cast<Overlay*>(set);
  if (TdbTable(gsv, overlay->base) == nullptr || !overlay->base->writable()) {
    return ReportError(gsv, msg::kOverlayBaseNotWritable);
  }
  if (overlay->names.state == IndexState::kUnusable || overlay->texts.state == IndexState::kUnusable) {
    return ReportError(gsv, msg::kOverlayIndexUnusable);
  }
  if (CommitAll(gsv, overlay) != kOk) return kFailed;
  return TdbSave(gsv, overlay->base, true);
}

bool EdtIsChanged(GlobalState* gsv, TopicId id) {
  const TopicSet* set = TopSetOf(gsv, id);
  if (set == nullptr || set->kind != TopicSetKind::kOverlay || IsTopicLink(id)) return false;
  return (OverlayPeek(static_cast<const Overlay*>(set)->nodes, id)[kFlags] & ToNumber(NodeFlag::kChanged)) != 0;
}

}  // namespace zum
