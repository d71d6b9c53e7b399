/*
 * Keeps a number for each node in a sparse array whose index is the row of the id. The `TopTemp`
 * routines work on an array that the caller owns and must free, and the `TopMark` routines pass
 * the array of the topic state to them. Values travel through a buffer of four bytes, whatever the
 * size of a cell.
 */
#include "topic/model/node_values.h"

#include <array>
#include <utility>

#include "core/base/bytes.h"
#include "core/containers/sparse_array.h"
#include "core/runtime/heap_ptr.h"
#include "topic/model/attributes.h"
#include "topic/model/errors.h"
#include "topic/model/topic_state.h"
#include "topic/model/tree.h"

namespace zum {

// The cell size is kept so that `TopTempReset` can make a new array of the same shape.
struct TopTempArray {
  std::size_t cell_size = 0;
  SparseArray* cells = nullptr;
};

namespace {

using Cell = std::array<std::uint8_t, sizeof(std::uint32_t)>;

StatusCode CheckRow(GlobalState* gsv, TopicId id) {
  return TopicRow(id) < kMaxNodeRows ? kOk : TopError(gsv, id, msg::kTopicRowTooHigh, false);
}

// Decides only about the nodes below. `kEverywhere` reaches the last line, which stops just at
// nodes that have text.
bool GoesBelow(TopicOp op, Descend mode) {
  if (mode == Descend::kCombining) return TpopIsCombining(op);
  if (mode == Descend::kCombiningAllAndAny) {
    return TpopIsCombining(op) || op.code == Operator::kAll || op.code == Operator::kAny;
  }
  return !TpopHasText(op);
}

/// Null after a failure. The marks are made anew once the state has been cleared.
TopTempArray* Marks(GlobalState* gsv) { return TopStateInit(gsv) == kOk ? CurrentTopicState(gsv)->marks : nullptr; }

}  // namespace

StatusCode TopTempNew(GlobalState* gsv, TopTempArray** out, const TopicSet* set, std::size_t cell_size) {
  *out = nullptr;
  if (cell_size != 1 && cell_size != 2 && cell_size != 4) {
    return MSG_internal(gsv, kInternalError, "a node's value cannot have %d bytes", cell_size);
  }
  HeapPtr<TopTempArray> array = MakeHeapPtr<TopTempArray>(gsv, gsv->root_heap);
  // The heap pointer still owns the structure here, so it is released if its cells cannot be made.
  if (!array || ARRSP_new(gsv, kMaxNodeRows, cell_size, &array->cells) != kOk) {
    return TopError(gsv, set != nullptr ? set->topic_base : kNoTopic, msg::kTopicOutOfMemory, false);
  }
  array->cell_size = cell_size;
  *out = array.release();
  return kOk;
}

void TopTempFree(GlobalState* gsv, TopTempArray* array) {
  if (array == nullptr) return;
  ARRSP_free(gsv, array->cells);
  HeapDelete(gsv, gsv->root_heap, array);
}

StatusCode TopTempReset(GlobalState* gsv, TopTempArray* array) {
  SparseArray* fresh = nullptr;
  if (ARRSP_new(gsv, kMaxNodeRows, array->cell_size, &fresh) != kOk) {
    return TopError(gsv, kNoTopic, msg::kTopicOutOfMemory, false);
  }
  // The old cells are freed only once the new ones exist and have taken their place.
  ARRSP_free(gsv, std::exchange(array->cells, fresh));
  return kOk;
}

StatusCode TopTempSet(GlobalState* gsv, TopTempArray* array, TopicId id, std::uint32_t value) {
  ZUM_TRY(CheckRow(gsv, id));
  Cell cell{};
  // All four bytes are filled, but the array takes only as many as a cell has. With cells of 2
  // bytes, 70000 is kept as 70000 - 65536 = 4464.
  StoreU32(cell.data(), value);
  if (ARRSP_set(gsv, array->cells, TopicRow(id), cell.data()) == kOk) return kOk;
  return TopError(gsv, id, msg::kTopicOutOfMemory, false);
}

std::uint32_t TopTempGet(GlobalState* gsv, const TopTempArray* array, TopicId id) {
  // The buffer starts at zero so that the bytes a narrow cell does not fill read as 0. A row that
  // is too high is reported and also gives 0.
  Cell cell{};
  if (CheckRow(gsv, id) == kOk) ARRSP_get(array->cells, TopicRow(id), cell.data());
  return LoadU32(cell.data());
}

StatusCode TopTempSetTree(GlobalState* gsv, TopTempArray* array, TopicId id, std::uint32_t value, Descend mode) {
  const auto visit = [&](TopicId node) -> StatusCode {
    TopicOp op;
    // The value is set before the operator is looked at, so a node where the descent stops has it
    // too.
    ZUM_TRY(TopTempSet(gsv, array, node, value));
    ZUM_TRY(TopGetOp(gsv, node, &op));
    return GoesBelow(op, mode) ? kOk : kSkipNeighbours;
  };
  return TopWalk(gsv, id, Chain::kChildren, visit) == kOk ? kOk : kFailed;
}

StatusCode TopMarksNew(GlobalState* gsv) {
  // The topic state must exist already, since its pointer is used at once.
  return TopTempNew(gsv, &CurrentTopicState(gsv)->marks, nullptr, sizeof(std::uint16_t));
}

std::uint32_t TopMarkGet(GlobalState* gsv, TopicId id) {
  const TopTempArray* marks = Marks(gsv);
  // A result of 0 can mean a node that was never marked or marks that could not be made.
  return marks != nullptr ? TopTempGet(gsv, marks, id) : 0;
}

StatusCode TopMarkSet(GlobalState* gsv, TopicId id, std::uint32_t value) {
  TopTempArray* marks = Marks(gsv);
  return marks != nullptr ? TopTempSet(gsv, marks, id, value) : kFailed;
}

StatusCode TopMarkSetTree(GlobalState* gsv, TopicId id, std::uint32_t value, Descend mode) {
  TopTempArray* marks = Marks(gsv);
  return marks != nullptr ? TopTempSetTree(gsv, marks, id, value, mode) : kFailed;
}

}  // namespace zum
