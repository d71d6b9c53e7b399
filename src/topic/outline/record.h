#pragma once

// What one record of an outline says.

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/status.h"
#include "core/values/operator.h"
#include "storage/config/schema.h"
#include "topic/model/topic.h"
#include "topic/model/weights.h"

namespace zum {

enum class OutlineKey { kTopic = 1, kMajorStamp, kMinorStamp, kOperatorName, kOption };

CdbSchema OutlineSchema();

struct OutlineRecord {
  /// The text of an option line; null when there is none.
  const char* option(GlobalState* gsv, const char* key) const;

  const CdbEntry* entry = nullptr;
  LinkWeight weight;
  std::string name;
  TopicOp op;  ///< None for a reference.
  std::int32_t argument = 0;
  std::string word;         ///< Of a word operator, or the words of a quoted phrase.
  TopicOp phrase_leaf;      ///< The operator of those words.
  TopicId node = kNoTopic;  ///< Once it has been made.
  std::vector<OutlineRecord> nested;
};

/// Reads the entry, but not those nested in it. A record that is wrong is reported.
[[nodiscard]] StatusCode otlValues(GlobalState* gsv, const CdbEntry& entry, OutlineRecord* record);

enum class OutlineProblem : bool { kWarning, kError };

/// Reports the text of `reason` with the record's line and name. Gives `kFailed` for an error.
StatusCode otlReport(GlobalState* gsv, OutlineProblem kind, const OutlineRecord& record, MessageCode reason);

}  // namespace zum
