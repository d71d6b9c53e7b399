#pragma once

#include <cstdint>

namespace zum {

struct CollectionHandle;
struct LngRecord;
struct SearchHandle;
struct TopicState;

/// What each task knows for itself. A new task starts with its parent's values, but for the two statuses.
struct TaskLocals {
  std::int16_t pending_status = 0;         ///< What the messages of the current exported call have earned so far.
  std::uint32_t file_mask = 0;             ///< Permission bits that new files and directories do not get.
  CollectionHandle* collection = nullptr;  ///< The one being worked on.
  SearchHandle* search = nullptr;          ///< The one whose retrieval runs.
  std::int16_t notified_status = 0;        ///< The pending status of which the application was last told.
  const LngRecord* language = nullptr;     ///< Stems in place of the instance's language.
  TopicState* topic_state = nullptr;
  std::uint32_t no_room_failures = 0;  ///< Opens, writes and syncs of files that failed for want of room on their disk.
};

}  // namespace zum
