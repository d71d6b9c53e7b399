// A container holds several small files, its members, in one file. `QCT_open` opens a member and makes a container of
// an empty file; the routines here work on a container as a whole.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/base/status.h"
#include "storage/channels/channel_types.h"

namespace zum {

struct GlobalState;

enum class ContainerLayout : std::int32_t {
  kNone = 0,        ///< Not a container.
  kBlockMaps = 1,   ///< Up to 16 members, which can grow.
  kContiguous = 2,  ///< The same, but some members may lie in one piece and cannot grow.
  kExtents = 3,     ///< Packed: up to 49 members of fixed size.
};

inline constexpr int kMaxContainerMembers = 49;
inline constexpr int kMaxMemberName = 3;

/// The answer of `QDIR_add` when the name is taken.
inline constexpr StatusCode kMemberExists = 1;

struct QdirList {
  ContainerLayout layout = ContainerLayout::kNone;
  int count = 0;
  std::array<std::array<char, kMaxMemberName + 1>, kMaxContainerMembers> names{};
  std::array<std::int32_t, kMaxContainerMembers> sizes{};
  std::array<std::int32_t, kMaxContainerMembers> offsets{};  ///< Of each member's first byte in the container.
};

/// The layout that a file's first four bytes announce.
ContainerLayout QDIR_kind(std::span<const std::uint8_t> header);
bool QDIR_is_container(GlobalState* gsv, ChannelHandle handle);

/// Writes a packed container into `target`, with the members of `source`, or with none when that is `kNoChannel`.
[[nodiscard]] StatusCode QDIR_pack(GlobalState* gsv, ChannelHandle target, ChannelHandle source);
/// Appends the file `source` to a packed container. Gives `msg::kContainerHasNoFreeEntry` when there is no room.
[[nodiscard]] StatusCode QDIR_add(GlobalState* gsv, ChannelHandle container, ChannelHandle source, const char* name);

/// Lists the members. A file that is no container gives an empty list of layout `kNone`.
[[nodiscard]] StatusCode QDIR_list(GlobalState* gsv, ChannelHandle container, QdirList** out);
void QDIR_list_free(GlobalState* gsv, QdirList* list);

/// The member in which a database names its descriptor, and how many of its bytes count.
inline constexpr char kMarkerMember[] = "$$$";
inline constexpr std::int32_t kMarkerMemberBytes = 256;

/// Empties a shared container of layout `kBlockMaps`, keeping the members' names and the marker member's bytes.
[[nodiscard]] StatusCode QDIR_reset(GlobalState* gsv, ChannelHandle container);

}  // namespace zum
