// The shared driver, "QDEV". Pinned blocks, vectors and extensions are left to the compound driver, which works on the
// node's own handle and so does not mind when the physical file is closed in between.

#include "core/base/global_state.h"
#include "storage/channels/driver.h"
#include "storage/channels/open_file_table.h"
#include "storage/paths/unlink.h"

namespace zum {
namespace {

/// Null, after a report, when the handle is not open.
QdevNode* FindNode(GlobalState* gsv, ChannelHandle handle) {
  QdevNode* node = NodeByHandle(gsv->open_files, handle);
  if (node == nullptr) ReportBadHandle(gsv, handle);
  return node;
}

/// Opens the physical file and reads its size. Later opens neither empty the file nor keep quiet.
StatusCode OpenAndMeasure(GlobalState* gsv, QdevNode* node) {
  ZUM_TRY(NodeOpenPhysical(gsv, node));
  // Eviction may close the file later, and NodeOpenPhysical then uses this mode again. Under
  // kCreate that would lose what had been written.
  if (AccessOf(node->mode) == OpenMode::kCreate) node->mode = OpenMode::kUpdate;
  node->mode = AccessOf(node->mode);

  const std::int32_t size = QCT_size(gsv, node->physical);
  if (size < 0) return kFailed;
  // From here on Size answers from the node without opening anything, and Write keeps the value
  // current.
  node->file.stored_size = size;
  return kOk;
}

QdevNode* OpenFirst(GlobalState* gsv, const OpenRequest& request) {
  QdevNode* node = NodeNew(gsv, request.name);
  if (node == nullptr) return nullptr;
  // Mode, flags and physical class have to be set before OpenAndMeasure, since the physical open
  // takes them from the node.
  node->mode = request.mode;
  node->file.flags = request.flags;
  if (request.option(ChannelOptionKey::kPhysicalClass, 0) == ToNumber(ChannelClass::kDirectAlternate)) {
    node->physical_class = ChannelClass::kDirectAlternate;
  }
  if (OpenAndMeasure(gsv, node) == kOk) return node;
  // This takes the node out of its bucket again, so a failed open leaves nothing for the next
  // NodeByName to find.
  NodeFree(gsv, node);
  return nullptr;
}

StatusCode Open(GlobalState* gsv, const OpenRequest& request, ChannelHandle* out) {
  QdevNode* node = NodeByName(gsv->open_files, request.name);
  if (node != nullptr) {
    // A file that is already open keeps its mode and flags, whatever this request asks for; only
    // the block cache can be added below. SetMode changes them, and does so for all users of the
    // node.
    ++node->file.users;
    node->last_use = ++gsv->open_files->clock;
  } else {
    node = OpenFirst(gsv, request);
    if (node == nullptr) return kFailed;
  }
  if (request.flags.has(ChannelFlag::kCached) && !node->file.registered) BCACHE_add_file(gsv, &node->file);
  *out = node->file.handle;
  return kOk;
}

StatusCode Close(GlobalState* gsv, ChannelHandle handle) {
  QdevNode* node = FindNode(gsv, handle);
  if (node == nullptr) return kFailed;
  // While users remain, only the physical file is closed, and their next access opens it again.
  return --node->file.users == 0 ? NodeFree(gsv, node) : NodeClosePhysical(gsv, node);
}

std::int32_t Read(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length, void* buffer) {
  return SharedRead(gsv, handle, offset, length, buffer, platform::ShortRead::kReadOn);
}

std::int32_t Write(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length,
                   const void* buffer) {
  QdevNode* node = FindNode(gsv, handle);
  if (node == nullptr || NodeOpenPhysical(gsv, node) != kOk) return kFailed;
  // The position is kept in the node because a physical file that was closed in between has lost
  // its own.
  if (offset == kCurrentPosition) offset = node->position;

  const std::int32_t count = QCT_write(gsv, node->physical, offset, length, buffer);
  if (count < 0) return count;
  // Writing 28 bytes at offset 100 moves the position to 128 and notes 128 as stored. The written
  // flag makes NodeFree sync the file. A failed write has returned already and changes none of
  // this.
  node->written = true;
  node->position = offset + count;
  node->file.note_stored(node->position);
  return count;
}

std::int32_t Size(GlobalState* gsv, ChannelHandle handle) {
  const QdevNode* node = FindNode(gsv, handle);
  return node != nullptr ? node->file.stored_size : kFailed;
}

std::int32_t Seek(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, SeekOrigin origin) {
  QdevNode* node = FindNode(gsv, handle);
  if (node == nullptr || NodeOpenPhysical(gsv, node) != kOk) return kFailed;
  // The physical file may have been opened anew since the last transfer.
  if (origin == SeekOrigin::kCurrent && QCT_seek(gsv, node->physical, node->position, SeekOrigin::kStart) < 0) {
    return kFailed;
  }
  // With the position at 40, a seek by 10 from the current place goes to 40 first and then to 50.
  // A failed seek leaves the node's position alone.
  const std::int32_t position = QCT_seek(gsv, node->physical, offset, origin);
  if (position >= 0) node->position = position;
  return position;
}

StatusCode SetMode(GlobalState* gsv, ChannelHandle handle, OpenMode mode, ChannelFlags flags, FlagChange change) {
  QdevNode* node = FindNode(gsv, handle);
  if (node == nullptr) return kFailed;
  // The flags change even when the mode stays the same or the reopening below fails.
  node->file.change_flags(flags, change);
  if (mode == OpenMode::kUnchanged || AccessOf(mode) == AccessOf(node->mode)) return kOk;
  if (node->detached) return ReportFailure(gsv, msg::kFileReplaced, node->name);

  // A mode takes effect only when a file is opened, hence the close before the change.
  ZUM_TRY(NodeClosePhysical(gsv, node));
  const OpenMode old_mode = node->mode;
  node->mode = mode;
  // Creating empties the file, so its size has to be read again; the other modes keep the stored
  // size.
  const StatusCode status =
      AccessOf(mode) == OpenMode::kCreate ? OpenAndMeasure(gsv, node) : NodeOpenPhysical(gsv, node);
  // After a failure the old mode returns, so the next access opens the file as before.
  node->mode = status == kOk ? AccessOf(node->mode) : old_mode;
  return status;
}

/// A detached node's name may be another file's by now, and is left alone.
StatusCode DeleteFile(GlobalState* gsv, QdevNode* node, ControlFlags flags) {
  ZUM_TRY(NodeClosePhysical(gsv, node));
  // With other users left the file stays, and the call still counts as a success.
  if (node->file.users != 1 || node->detached) return kOk;
  ZUM_TRY(UnlinkFile(gsv, node->name, flags.has(QCT_CTL_QUIET) ? IfMissing::kIgnore : IfMissing::kFail));
  node->file.stored_size = 0;
  // Once the file is gone NodeFree must not sync it, since that would first try to open it again.
  node->written = false;
  return kOk;
}

// Unlike DeleteFile this goes ahead while others share the node; they carry on with the new, empty
// file through the same handle.
StatusCode EmptyFile(GlobalState* gsv, QdevNode* node, ControlFlags flags) {
  if (node->detached) return ReportFailure(gsv, msg::kFileReplaced, node->name);
  ZUM_TRY(NodeClosePhysical(gsv, node));
  ZUM_TRY(UnlinkFile(gsv, node->name, flags.has(QCT_CTL_QUIET) ? IfMissing::kIgnore : IfMissing::kFail));
  node->file.stored_size = 0;
  node->position = 0;
  node->mode = OpenMode::kUpdate;
  return NodeOpenPhysical(gsv, node);
}

StatusCode ApplyControl(GlobalState* gsv, ChannelHandle handle, ControlFlags flags) {
  QdevNode* node = FindNode(gsv, handle);
  if (node == nullptr) return kFailed;
  // One call takes one action, tried in the order refresh, delete, empty, flush. A request to
  // empty a file whose stored size is already 0 falls through to the flush test.
  if (flags.has(QCT_CTL_REFRESH)) {
    ZUM_TRY(NodeClosePhysical(gsv, node));
    // Measuring again picks up a size that changed other than through this node.
    return OpenAndMeasure(gsv, node);
  }
  if (flags.has(QCT_CTL_DELETE)) return DeleteFile(gsv, node, flags);
  if (flags.has(QCT_CTL_EMPTY) && node->file.stored_size != 0) return EmptyFile(gsv, node, flags);
  return flags.has(QCT_CTL_FLUSH) ? NodeSync(gsv, node) : kOk;
}

int UseCount(GlobalState* gsv, ChannelHandle handle) {
  const QdevNode* node = FindNode(gsv, handle);
  return node != nullptr ? node->file.users : kFailed;
}

}  // namespace

std::int32_t SharedRead(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, std::int32_t length, void* buffer,
                        platform::ShortRead short_read) {
  QdevNode* node = FindNode(gsv, handle);
  if (node == nullptr || NodeOpenPhysical(gsv, node) != kOk) return kFailed;
  if (offset == kCurrentPosition) offset = node->position;
  // A read that starts beyond the end gives 0 bytes and leaves the position where it was.
  if (offset > node->file.stored_size) return 0;
  // Nothing of this process writes a file opened for reading, so the read that looks for more at its end is answered
  // here.
  if (offset == node->file.stored_size && AccessOf(node->mode) == OpenMode::kRead) return 0;

  // The physical file is a direct one.
  const std::int32_t count = DirectRead(gsv, node->physical, offset, length, buffer, short_read);
  if (count >= 0) node->position = offset + count;
  return count;
}

// The table is built at compile time, so it is ready before any static constructor runs.
constinit const ChannelDriver kSharedDriver = {
    .name = "QDEV",
    .open = Open,
    .close = Close,
    .read = Read,
    .write = Write,
    .read_direct = Read,
    .write_direct = Write,
    .size = Size,
    .seek = Seek,
    .set_mode = SetMode,
    .control = ApplyControl,
    .use_count = UseCount,
};

}  // namespace zum
