// Room that the closed cursors of searches leave for the next ones, so that it is not given back and taken anew for
// each list that a search reads. Memory taken anew is given again by the system page by page as it is first written,
// which a search of many partitions would pay for each list of each partition.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

namespace zum {

/// Keeps emptied growable arrays of at least `kLeastBytes` each and of at most `kMostBytes` in all, so that what it
/// holds stays bounded however large the lists that it once held. Smaller arrays come cheaply from the allocator's own
/// free lists.
template <typename Room>
class FwKeptRoom {
 public:
  static constexpr std::size_t kLeastBytes = std::size_t{64} << 10;
  static constexpr std::size_t kMostBytes = std::size_t{8} << 20;
  static constexpr std::size_t kMostKept = 8;

  /// The least kept room that holds `count` items, taken out; nothing when none does.
  bool take(std::size_t count, Room* out) {
    std::size_t best = count_;
    for (std::size_t index = 0; index < count_; ++index) {
      const std::size_t room = kept_[index].capacity();
      if (room >= count && (best == count_ || room < kept_[best].capacity())) best = index;
    }
    if (best == count_) return false;
    *out = std::move(kept_[best]);
    bytes_ -= Bytes(*out);
    if (best != --count_) kept_[best] = std::move(kept_[count_]);
    kept_[count_] = Room();
    return true;
  }

  /// Keeps the room of `room`, emptied, if the bounds allow; `room` is left empty either way, its room freed if not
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
  std::size_t count() const { return count_; }

 private:
  static std::size_t Bytes(const Room& room) { return room.capacity() * sizeof(*room.data()); }

  std::array<Room, kMostKept> kept_{};
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace zum
