// The directory of stored topics that the instance was started with, and that partitions index. While one is bound, it
// is `RootObject::topic_set`.
#pragma once

#include "collection/handles/handle.h"
#include "storage/files/file_system.h"
#include "storage/paths/path_buffer.h"

namespace zum {

struct SessionTopicSet : HandleOf<SessionTopicSet, HandleType::kTopicSet> {
  PathBuffer directory;
  PathBuffer generation;               ///< The file of the system set, or the pattern of its name while there is none.
  FileStamp file_time = kNoFileStamp;  ///< Of the file that is loaded.
};

enum class MissingTopicSet : bool { kDrop, kKeep };

/// Binds and loads the set. With `kDrop`, a directory that is unfit or holds no set is reported and is no failure.
[[nodiscard]] StatusCode TopicSetOpen(RootObject* root, const char* directory, MissingTopicSet if_missing);
/// Drops the binding, if there is one.
void TopicSetClose(RootObject* root);

enum class TopicSetUsers : bool { kLeave, kNotify };

/// Loads the newest generation once the loaded one has been touched. A failure drops the binding. Does nothing when
/// none is bound.
[[nodiscard]] StatusCode TopicSetRefresh(RootObject* root, TopicSetUsers users = TopicSetUsers::kNotify);

}  // namespace zum
