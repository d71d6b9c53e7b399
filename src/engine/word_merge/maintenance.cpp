/*
 * Helpers that name, find and remove the files of partitions, and let other tasks run in between.
 * `ForEachSource` visits a path directly if it exists, and otherwise has `ForEachListed` expand
 * the name as a pattern or list; `PathFromFile` compares two paths once `FullPath` has put both in
 * the same form. They share no state.
 */
#include "engine/word_merge/maintenance.h"

#include <algorithm>

#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "core/tasks/task.h"
#include "storage/database/database.h"
#include "storage/files/directory.h"
#include "storage/files/file_system.h"
#include "storage/paths/path.h"
#include "storage/streams/file_list.h"

namespace zum {
namespace {

StatusCode ForEachListed(GlobalState* gsv, const char* name, const char* extension,
                         FunctionRef<StatusCode(const char* path)> visit) {
  FileList list;
  IO_flist_init(&list, std::span<const char* const>(&name, 1), extension);
  const ScopeGuard close_list([&] { IO_flist_close(gsv, &list); });
  for (PathBuffer path;;) {
    const StatusCode status = IO_flist_next(gsv, &list, &path);
    if (status != kOk) return status == kFileListEnd ? kOk : kFailed;
    // A failed visit ends the walk, and the guard closes the list on this way out too.
    ZUM_TRY(visit(path.c_str()));
  }
}

std::string FullPath(GlobalState* gsv, std::string_view path) {
  PathBuffer current;
  // Without a current directory the path stays relative and is just made canonical.
  if (IO_is_absolute(path) || IO_getcwd(gsv, &current) != kOk) return PathCanonical(path);
  return PathCanonical(std::string(current.view()).append(PathSeparatorAfter(current)).append(path));
}

}  // namespace

StatusCode LetTasksRun(GlobalState* gsv) { return TASK_wait(gsv, TaskWaitKind::kYield) >= 0 ? kOk : kFailed; }

StatusCode PartitionFile(GlobalState* gsv, std::string_view partition, std::string_view extension, PathBuffer* out) {
  return PathConcat(gsv, {PathWithoutExtension(partition), ".", extension}, out);
}

std::string PathFromFile(GlobalState* gsv, std::string_view path, std::string_view file) {
  const std::string goal = FullPath(gsv, path);
  const std::string start = FullPath(gsv, file);
  // The first difference can fall inside a name, so the shared part is cut back to a directory.
  // From `/data/ab/x` to `/data/ac/y` the characters agree up to `/data/a`, of which `/data/` is
  // shared; the one slash left in `ab/x` gives `../`, and the result is `../ac/y`.
  const auto difference = std::mismatch(start.begin(), start.end(), goal.begin(), goal.end()).first;
  const std::size_t shared = PathDirectoryPart({start.begin(), difference}).size();
  std::string relative;
  for (const char c : start.substr(shared))
    relative += c == '/' ? "../" : "";
  return relative.append(goal, shared);
}

StatusCode ForEachSource(GlobalState* gsv, std::span<const char* const> names, const char* extension,
                         FunctionRef<StatusCode(const char* path)> visit) {
  for (const char* name : names) {
    PathBuffer path;
    ZUM_TRY(PathAssign(gsv, name, &path));
    if (extension != nullptr) ZUM_TRY(IO_set_extension(gsv, &path, extension, OldExtension::kKeep));
    // A collection's directory may have a name that looks like a pattern.
    ZUM_TRY(IO_path_exists(path.c_str()) ? visit(path.c_str()) : ForEachListed(gsv, name, extension, visit));
  }
  return kOk;
}

void DiscardTable(GlobalState* gsv, const char* path) {
  if (!IO_path_exists(path)) return;
  const ScopedSilence silence(gsv);
  QdbHandle* table = nullptr;
  if (QDB_open(gsv, &table, path) == kOk) QDB_delete(gsv, table);
  // Reached also when the table could not be opened, so that a damaged file goes too.
  static_cast<void>(IO_unlink(gsv, path));
}

}  // namespace zum
