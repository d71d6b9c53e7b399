#pragma once

// Inside a stored set.
//
// Each attribute is a column, and an id's row is its record. Row 0 heads the lists of free rows: that of the nodes runs
// through FirstParent, that of the links through NextOfChild. The two index columns list rows in the case-blind order
// of their names and texts, and end in entries of -1.

#include <array>
#include <cstdint>

#include "storage/database/types.h"
#include "topic/model/topic_set.h"
#include "topic/model/topic_state.h"

namespace zum {

// The fields that say something of the whole set, in their record 0. Topic indexes repeat the two stamps.
inline constexpr char kSetTypeField[] = "TOPTYPE";
inline constexpr char kMajorStampField[] = "TOPSTAMP_MAJ";
inline constexpr char kMinorStampField[] = "TOPSTAMP_MIN";
inline constexpr char kMaxIidField[] = "MAXIID";

struct StoredSet : TopicSet {
  FieldId column(TopicAttr attribute) const {
    const auto index = static_cast<std::size_t>(attribute);
    return index < columns.size() ? columns[index] : kNoField;
  }

  QdbHandle* table = nullptr;
  std::array<FieldId, kTopicAttrCount> columns{};
  TopicStamps stamps;
  std::uint32_t max_iid = 0;
};

extern const TopicDriver kStoredSetDriver;

}  // namespace zum
