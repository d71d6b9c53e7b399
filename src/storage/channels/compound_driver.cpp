// The compound driver serves no handle of its own. It builds the operations that a driver lacks out of that driver's
// direct transfers and its size.

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "storage/channels/channel_state.h"
#include "storage/channels/driver.h"
#include "storage/channels/open_file_cache.h"
#include "storage/channels/scoped_block.h"

namespace zum {

// One block held in memory for as long as somebody has it pinned. Pages form a single list at
// `gsv->channels->pages`, across all handles, and `handle` with `offset` identifies a page, so
// there is at most one for each block.
struct CompoundPage {
  CompoundPage* next = nullptr;
  ChannelHandle handle = kNoChannel;
  std::int32_t offset = 0;
  std::array<std::uint8_t, kBlockBytes> data{};
  int pins = 0;
  bool changed = false;
};

namespace {

constexpr std::int32_t kStagingBytes = 65536;

/// How much of a range lies before the first block boundary.
std::int32_t HeadLength(std::int32_t offset, std::int32_t length) {
  // The outer remainder turns a full block into 0 for an offset already on a boundary. At
  // `kBlockBytes + 100` the head is `kBlockBytes - 100` bytes, or the whole range if that is
  // shorter. A negative offset has no head and goes to the direct transfer as it is.
  return offset < 0 ? 0 : std::min(length, (kBlockBytes - offset % kBlockBytes) % kBlockBytes);
}

// Reads the part before the first block boundary through a pinned block and the rest with the
// driver's `read_direct`, which thus starts on a boundary for any offset that is not negative.
std::int32_t Read(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length, void* buffer) {
  const std::int32_t head = HeadLength(offset, length);
  if (head > 0) {
    ScopedBlock block(gsv, handle);
    if (block.pin(offset - offset % kBlockBytes) != kOk) return kFailed;
    std::memcpy(buffer, block.data() + offset % kBlockBytes, head);
    if (block.release() != kOk) return kFailed;
  }
  if (head == length) return length;
  const std::int32_t count =
      DriverOf(handle).read_direct(gsv, handle, offset + head, length - head, static_cast<char*>(buffer) + head);
  // An error in the direct part replaces the count, even though the head has already been copied
  // to the buffer. A short direct read still counts the head.
  return count < 0 ? count : head + count;
}

std::int32_t Write(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length,
                   const void* buffer) {
  const std::int32_t head = HeadLength(offset, length);
  if (head > 0) {
    ScopedBlock block(gsv, handle);
    if (block.pin(offset - offset % kBlockBytes) != kOk) return kFailed;
    // Pinning has loaded the whole block first, so the bytes around the head keep their values
    // when the block is written back.
    std::memcpy(block.data() + offset % kBlockBytes, buffer, head);
    block.mark_changed(offset % kBlockBytes + head);
    // The release can be what writes the block, so its status has to be checked before the head
    // counts as written.
    if (block.release() != kOk) return kFailed;
  }
  if (head == length) return length;
  const std::int32_t count =
      DriverOf(handle).write_direct(gsv, handle, offset + head, length - head, static_cast<const char*>(buffer) + head);
  return count < 0 ? count : head + count;
}

StatusCode ReadPage(GlobalState* gsv, CompoundPage* page) {
  const ChannelDriver& driver = DriverOf(page->handle);
  const std::int32_t count = driver.read_direct(gsv, page->handle, page->offset, kBlockBytes, page->data.data());
  if (count == kBlockBytes) return kOk;
  const std::int32_t size = driver.size(gsv, page->handle);
  if (size < 0) return kFailed;
  // A short read is fine only where the file ends. If the file ends 100 bytes into this page, 100
  // bytes are enough and 60 are an error; for a page past the end, 0 are enough but a negative
  // count still fails. What the read leaves untouched stays zero from the page's initializer.
  const std::int32_t expected = std::clamp(size - page->offset, 0, kBlockBytes);
  if (count >= expected) return kOk;
  return ReportError(gsv, msg::kPageReadShort, QDEV_handle_name(gsv, page->handle), page->offset, std::max(count, 0),
                     expected);
}

StatusCode WritePage(GlobalState* gsv, const CompoundPage* page) {
  // Asks for the whole block even when the file ends inside it, so writing back the last page can
  // lengthen the file to a block boundary.
  const std::int32_t count =
      DriverOf(page->handle).write_direct(gsv, page->handle, page->offset, kBlockBytes, page->data.data());
  if (count == kBlockBytes) return kOk;
  return ReportError(gsv, msg::kPageWriteShort, QDEV_handle_name(gsv, page->handle), page->offset, std::max(count, 0),
                     kBlockBytes);
}

StatusCode GetBlock(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, PinnedBlock* out) {
  CompoundPage* page = gsv->channels->pages;
  // A block that is already pinned is shared: a second caller gets the same bytes and sees changes
  // that are not yet in the file.
  while (page != nullptr && (page->handle != handle || page->offset != offset))
    page = page->next;
  if (page == nullptr) {
    page = HeapNew<CompoundPage>(gsv, gsv->root_heap);
    if (page == nullptr) return ReportError(gsv, msg::kChannelOutOfMemory);
    page->handle = handle;
    page->offset = offset;
    // The page joins the list only after it has been read, so a failure here just frees it and no
    // other caller can find a half-filled page.
    if (const StatusCode status = ReadPage(gsv, page); status != kOk) {
      HeapDelete(gsv, gsv->root_heap, page);
      return status;
    }
    page->next = std::exchange(gsv->channels->pages, page);
  }
  ++page->pins;
  *out = {.data = page->data.data(), .token = page};
  return kOk;
}

StatusCode ReleaseBlock(GlobalState* gsv, ChannelHandle handle, std::int32_t /*end*/, BlockFlags flags,
                        PinnedBlock block) {
  CompoundPage** link = &gsv->channels->pages;
  // The token is only compared with pages in the list and not followed, so one that is no longer
  // there, or that belongs to another handle, ends in the internal error below. Keeping the link
  // rather than the page lets the page be taken out without a second search.
  while (*link != nullptr && (*link != block.token || (*link)->handle != handle))
    link = &(*link)->next;
  CompoundPage* page = *link;
  if (page == nullptr) return MSG_internal_code(gsv, msg::kPageWriteShort);

  const bool discard = flags.has(BlockFlag::kDiscard);
  // The flag stays set until the last release. With two pins, a first release with `kChanged`
  // writes nothing, and the second one writes the page even if it comes without the flag.
  page->changed = page->changed || flags.has(BlockFlag::kChanged);
  // A page can be discarded only by its last holder. The pin is given up in either case, also when
  // the internal error is returned.
  if (--page->pins > 0) return discard ? MSG_internal_code(gsv, msg::kPageWriteShort) : kOk;

  *link = page->next;
  // The page is already out of the list and is freed whether or not the write succeeds. After a
  // failed write the changes are gone, and the returned status is the only sign of it.
  const StatusCode status = page->changed && !discard ? WritePage(gsv, page) : kOk;
  HeapDelete(gsv, gsv->root_heap, page);
  return status;
}

/// Borrows the staging buffer. A transfer that starts inside another one, as a write-back can, gets a second buffer.
class StagingBuffer {
 public:
  explicit StagingBuffer(GlobalState* gsv) : gsv_(gsv) {}
  ~StagingBuffer() {
    if (bytes_ == nullptr) return;
    // Leaves one buffer in the shared slot. If an outer transfer holds A and an inner one
    // allocated B, the inner one puts B there; later the outer one puts A there and frees B.
    const std::uint8_t* spare = std::exchange(gsv_->channels->vector_buffer, bytes_);
    if (spare != nullptr) HEAP_free_huge(gsv_, gsv_->root_heap, spare);
  }
  StagingBuffer(const StagingBuffer&) = delete;
  StagingBuffer& operator=(const StagingBuffer&) = delete;

  /// Null when memory has run out.
  std::uint8_t* get() {
    // Taking the buffer empties the slot, so a nested transfer finds null and allocates its own
    // instead of overwriting bytes in use.
    if (bytes_ == nullptr) bytes_ = std::exchange(gsv_->channels->vector_buffer, nullptr);
    if (bytes_ == nullptr) bytes_ = HeapNewArray<std::uint8_t>(gsv_, gsv_->root_heap, kStagingBytes);
    return bytes_;
  }

 private:
  GlobalState* gsv_;
  std::uint8_t* bytes_ = nullptr;
};

void* BufferOf(const IoVector& element) { return element.buffer != nullptr ? element.buffer : element.alternate; }

/// The leading elements that follow each other in the file and fit the staging buffer together; at least one.
std::span<const IoVector> LeadingGroup(std::span<const IoVector> vector, std::int32_t* total) {
  // Held in 64 bits so that `start + *total` cannot overflow near the top of the 32-bit range.
  const std::int64_t start = vector.front().offset;
  std::size_t count = 1;
  *total = vector.front().length;
  for (; start >= 0 && *total > 0 && count < vector.size(); ++count) {
    const IoVector& next = vector[count];
    // Elements of 4096 bytes at 0, 4096 and 12288 give a first group of two with a total of 8192,
    // because the third leaves a gap. Subtracting from `kStagingBytes` avoids an overflowing sum;
    // a first element larger than the buffer makes the difference negative, so it stays alone and
    // uses its own memory.
    if (next.offset != start + *total || next.length <= 0 || next.length > kStagingBytes - *total) break;
    *total += next.length;
  }
  return vector.first(count);
}

/// Calls `transfer(group, total, bytes)` for each group. `bytes` is a lone element's own buffer, else the staging one.
template <typename Transfer>
StatusCode ForEachGroup(GlobalState* gsv, std::span<const IoVector> vector, Transfer transfer) {
  StagingBuffer staging(gsv);
  while (!vector.empty()) {
    std::int32_t total = 0;
    const auto group = LeadingGroup(vector, &total);
    vector = vector.subspan(group.size());
    // The buffer is fetched only when a group has several elements, and then serves all later
    // groups. Groups run in order and the first failure ends the loop, so earlier groups stay
    // transferred.
    if (group.size() > 1 && staging.get() == nullptr) return ReportError(gsv, msg::kChannelOutOfMemory);
    ZUM_TRY(transfer(group, total, group.size() > 1 ? staging.get() : static_cast<std::uint8_t*>(BufferOf(group[0]))));
  }
  return kOk;
}

StatusCode ReadVector(GlobalState* gsv, ChannelHandle handle, std::span<const IoVector> vector) {
  return ForEachGroup(gsv, vector, [&](std::span<const IoVector> group, std::int32_t total, std::uint8_t* bytes) {
    const std::int32_t start = group.front().offset;
    const std::int32_t count = QCT_read(gsv, handle, start, total, bytes);
    // Checked before anything is handed out, so after a short read the elements of a larger group
    // keep their old contents. A lone element was read straight into its own buffer and may be
    // partly filled.
    if (count != total) {
      return ReportError(gsv, msg::kVectorReadShort, QDEV_handle_name(gsv, handle), start, std::max(count, 0), total);
    }
    if (group.size() > 1) {
      for (const IoVector& element : group)
        std::memcpy(BufferOf(element), bytes + (element.offset - start), element.length);
    }
    return kOk;
  });
}

StatusCode WriteVector(GlobalState* gsv, ChannelHandle handle, std::span<const IoVector> vector) {
  return ForEachGroup(gsv, vector, [&](std::span<const IoVector> group, std::int32_t total, std::uint8_t* bytes) {
    const std::int32_t start = group.front().offset;
    if (group.size() > 1) {
      for (const IoVector& element : group)
        std::memcpy(bytes + (element.offset - start), BufferOf(element), element.length);
    }
    const std::int32_t count = QCT_write(gsv, handle, start, total, bytes);
    if (count == total) return kOk;
    return ReportError(gsv, msg::kVectorWriteShort, QDEV_handle_name(gsv, handle), start, std::max(count, 0), total);
  });
}

std::int32_t ExtendFile(GlobalState* gsv, ChannelHandle handle, std::int32_t size, ExtendFlags flags) {
  const std::int32_t current = QCT_size(gsv, handle);
  if (current < 0) return current;
  const std::int32_t target = ExtendTarget(current, size, flags);
  // A negative target for a positive size is taken as a size beyond the limit. It must be told
  // apart here, or the next test would return the current size as if there were nothing to do.
  const bool too_large = target < 0 && size > 0;
  if (target <= current && !too_large) return current;

  // Without `kZeroFill` only the last byte is written. Growing from 1000 to 5000 writes one byte
  // at 4999; with the flag it writes 4000 bytes from 1000 on.
  const std::int32_t start = flags.has(Extend::kZeroFill) ? current : target - 1;
  if (!too_large && WriteZeros(gsv, handle, start, target - start) == kOk) return target;
  ReportError(gsv, msg::kChannelExtendFailed, QDEV_handle_name(gsv, handle), too_large ? size : target);
  // Part of the zeros may have been written, so the size is asked for again. The caller learns of
  // the failure from a result smaller than it wanted, not from a negative one.
  return QCT_size(gsv, handle);
}

StatusCode ReadForRequest(GlobalState* gsv, ReadRequest* request, ChannelHandle handle, std::int32_t offset,
                          std::int32_t length, void* buffer) {
  // The read is finished before this returns. A short read is still `kOk`, so the caller has to
  // look at `byte_count`, which grows with each call.
  const std::int32_t count = QCT_read(gsv, handle, offset, length, buffer);
  if (count < 0) return static_cast<StatusCode>(count);
  request->byte_count += count;
  return kOk;
}

}  // namespace

// The slots with `QCT_not_supported` are those for which nothing is built here. `Read`, `Write`
// and the page functions call the direct transfers and `size` of the handle's own driver, so these
// cannot be built on top of them.
constinit const ChannelDriver kCompoundDriver = {
    .name = "Compound",
    .open = QCT_not_supported,
    .close = QCT_not_supported,
    .read = Read,
    .write = Write,
    .read_direct = QCT_not_supported,
    .write_direct = QCT_not_supported,
    .get_block = GetBlock,
    .release_block = ReleaseBlock,
    .readv = ReadVector,
    .writev = WriteVector,
    .size = QCT_not_supported,
    .extend = ExtendFile,
    .seek = QCT_not_supported,
    .set_mode = QCT_not_supported,
    .control = QCT_not_supported,
    .use_count = QCT_not_supported,
    .read_request = ReadForRequest,
};

}  // namespace zum
