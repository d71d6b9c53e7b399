#pragma once

#include <cstdint>

#include "core/base/function_ref.h"
#include "storage/channels/container_format.h"

namespace zum {

/// Finds where a member's bytes lie in its container, keeping the header and the index blocks in use pinned.
class MemberMap {
 public:
  /// Bytes that follow each other both in the member and in the container.
  struct Run {
    std::int32_t member_offset = 0;
    std::int32_t container_offset = 0;  ///< 0 for a hole.
    std::int32_t length = 0;

    bool is_hole() const { return container_offset == 0; }
  };
  enum class Holes { kKeep, kFill };

  MemberMap(GlobalState* gsv, ChannelHandle member);

  /// Must succeed before anything else is called.
  [[nodiscard]] StatusCode open();
  /// Releases the blocks, which writes the changed ones of an uncached container.
  [[nodiscard]] StatusCode close();

  ChannelHandle container() const { return container_; }
  ContainerLayout layout() const { return ContainerHeader(header_.data()).layout(); }
  MemberEntry entry() const { return ContainerHeader(header_.data()).entry(index_); }
  /// The entry, for a change.
  MemberEntry changed_entry();

  /// Visits the runs of a range in order, until a visit fails.
  [[nodiscard]] StatusCode for_each_run(std::int32_t offset, std::int32_t length, Holes holes,
                                        FunctionRef<StatusCode(const Run&)> visit);

 private:
  /// A block number in the header or in an index block.
  struct Slot {
    ScopedBlock* block;
    std::uint8_t* bytes;
  };

  // These give a block number, 0 for a hole, or a negative status.
  std::int32_t find_block(std::int32_t member_block, Holes holes);
  std::int32_t follow_index(std::int32_t index_block, int position, ScopedBlock* holder, Holes holes);
  std::int32_t follow(Slot slot, Holes holes);
  std::int32_t allocate_block();

  GlobalState* gsv_;
  ChannelHandle container_;
  int index_;
  ScopedBlock header_;
  ScopedBlock double_index_;
  ScopedBlock single_index_;
};

}  // namespace zum
