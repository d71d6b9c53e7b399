#pragma once

// Inside an overlay. A record is copied from the base when it is first changed; until then reads go to the base.

#include <array>
#include <cstdint>

#include "core/containers/sparse_array.h"
#include "topic/model/errors.h"
#include "topic/model/topic_set.h"
#include "topic/sets/common_driver.h"

namespace zum {

struct Heap;
struct PagedArray;

enum class RecordState : std::uint8_t {
  kInBase = 0,
  kLoaded = 1,
  kProtected = 2,  ///< Loaded from a protected base.
  kMade = 3,       ///< Made or freed here: nothing of the base's row counts any more.
};

/// Stands for a string that the overlay holds as empty.
inline constexpr char kHeldEmpty[] = "";

/// The integer attributes `First` to `Last` of one row.
template <TopicAttr First, TopicAttr Last>
struct OverlayRecord {
  static constexpr bool keeps(TopicAttr attribute) { return attribute >= First && attribute <= Last; }
  static constexpr TopicAttr attribute_at(std::size_t index) {
    return static_cast<TopicAttr>(static_cast<std::size_t>(First) + index);
  }
  std::uint32_t& operator[](TopicAttr attribute) {
    return numbers[static_cast<std::size_t>(ToNumber(attribute) - ToNumber(First))];
  }
  std::uint32_t operator[](TopicAttr attribute) const {
    return numbers[static_cast<std::size_t>(ToNumber(attribute) - ToNumber(First))];
  }

  RecordState state = RecordState::kInBase;
  std::array<std::uint32_t, ToNumber(Last) - ToNumber(First) + 1> numbers{};
};

struct NodeRecord : OverlayRecord<TopicAttr::kOp, TopicAttr::kFirstParent> {
  /// Chains the free rows, and may change even in a protected record.
  static constexpr TopicAttr kOpenAttribute = TopicAttr::kFirstParent;

  static NodeRecord blank() {
    NodeRecord record;
    record.state = RecordState::kMade;
    record.strings.fill(kHeldEmpty);
    return record;
  }

  /// In the order of `kTopicStringAttrs`: null while the base's value counts, `kHeldEmpty`, or a block of the heap.
  std::array<const char*, kTopicStringAttrs.size()> strings{};
};

struct LinkRecord : OverlayRecord<TopicAttr::kParent, TopicAttr::kWeight> {
  static constexpr TopicAttr kOpenAttribute = TopicAttr::kNextOfChild;

  static LinkRecord blank() { return {{.state = RecordState::kMade}}; }
};

template <typename Record>
struct OverlayRows {
  SparseArray* records = nullptr;
  std::uint32_t base_count = 0;
  std::uint32_t count = 0;  ///< Also the next new row.
};

enum class IndexState : std::int8_t { kUnusable = -1, kInBase = 0, kBuilt = 1 };

/// Rows in the case-blind order of one string attribute. Copied from the base when it first changes.
struct OverlayIndex {
  TopicAttr key;
  TopicAttr column;
  TopicSetInfo count_item;
  IndexState state = IndexState::kInBase;
  PagedArray* rows = nullptr;
};

struct Overlay : TopicSet {
  TopicSet* base = nullptr;
  Heap* heap = nullptr;  ///< Of the held strings.
  OverlayRows<NodeRecord> nodes;
  OverlayRows<LinkRecord> links;
  std::uint32_t max_iid = 0;
  OverlayIndex names = {TopicAttr::kName, TopicAttr::kNameIndex, TopicSetInfo::kNameCount};
  OverlayIndex texts = {TopicAttr::kText, TopicAttr::kTextIndex, TopicSetInfo::kTextCount};
};

extern const TopicDriver kOverlayDriver;

/// The record where the overlay keeps it, without loading it: null where no page holds the row, and one still in the
/// base, all zeros, where the overlay has not loaded it. A record stays where it is until the overlay is freed.
template <typename Record>
Record* OverlayFind(const OverlayRows<Record>& rows, TopicId id) {
  return TopicRow(id) < rows.count ? static_cast<Record*>(ARRSP_find(rows.records, TopicRow(id))) : nullptr;
}

/// A copy of the record as the overlay has it, without loading it.
template <typename Record>
Record OverlayPeek(const OverlayRows<Record>& rows, TopicId id) {
  const Record* found = OverlayFind(rows, id);
  return found != nullptr ? *found : Record{};
}

template <typename Record>
[[nodiscard]] StatusCode OverlayStore(GlobalState* gsv, const OverlayRows<Record>& rows, TopicId id,
                                      const Record& record) {
  if (ARRSP_set(gsv, rows.records, TopicRow(id), &record) == kOk) return kOk;
  return TopError(gsv, id, msg::kTopicOutOfMemory, false);
}

/// Copies the index from the base unless that has been done.
[[nodiscard]] StatusCode OverlayIndexBuild(GlobalState* gsv, Overlay* set, OverlayIndex* index);

/// Moves the node to where it belongs once its key is `text`. Called before the key changes.
[[nodiscard]] StatusCode edtIndexUpdate(GlobalState* gsv, Overlay* set, OverlayIndex* index, TopicId id,
                                        const char* text);

/// A driver's `Lookup` in an index that is not the base's.
[[nodiscard]] StatusCode OverlayIndexLookup(GlobalState* gsv, Overlay* set, const OverlayIndex& index, TopicLookup mode,
                                            TopicKey key, std::uint32_t* result);

}  // namespace zum
