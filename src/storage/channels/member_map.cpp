/*
 * Translates byte ranges of a container member into runs of container bytes, allocating blocks for
 * holes on request. for_each_run asks find_block for one block number at a time and joins
 * neighbours before it calls the visitor. find_block walks from the map words of the entry through
 * up to two levels of index blocks, with follow reading each number. open must come first, since
 * entry() reads the pinned header, and close reports the write errors that the destructors would
 * drop.
 */
#include "storage/channels/member_map.h"

#include <algorithm>

#include "storage/channels/driver.h"
#include "storage/channels/open_file_cache.h"

namespace zum {
namespace {

constexpr int kDirectWords = 15;
constexpr int kDoubleIndexWord = 23;
constexpr int kIndexEntries = kBlockBytes / 2;
// Words 0 to 14 name data blocks, words 15 to 22 name index blocks, and word 23 names an index of
// index blocks.
constexpr int kFirstDoubleIndexed = kDirectWords + (kDoubleIndexWord - kDirectWords) * kIndexEntries;

}  // namespace

MemberMap::MemberMap(GlobalState* gsv, ChannelHandle member)
    : gsv_(gsv),
      container_(ContainerOf(member)),
      index_(MemberIndex(member)),
      header_(gsv, container_),
      double_index_(gsv, container_),
      single_index_(gsv, container_) {}

StatusCode MemberMap::open() {
  ZUM_TRY(PinContainerHeader(gsv_, container_, &header_));
  // The index is compared first, so that entry() is not asked for an entry beyond the header's
  // count.
  if (index_ < ContainerHeader(header_.data()).entry_count() && entry().is_sound()) return kOk;
  return ReportError(gsv_, msg::kContainerUnreadable, QDEV_handle_name(gsv_, container_));
}

StatusCode MemberMap::close() {
  ZUM_TRY(single_index_.release());
  ZUM_TRY(double_index_.release());
  return header_.release();
}

MemberEntry MemberMap::changed_entry() {
  header_.mark_changed();
  return entry();
}

StatusCode MemberMap::for_each_run(std::int32_t offset, std::int32_t length, Holes holes,
                                   FunctionRef<StatusCode(const Run&)> visit) {
  if (length <= 0) return kOk;
  if (entry().is_contiguous()) return visit({offset, entry().offset() + offset, length});

  Run run;
  for (const std::int32_t end = offset + length; offset < end;) {
    const std::int32_t block = find_block(offset / kBlockBytes, holes);
    if (block < 0) return static_cast<StatusCode>(block);
    const std::int32_t within = offset % kBlockBytes;
    const Run piece = {offset, block == 0 ? 0 : block * kBlockBytes + within,
                       std::min(end - offset, kBlockBytes - within)};
    offset += piece.length;

    // Holes join holes, and data joins data only where the container bytes go on without a gap:
    // blocks 7 and 8 make one run, blocks 7 and 9 make two.
    if (run.length > 0 && piece.container_offset == (run.is_hole() ? 0 : run.container_offset + run.length)) {
      run.length += piece.length;
      continue;
    }
    if (run.length > 0) ZUM_TRY(visit(run));
    run = piece;
  }
  return visit(run);
}

std::int32_t MemberMap::find_block(std::int32_t member_block, Holes holes) {
  const auto follow_word = [&](int word) { return follow({&header_, entry().map_word(word)}, holes); };
  if (member_block < kDirectWords) return follow_word(member_block);

  if (member_block < kFirstDoubleIndexed) {
    const int rest = member_block - kDirectWords;
    return follow_index(follow_word(kDirectWords + rest / kIndexEntries), rest % kIndexEntries, &single_index_, holes);
  }
  const int rest = member_block - kFirstDoubleIndexed;
  const std::int32_t index = follow_index(follow_word(kDoubleIndexWord), rest / kIndexEntries, &double_index_, holes);
  return follow_index(index, rest % kIndexEntries, &single_index_, holes);
}

std::int32_t MemberMap::follow_index(std::int32_t index_block, int position, ScopedBlock* holder, Holes holes) {
  // A hole or a failure passes straight through, so find_block can nest these calls without
  // checking between them.
  if (index_block <= 0) return index_block;
  const std::int32_t offset = index_block * kBlockBytes;
  if (!holder->holds(offset) && (offset >= QCT_size(gsv_, container_) || holder->pin(offset) != kOk)) {
    return ReportError(gsv_, msg::kContainerUnreadable, QDEV_handle_name(gsv_, container_));
  }
  return follow({holder, holder->data() + 2 * position}, holes);
}

std::int32_t MemberMap::follow(Slot slot, Holes holes) {
  std::int32_t block = LoadU16(slot.bytes);
  if (block != 0 || holes == Holes::kKeep) return block;
  block = allocate_block();
  // The number is stored only once the container has grown, so a failed allocation leaves the hole
  // as it was.
  if (block > 0) {
    StoreU16(slot.bytes, static_cast<std::uint16_t>(block));
    slot.block->mark_changed();
  }
  return block;
}

std::int32_t MemberMap::allocate_block() {
  const std::int32_t size = QCT_size(gsv_, container_);
  if (size < 0) return size;
  // Block numbers start at 0, so the count of blocks is the next number: a container of 5 blocks
  // gets block 5 and then ends after 6.
  const std::int32_t block = BlocksFor(size);
  if (block + 1 >= kMaxContainerBlocks) {
    return ReportError(gsv_, msg::kContainerTooLarge, QDEV_handle_name(gsv_, container_), kMaxContainerBlocks);
  }
  const std::int32_t end = (block + 1) * kBlockBytes;
  if (QCT_extend(gsv_, container_, end, Extend::kAbsolute | Extend::kLogicalOnly) == end) return block;
  return ReportError(gsv_, msg::kContainerExtendFailed, QDEV_handle_name(gsv_, container_), size);
}

}  // namespace zum
