#pragma once

// Reading an outline into a topic set. The format is described in syntax.h.

#include "topic/model/topic_set.h"

namespace zum {

struct OutlineReading {
  /// With `stamps_hold`: the file's stamps are compared with the set's instead of being stored in it.
  bool compare_stamps = false;
  /// Unless null, told whether the file has both stamps and they fit the set. Only then are its nodes' numbers used.
  bool* stamps_hold = nullptr;
  bool progress = false;
};

/// Adds the file's topics to `set` (null for the default set); those of a name that it has already are defined anew.
/// Every wrong record is reported, and the topics made by then stay.
[[nodiscard]] StatusCode OtlParse(GlobalState* gsv, TopicSet* set, const char* path, const OutlineReading& how = {});

}  // namespace zum
