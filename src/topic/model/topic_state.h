#pragma once

// What a task knows of its topic sets. Tasks made from it share the record.

#include <array>
#include <cstdint>

#include "core/base/global_state.h"
#include "topic/model/topic.h"

namespace zum {

struct TopicAttrNames;
struct TopicSet;
struct TopTempArray;

inline constexpr int kFirstTopicSlot = 2;
inline constexpr int kTopicSlotCount = 63;

struct TopicSlotEntry {
  TopicSet* set = nullptr;
  int next_free = 0;  ///< While the slot is free.
};

struct TopicStamps {
  friend bool operator==(TopicStamps, TopicStamps) = default;

  std::uint32_t major = 0;
  std::uint32_t minor = 0;
};

struct TopicState {
  TopicAttrNames* attribute_names = nullptr;
  std::array<std::array<char, 32>, 2> name_buffers{};  ///< Used in turn by `TopName`.
  bool fetching_name = false;
  std::uint8_t next_name_buffer = 0;
  std::array<TopicSlotEntry, kTopicSlotCount> slots{};  ///< Entry 1 heads the list of free slots.
  TopTempArray* marks = nullptr;
  std::uint32_t change_counter = 0;
  TopicSet* system_set = nullptr;
  TopicStamps system_stamps;
  TopicSet* user_set = nullptr;
  TopicStamps user_stamps;
  TopicSet* user_overlay = nullptr;
  TopicSet* default_set = nullptr;    ///< The stored set opened last.
  const char* system_path = nullptr;  ///< Null or a block of the root heap, which the state owns.
  const char* user_path = nullptr;    ///< Likewise.
  TopicSet* system_overlay = nullptr;
};

/// Null before `TopStateInit`.
inline TopicState* CurrentTopicState(const GlobalState* gsv) { return gsv->locals->topic_state; }

/// Makes the task's topic state and its mark array where they are absent. For a second state, first set the task's
/// pointer to null.
[[nodiscard]] StatusCode TopStateInit(GlobalState* gsv);

/// Frees what the state owns and empties it. Its sets must have been closed.
void TopStateClear(GlobalState* gsv);

/// `TopStateClear`, and then frees the record itself. No other task may still use it.
void TopStateFree(GlobalState* gsv);

/// `set` unless it is null; else the first that is open of the user overlay, the set opened last, the user set and the
/// system set. Null, after a report, when there is none.
TopicSet* TopDefaultSet(GlobalState* gsv, TopicSet* set = nullptr);

enum class TopicSetRole : std::int16_t { kSystem = 16, kUser = 32, kUserOverlay = 64, kSystemOverlay = 128 };

/// Null when that set is not open, which `report` makes an error for the system overlay.
TopicSet* TopSetOfKind(GlobalState* gsv, TopicSetRole role, bool report = false);

/// Whether the state's change counter differs from the caller's copy, which is brought up to date.
bool TopChangeCounterCheck(const GlobalState* gsv, std::uint32_t* seen);

}  // namespace zum
