// Open files. A call that fails leaves the reason in errno.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zum::platform {

using FileDescriptor = int;

inline constexpr FileDescriptor kNoFile = -1;
inline constexpr FileDescriptor kStandardInput = 0;

enum class FileAccess {
  kRead,       ///< The file must exist.
  kUpdate,     ///< A missing file is created.
  kCreate,     ///< An existing file is emptied.
  kCreateNew,  ///< The file must not exist.
};

/// What an open for reading learns of the file without asking again.
struct OpenedFile {
  std::int64_t size = -1;  ///< -1 unless the file was opened for reading.
  bool regular = false;    ///< A plain file, not a pipe or a device.
};

/// Gives `kNoFile` when the file cannot be opened or is a directory. A new file lacks the permission bits of `mask`, as
/// well as those of the process's own mask.
FileDescriptor OpenFile(const char* path, FileAccess access, std::uint32_t mask, OpenedFile* opened = nullptr);
/// The descriptor is gone even when this fails.
bool CloseFile(FileDescriptor file);

/// How a read takes a transfer that brings fewer bytes than asked for. Any file may give fewer: a pipe, a network or
/// user-space file system, and a plain file at its end.
enum class ShortRead {
  kReadOn,      ///< Asks for the rest until the file gives nothing.
  kOneTransfer  ///< Returns what the first transfer brought, for a caller that asks again for the rest.
};

/// Returns the bytes read, or -1. They are fewer than `length` only at the end of the file, unless `short_read` lets
/// the first transfer answer. A pipe ignores the offset.
std::int64_t ReadFileAt(FileDescriptor file, void* buffer, std::size_t length, std::int64_t offset,
                        ShortRead short_read = ShortRead::kReadOn);
/// Writes all the bytes, or fails having written any part of them. A pipe ignores the offset.
bool WriteFileAt(FileDescriptor file, const void* buffer, std::size_t length, std::int64_t offset);
/// Returns when the disk holds what was written.
bool SyncFile(FileDescriptor file);
/// Lets the disk start taking what has been written, without waiting for it; a later `SyncFile` still makes it sure.
/// A file that cannot be asked so is left as it is.
void StartWriteback(FileDescriptor file);
/// Whether the open, write or sync that has just failed failed for want of room on its disk.
bool LackedRoom();

/// -1 when the size cannot be found.
std::int64_t FileSize(FileDescriptor file);
/// Whether `path` still leads to the open file; then `size`, when given, becomes the file's size.
bool PathLeadsTo(const char* path, FileDescriptor file, std::int64_t* size = nullptr);

}  // namespace zum::platform
