/*
 * Starts and ends the state behind all channels, and keeps one direct file open between a test for
 * existence and the open that follows. A start first ends a running layer, and a start that fails
 * halfway is undone by `QCT_term`.
 */
#include "storage/channels/channel_layer.h"

#include <utility>

#include "core/base/global_state.h"
#include "core/containers/item_pool.h"
#include "core/runtime/heap.h"
#include "storage/channels/block_cache.h"
#include "storage/channels/channel.h"
#include "storage/channels/channel_state.h"
#include "storage/channels/direct_driver.h"
#include "storage/channels/open_file_cache.h"

namespace zum {
namespace {

void ClosePendingHandle(GlobalState* gsv) {
  const ChannelHandle pending = std::exchange(gsv->channels->pending, kNoChannel);
  if (pending != kNoChannel) QCT_close(gsv, pending);
}

}  // namespace

StatusCode QCT_init(GlobalState* gsv, std::int32_t max_open_files, std::int32_t block_count) {
  QCT_term(gsv);
  gsv->channels = HeapNew<ChannelState>(gsv, gsv->root_heap);
  if (gsv->channels != nullptr &&
      MPOOL_new(gsv, sizeof(CacheFile), kDefaultItemsPerBlock, &gsv->channels->member_files) == kOk &&
      DirectFilesInit(gsv) == kOk && BCACHE_init(gsv, block_count) == kOk && QDEV_init(gsv, max_open_files) == kOk) {
    return kOk;
  }
  QCT_term(gsv);
  return kFailed;
}

StatusCode QCT_term(GlobalState* gsv) {
  ChannelState* state = gsv->channels;
  if (state == nullptr) return kOk;

  IO_keep_open(gsv, false);
  // The changed blocks are written while the files beneath them are still open. A failure here
  // does not stop the rest of the shutdown; it only shows in the result.
  const StatusCode written = BCACHE_term(gsv);
  const StatusCode closed = QDEV_term(gsv);
  DirectFilesTerm(gsv);
  MPOOL_free(gsv, state->member_files);
  if (state->vector_buffer != nullptr) HEAP_free_huge(gsv, gsv->root_heap, state->vector_buffer);
  HeapDelete(gsv, gsv->root_heap, std::exchange(gsv->channels, nullptr));
  return written == kOk && closed == kOk ? kOk : kFailed;
}

bool IO_file_exists(GlobalState* gsv, const char* path) {
  ChannelHandle handle = kNoChannel;
  if (QCT_open(gsv, ChannelClass::kDirect, path, OpenMode::kRead | OpenMode::kQuiet, {}, {}, &handle) != kOk) {
    return false;
  }
  // When the same path is tested twice, the open above has already taken the pending handle over,
  // so nothing is left to close.
  ClosePendingHandle(gsv);
  ChannelState* state = gsv->channels;
  // If the name cannot be stored, a later open could not match it, so the file is closed at once.
  if (state->keep_open && state->pending_name.assign(path)) {
    state->pending = handle;
  } else {
    QCT_close(gsv, handle);
  }
  return true;
}

bool IO_keep_open(GlobalState* gsv, bool on) {
  if (!on) ClosePendingHandle(gsv);
  return std::exchange(gsv->channels->keep_open, on);
}

}  // namespace zum
