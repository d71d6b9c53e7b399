// Files and directories by name. A call that fails leaves the reason in errno.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zum::platform {

enum class PathKind { kMissing, kFile, kDirectory, kOther };
enum class Links { kFollow, kDoNotFollow };

/// A path that cannot be examined counts as missing. A link that is not followed is `kOther`.
PathKind KindOfPath(const char* path, Links links = Links::kFollow);
/// The absolute path, without symbolic links, of something that exists.
std::optional<std::string> RealPath(const char* path);

/// Seconds since 1970.
std::optional<std::int64_t> ModificationTime(const char* path);
/// The same as exactly as the file system keeps it.
std::optional<std::int64_t> ModificationNanoseconds(const char* path);

/// What tells one directory from another and when its entries last changed.
struct ChangeStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t changed = 0;  ///< Nanoseconds since 1970 on the wall clock, as the file system keeps them.

  bool operator==(const ChangeStamp&) const = default;
};
std::optional<ChangeStamp> ChangeStampOf(const char* path);
/// Nanoseconds since 1970 on the clock that stamps the files.
std::int64_t WallClockNanoseconds();

bool MayAccess(const char* path, bool read, bool write);
/// Lets the owner, and nobody else, read and write the file.
bool RestrictToOwner(const char* path);
/// The bytes that an ordinary user can still write to the file system of `path`.
std::optional<std::uint64_t> FreeBytes(const char* path);

enum class Removal { kRemoved, kMissing, kFailed };

Removal RemoveFile(const char* path);
/// Replaces a file called `to` in one step. Refuses to move a directory.
bool RenameFile(const char* from, const char* to);
/// Gives a directory the name `to` in one step, unless a directory with entries has it already.
bool RenameDirectory(const char* from, const char* to);

/// The bits of `mask`, and those of the process's own, are taken from the directory's permissions.
bool MakeDirectory(const char* path, std::uint32_t mask);
bool RemoveDirectory(const char* path);
bool ChangeDirectory(const char* path);
std::optional<std::string> WorkingDirectory();
/// The names in a directory, without "." and "..", in no particular order.
std::optional<std::vector<std::string>> ListDirectory(const char* path);

/// What an errno value means; null for a value that the system does not know.
const char* ErrorText(int number);

}  // namespace zum::platform
