// Room that closed cursors leave for the next ones, so that it is not given back and taken anew for each word that a
// search reads. Memory taken anew is given again by the system page by page as it is first written, which a search
// of many partitions would pay for each list of each partition.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

namespace zum {

/// Keeps emptied growable arrays of at most `kMostBytes` in all, so that what it holds stays bounded however large
/// the lists that it once held. Room of less than `kLeastBytes` is not kept: the C allocator keeps small blocks for
/// reuse itself, and holding them here only scatters its free memory, so that it gives more of it back.
template <typename Room>
class FwKeptRoom {
 public:
  static constexpr std::size_t kLeastBytes = std::size_t{256} << 10;
  static constexpr std::size_t kMostBytes = std::size_t{8} << 20;
  static constexpr std::size_t kMostKept = 8;

  /// The kept room that best fits `count` items, taken out: the least that holds them, else the largest. An empty
  /// array when none is kept.
  Room take(std::size_t count) {
    std::size_t best = count_;
    for (std::size_t index = 0; index < count_; ++index) {
      if (best == count_ || IsBetter(kept_[index].capacity(), kept_[best].capacity(), count)) best = index;
    }
    if (best == count_) return Room();
    Room taken = std::move(kept_[best]);
    bytes_ -= Bytes(taken);
    if (best != --count_) kept_[best] = std::move(kept_[count_]);
    return taken;
  }

  /// Keeps the room of `room`, emptied, if the bound allows; `room` is left empty either way, its room freed if not
  /// kept.
  void give(Room* room) {
    const std::size_t bytes = Bytes(*room);
    if (bytes >= kLeastBytes && count_ < kMostKept && bytes <= kMostBytes - bytes_) {
      room->clear();
      kept_[count_++] = std::move(*room);
      bytes_ += bytes;
    }
    *room = Room();
  }

  std::size_t bytes() const { return bytes_; }

 private:
  static std::size_t Bytes(const Room& room) { return room.capacity() * sizeof(*room.data()); }

  /// Whether room of `room` items serves `count` better than room of `best`.
  static bool IsBetter(std::size_t room, std::size_t best, std::size_t count) {
    const bool fits = room >= count;
    if (fits != (best >= count)) return fits;
    return fits ? room < best : room > best;
  }

  std::array<Room, kMostKept> kept_{};
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace zum
