#include "storage/files/directory.h"

#include <algorithm>
#include <string>

#include "core/base/scope_guard.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "core/runtime/yield.h"
#include "core/values/wildcard.h"
#include "messages/channels.h"
#include "messages/files.h"
#include "platform/file_system.h"
#include "storage/channels/scoped_channel.h"
#include "storage/files/file_system.h"
#include "storage/paths/path.h"

namespace zum {

/// The matching names are read at the start, so that whoever scans may add and remove entries meanwhile.
struct DirScan {
  PathBuffer directory;
  const char* names;  ///< Each with its NUL, and an empty one after the last.
  const char* next;
};

namespace {

using platform::PathKind;

/// Only '*' and '?' are special here, unlike in `WILD_match`.
bool NameMatches(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t after_star = 0;  // 0 until a '*' has been met.
  std::size_t star_end = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      after_star = ++p;
      star_end = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (after_star != 0) {
      p = after_star;
      n = ++star_end;
    } else {
      return false;
    }
  }
  return pattern.find_first_not_of('*', p) == std::string_view::npos;
}

const char* KeepMatches(GlobalState* gsv, std::vector<std::string> names, std::string_view pattern) {
  std::erase_if(names, [&](const std::string& name) { return !NameMatches(pattern, name); });
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names)
    joined.append(name).push_back('\0');
  char* block = HeapNewArray<char>(gsv, gsv->root_heap, joined.size() + 1);
  if (block != nullptr) joined.copy(block, joined.size());
  return block;
}

/// As `IO_readdir`, but a refusal is `kFailed`.
StatusCode NextEntry(GlobalState* gsv, DirScan* scan, PathBuffer* out) {
  out->clear();
  if (UTL_yield(gsv, YieldPoint::kDirectoryEntry) != 0) return kFailed;
  const std::string_view name = scan->next;
  if (name.empty()) return kEnd;
  scan->next += name.size() + 1;
  return PathConcat(gsv, {scan->directory, scan->directory.view() == "/" ? "" : "/", name}, out);
}

PathKind KindOfEntry(const char* path) { return platform::KindOfPath(path, platform::Links::kDoNotFollow); }

StatusCode RemoveMatches(GlobalState* gsv, const char* directory, const char* pattern, RemoveFlags flags);

StatusCode RemoveEntry(GlobalState* gsv, const char* path, RemoveFlags flags) {
  const bool quiet = flags.has(Remove::kQuiet);
  const auto fail = [&](Message<'s'> message) { return quiet ? kFailed : ReportFailure(gsv, message, path); };

  const PathKind kind = KindOfEntry(path);
  if (kind == PathKind::kDirectory) {
    if (!flags.has(Remove::kRecursive)) return kOk;
    const bool removed = RemoveMatches(gsv, path, "*", flags) == kOk && IO_rmdir(gsv, path) == kOk;
    return removed ? kOk : fail(msg::kRemovalLeftDirectory);
  }
  if (kind == PathKind::kFile && IO_access(path, FileAccess::kRead) != kOk) return fail(msg::kRemovalLeftUnreadable);
  return IO_unlink(gsv, path, quiet ? IfMissing::kIgnore : IfMissing::kFail) == kOk ? kOk : fail(msg::kRemovalLeftFile);
}

/// Applies `action` to every entry, also after it has failed for one.
StatusCode ForAllEntries(GlobalState* gsv, const char* directory, const char* pattern,
                         FunctionRef<StatusCode(const char* path)> action) {
  bool failed = false;
  const int walked = IO_walkdir(gsv, directory, pattern, [&](const char* path) {
    if (action(path) != kOk) failed = true;
    return kOk;
  });
  return walked < 0 || failed ? kFailed : kOk;
}

StatusCode RemoveMatches(GlobalState* gsv, const char* directory, const char* pattern, RemoveFlags flags) {
  return ForAllEntries(gsv, directory, pattern, [&](const char* path) { return RemoveEntry(gsv, path, flags); });
}

}  // namespace

EntryPlace PlaceOfEntry(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(path)};
  return {std::string(path.substr(0, std::max<std::size_t>(slash, 1))), std::string(path.substr(slash + 1))};
}

StatusCode IO_opendir(GlobalState* gsv, const char* directory, const char* pattern, DirScan** out) {
  *out = nullptr;
  if (directory == nullptr) directory = ".";
  std::optional<std::vector<std::string>> names = platform::ListDirectory(directory);
  if (!names) return ReportFailure(gsv, msg::kDirectoryNotScanned, directory);

  HeapPtr<DirScan> scan = MakeHeapPtr<DirScan>(gsv, gsv->root_heap);
  if (!scan) return ReportFailure(gsv, msg::kOutOfMemory);
  ZUM_TRY(PathAssign(gsv, directory, &scan->directory));
  scan->next = scan->names = KeepMatches(gsv, std::move(*names), pattern != nullptr ? pattern : "*.*");
  if (scan->names == nullptr) return ReportFailure(gsv, msg::kOutOfMemory);
  *out = scan.release();
  return kOk;
}

StatusCode IO_readdir(GlobalState* gsv, DirScan* scan, PathBuffer* out) {
  const StatusCode status = NextEntry(gsv, scan, out);
  return status == kFailed ? kEnd : status;
}

void IO_closedir(GlobalState* gsv, DirScan* scan) {
  if (scan == nullptr) return;
  HEAP_free_huge(gsv, gsv->root_heap, scan->names);
  HeapDelete(gsv, gsv->root_heap, scan);
}

int IO_walkdir(GlobalState* gsv, const char* directory, const char* pattern, FunctionRef<int(const char* path)> visit) {
  DirScan* scan = nullptr;
  ZUM_TRY(IO_opendir(gsv, directory, pattern, &scan));
  const ScopeGuard close([&] { IO_closedir(gsv, scan); });

  int answer = 0;
  PathBuffer path;
  for (StatusCode status = kOk; (status = NextEntry(gsv, scan, &path)) != kEnd;) {
    if (status != kOk) return kFailed;
    answer = visit(path.c_str());
    if (answer < 0) return answer == kEnd ? kEnd : kFailed;
  }
  return answer;
}

bool IO_exists_exact(const char* path) {
  const EntryPlace place = PlaceOfEntry(path);
  const std::optional<std::vector<std::string>> names = platform::ListDirectory(place.directory.c_str());
  return names && std::find(names->begin(), names->end(), place.name) != names->end();
}

StatusCode IO_rm(GlobalState* gsv, const char* path, RemoveFlags flags) {
  PathBuffer normalised;
  if (IO_copy_path(gsv, path, &normalised) != kOk) return kFailed;
  const EntryPlace place = PlaceOfEntry(normalised);
  return RemoveMatches(gsv, place.directory.c_str(), place.name.c_str(), flags);
}

StatusCode IO_rm(GlobalState* gsv, std::span<const char* const> paths, RemoveFlags flags) {
  StatusCode status = kOk;
  for (const char* path : paths) {
    if (IO_rm(gsv, path, flags) != kOk) status = kFailed;
  }
  return status;
}

StatusCode IO_rm_literal(GlobalState* gsv, const char* path, RemoveFlags flags) {
  return RemoveEntry(gsv, path, flags);
}

StatusCode IO_rm_matching(GlobalState* gsv, const char* directory, const char* pattern) {
  return ForAllEntries(gsv, directory, "*", [&](const char* path) {
    const bool wanted = WILD_match(gsv, pattern, path, LetterCase::kExact) && KindOfEntry(path) != PathKind::kDirectory;
    return wanted ? IO_unlink(gsv, path) : kOk;
  });
}

StatusCode IO_rm_all(GlobalState* gsv, const char* directory) { return IO_rm_matching(gsv, directory, nullptr); }

StatusCode IO_sync_left_beside(GlobalState* gsv, const std::string& stem, std::span<const char* const> kept) {
  const EntryPlace place = PlaceOfEntry(stem);
  const int walked =
      IO_walkdir(gsv, place.directory.c_str(), (place.name + ".*").c_str(), [&](const char* file) -> int {
        const std::string_view name(file);
        if (std::any_of(kept.begin(), kept.end(),
                        [&](const char* extension) { return name == stem + '.' + extension; })) {
          return 0;
        }
        ScopedChannel left(gsv);
        if (left.open(file, OpenMode::kRead) != kOk) return kFailed;
        if (QCT_control(gsv, left.get(), QCT_CTL_FLUSH) == kOk) return 0;
        return ReportFailure(gsv, msg::kCacheSyncFailed, file, ToNumber(QCT_CTL_FLUSH));
      });
  return walked >= 0 ? kOk : kFailed;
}

}  // namespace zum
