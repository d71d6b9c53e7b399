#include "storage/channels/direct_driver.h"

#include <algorithm>
#include <utility>

#include "core/base/global_state.h"
#include "core/containers/item_pool.h"
#include "core/runtime/yield.h"
#include "platform/file.h"
#include "storage/channels/channel_state.h"
#include "storage/channels/driver.h"
#include "storage/channels/handle_bits.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

constexpr const char* kName = "UIO";

/// A file that will be synced has its writes sent to the disk while more are made, so that the sync waits for little
/// more than the last of them. Smaller files are left to the sync alone.
constexpr std::int64_t kWritebackStep = std::int64_t{1} << 20;

bool IsStopped(GlobalState* gsv) { return UTL_yield(gsv, YieldPoint::kFileOperation) != 0; }

/// Counts the failure that the system has just answered when it was for want of room, which the work that met it may
/// wait out. Whether the operation succeeded.
bool Succeeded(GlobalState* gsv, bool succeeded) {
  if (!succeeded && platform::LackedRoom()) ++gsv->locals->no_room_failures;
  return succeeded;
}

/// Null, after a report, when the handle is not open.
DirectFile* FindFile(GlobalState* gsv, ChannelHandle handle) {
  ChannelState* state = gsv->channels;
  if (handle == kStandardInputChannel) return &state->standard_input;
  const ChannelClass channel_class = HandleClass(handle);
  if ((channel_class != ChannelClass::kDirect && channel_class != ChannelClass::kDirectAlternate) ||
      !MPOOL_in_use(state->direct_files, HandleNumber(handle))) {
    ReportBadHandle(gsv, handle);
    return nullptr;
  }
  return static_cast<DirectFile*>(MPOOL_item(state->direct_files, HandleNumber(handle)));
}

/// Null as well when the application wants the work to stop.
DirectFile* BeginOperation(GlobalState* gsv, ChannelHandle handle) {
  return IsStopped(gsv) ? nullptr : FindFile(gsv, handle);
}

platform::FileAccess AccessFor(OpenMode mode) {
  if (AccessOf(mode) == OpenMode::kRead) return platform::FileAccess::kRead;
  if (AccessOf(mode) != OpenMode::kCreate) return platform::FileAccess::kUpdate;
  return ModeHas(mode, OpenMode::kExclusive) ? platform::FileAccess::kCreateNew : platform::FileAccess::kCreate;
}

StatusCode OpenInto(GlobalState* gsv, const OpenRequest& request, DirectFile* file) {
  file->position = static_cast<std::int32_t>(request.option(ChannelOptionKey::kInitialOffset, 0));
  if (file->position < 0) return kFailed;
  file->temporary = request.flags.has(ChannelFlag::kTemporary);
  file->unsent_bytes = 0;
  platform::OpenedFile opened;
  file->descriptor =
      platform::OpenFile(IO_native_path(request.name), AccessFor(request.mode), gsv->locals->file_mask, &opened);
  file->plain_reading = opened.regular;
  file->size_at_open = opened.size >= 0 && opened.size <= kMaxFileSize ? static_cast<std::int32_t>(opened.size) : -1;
  if (Succeeded(gsv, file->descriptor != platform::kNoFile)) return kOk;
  if (ModeHas(request.mode, OpenMode::kQuiet)) return kFailed;
  return ReportFailure(gsv, msg::kChannelOpenFailed, kName, request.name, "RUC?"[ToNumber(AccessOf(request.mode))]);
}

StatusCode Open(GlobalState* gsv, const OpenRequest& request, ChannelHandle* out) {
  if (IsStopped(gsv)) return kFailed;
  ChannelState* state = gsv->channels;
  std::int32_t number = 0;
  auto* file = static_cast<DirectFile*>(MPOOL_alloc(gsv, state->direct_files, &number));
  const StatusCode status = file != nullptr && number <= kMaxHandleNumber ? OpenInto(gsv, request, file)
                                                                          : ReportFailure(gsv, msg::kNoFreeFileNode);
  if (status != kOk) {
    if (file != nullptr) MPOOL_release(state->direct_files, number);
    ++state->failed_os_opens;
    return status;
  }
  ++state->os_opens;
  state->highest_direct_number = std::max(state->highest_direct_number, number);
  *out = MakeHandle(request.channel_class, number);
  return kOk;
}

// A wish to stop fails the close, but the file is closed all the same: nobody would come back for it.
StatusCode Close(GlobalState* gsv, ChannelHandle handle) {
  const StatusCode status = IsStopped(gsv) ? kFailed : kOk;
  const DirectFile* file = FindFile(gsv, handle);
  if (file == nullptr) return kFailed;
  if (handle == kStandardInputChannel) return status;

  const platform::FileDescriptor descriptor = file->descriptor;
  MPOOL_release(gsv->channels->direct_files, HandleNumber(handle));
  if (platform::CloseFile(descriptor)) return status;
  return ReportError(gsv, msg::kChannelCloseFailed, kName, HandleNumber(handle));
}

std::int32_t Read(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length, void* buffer) {
  return DirectRead(gsv, handle, offset, length, buffer, platform::ShortRead::kReadOn);
}

std::int32_t Write(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length,
                   const void* buffer) {
  DirectFile* file = BeginOperation(gsv, handle);
  if (file == nullptr) return kFailed;
  if (offset == kCurrentPosition) offset = file->position;
  file->size_at_open = -1;
  if (!RangeFits(offset, length)) return ReportBadOffset(gsv, handle, offset);
  if (!Succeeded(gsv, platform::WriteFileAt(file->descriptor, buffer, length, offset))) {
    return ReportFailure(gsv, msg::kChannelWriteFailed, kName, HandleNumber(handle), -1, length);
  }
  file->position = offset + length;
  file->unsent_bytes += length;
  if (file->unsent_bytes >= kWritebackStep && !file->temporary) {
    platform::StartWriteback(file->descriptor);
    file->unsent_bytes = 0;
  }
  return length;
}

std::int32_t Seek(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, SeekOrigin origin) {
  DirectFile* file = BeginOperation(gsv, handle);
  if (file == nullptr) return kFailed;
  // The size that the open saw answers the question that comes straight after it, as the shared driver's open asks.
  const std::int32_t seen = std::exchange(file->size_at_open, -1);
  const std::int64_t size = origin != SeekOrigin::kFileEnd ? 0
                            : seen >= 0                    ? seen
                                                           : platform::FileSize(file->descriptor);
  const std::int32_t target = size >= 0 ? SeekTarget(file->position, size, offset, origin) : kNoSuchOffset;
  if (target < 0) {
    ReportError(gsv, msg::kChannelSeekFailed, kName, HandleNumber(handle), offset, "SCE?"[ToNumber(origin) & 3]);
    return target;
  }
  return file->position = target;
}

std::int32_t Size(GlobalState* gsv, ChannelHandle handle) {
  const std::int32_t size = Seek(gsv, handle, 0, SeekOrigin::kFileEnd);
  return size >= 0 ? size : kFailed;
}

StatusCode ApplyControl(GlobalState* gsv, ChannelHandle handle, ControlFlags flags) {
  if (!flags.has(QCT_CTL_FLUSH)) return kOk;
  const DirectFile* file = FindFile(gsv, handle);
  return file != nullptr && (file->temporary || Succeeded(gsv, platform::SyncFile(file->descriptor))) ? kOk : kFailed;
}

}  // namespace

constinit const ChannelDriver kDirectDriver = {
    .name = kName,
    .open = Open,
    .close = Close,
    .read = Read,
    .write = Write,
    .read_direct = Read,
    .write_direct = Write,
    .size = Size,
    .seek = Seek,
    .control = ApplyControl,
};

std::int32_t DirectRead(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length, void* buffer,
                        platform::ShortRead short_read) {
  DirectFile* file = BeginOperation(gsv, handle);
  if (file == nullptr) return kFailed;
  if (offset == kCurrentPosition) offset = file->position;
  file->size_at_open = -1;
  // Only a plain file opened for reading lets one transfer answer: a pipe reads on until its writer has given all.
  if (!file->plain_reading) short_read = platform::ShortRead::kReadOn;
  const auto count = static_cast<std::int32_t>(
      platform::ReadFileAt(file->descriptor, buffer, std::min(length, kMaxFileSize - offset), offset, short_read));
  if (count < 0) return ReportFailure(gsv, msg::kChannelReadFailed, kName, HandleNumber(handle), count, length);
  file->position = offset + count;
  return count;
}

StatusCode DirectFilesInit(GlobalState* gsv) {
  return MPOOL_new(gsv, sizeof(DirectFile), kDefaultItemsPerBlock, &gsv->channels->direct_files);
}

void DirectFilesTerm(GlobalState* gsv) {
  ItemPool* pool = gsv->channels->direct_files;
  for (std::int32_t number = 1; number <= gsv->channels->highest_direct_number; ++number) {
    if (MPOOL_in_use(pool, number)) platform::CloseFile(static_cast<DirectFile*>(MPOOL_item(pool, number))->descriptor);
  }
  MPOOL_free(gsv, pool);
  gsv->channels->direct_files = nullptr;
}

bool DirectFileHasName(GlobalState* gsv, ChannelHandle handle, const char* path) {
  DirectFile* file = FindFile(gsv, handle);
  if (file == nullptr) return false;
  // The handle has waited since its open: the size that its next user asks for is the one seen now.
  std::int64_t size = -1;
  const bool leads = platform::PathLeadsTo(IO_native_path(path), file->descriptor, &size);
  file->size_at_open = size >= 0 && size <= kMaxFileSize ? static_cast<std::int32_t>(size) : -1;
  return leads;
}

}  // namespace zum
