#pragma once

// The topic sets of a knowledge base: a system set, a user set that began as its copy, and an overlay on each. They are
// known to the task's topic state. A path names a knowledge base's directory or a set file; null or empty is none.

#include "topic/model/topic_set.h"
#include "topic/sets/set_files.h"

namespace zum {

/// Opens both sets and their overlays, after rebuilding a user set that the system set has outgrown. Without either
/// path the user overlay lies over an empty set. A failure leaves nothing open.
[[nodiscard]] StatusCode TopOpenSets(GlobalState* gsv, const char* system_path, const char* user_path);

/// Drops the overlays with their changes, closes the sets and empties the topic state.
StatusCode TopCloseSets(GlobalState* gsv);

// The steps of `TopOpenSets`.

/// The answers of `TopOpenFiles` for a user set that it has closed again.
inline constexpr StatusCode kUserSetOfOtherRevision = 1;
inline constexpr StatusCode kUserSetOfOtherSystem = 2;

[[nodiscard]] StatusCode TopOpenFiles(GlobalState* gsv, const char* system_path, const char* user_path);
/// Opens a user set that is not open yet, with `rebuild` after `TopRebuildUser`, and makes the overlays.
[[nodiscard]] StatusCode TopOpenEdit(GlobalState* gsv, bool rebuild);

[[nodiscard]] StatusCode TopOpenSystem(GlobalState* gsv, TopicSet** out, const char* path, TopicSetFlags mode,
                                       bool find);
/// When `mode` asks for the stamps to be checked, a difference gives `msg::kTopicMajorStampDiffers` or
/// `msg::kTopicMinorStampDiffers`; the set is open all the same.
[[nodiscard]] StatusCode TopOpenUser(GlobalState* gsv, TopicSet** out, const char* path, TopicSet* system_set,
                                     TopicSetFlags mode);
/// Replaces the user set, which must be closed, by a copy of the system set with the changes of its outline backup.
/// A failure leaves the old file as it was.
[[nodiscard]] StatusCode TopRebuildUser(GlobalState* gsv, TopicSet* system_set, const char* user_path);

}  // namespace zum
