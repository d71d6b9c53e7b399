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

/// Gives `kNoFile` when the file cannot be opened or is a directory. A new file lacks the permission bits of `mask`, as
/// well as those of the process's own mask.
FileDescriptor OpenFile(const char* path, FileAccess access, std::uint32_t mask);
/// The descriptor is gone even when this fails.
bool CloseFile(FileDescriptor file);

/// Returns the bytes read, fewer than `length` only at the end of the file, or -1. A pipe ignores the offset.
std::int64_t ReadFileAt(FileDescriptor file, void* buffer, std::size_t length, std::int64_t offset);
/// Writes all the bytes, or fails having written any part of them. A pipe ignores the offset.
bool WriteFileAt(FileDescriptor file, const void* buffer, std::size_t length, std::int64_t offset);
/// Returns when the disk holds what was written.
bool SyncFile(FileDescriptor file);

/// -1 when the size cannot be found.
std::int64_t FileSize(FileDescriptor file);
/// Whether `path` still leads to the open file.
bool PathLeadsTo(const char* path, FileDescriptor file);

}  // namespace zum::platform
