#include "collection/setup/directories.h"

#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <string>

#include "collection/handles/root.h"
#include "collection/queue/transaction_log.h"
#include "core/base/characters.h"
#include "core/base/task_locals.h"
#include "core/runtime/format.h"
#include "core/runtime/message.h"
#include "messages/collections.h"
#include "platform/file_system.h"
#include "storage/channels/channel_utilities.h"
#include "storage/files/directory.h"
#include "storage/files/file_system.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

/// Another process may make the directory first, which is no fault and no error to report.
bool MakeDirectory(GlobalState* gsv, const PathBuffer& path) {
  if (IO_is_dir(path.c_str()) || platform::MakeDirectory(path.c_str(), gsv->locals->file_mask)) return true;
  // Made by another meanwhile; otherwise the attempt is made once more, to report why it fails.
  return IO_is_dir(path.c_str()) || IO_mkdir(gsv, path.c_str()) == kOk;
}

/// Copies the files "NAME.*" of `source` into `target` as "style.*".
StatusCode CopyStyle(GlobalState* gsv, const PathBuffer& source, const PathBuffer& target, std::set<std::string>* out) {
  const std::string pattern = std::string(IO_stem(source)) + ".*";
  std::set<std::string>& copied = *out;
  const int walked = IO_walkdir(gsv, source.c_str(), pattern.c_str(), [&](const char* file) -> int {
    std::string extension(IO_extension(file));
    if (extension.empty() || IO_is_dir(file)) return kOk;
    extension.erase(0, 1);
    for (char& c : extension)
      c = ToLower(gsv, c);
    PathBuffer copy;
    ZUM_TRY(PathConcat(gsv, {target, "/style.", extension}, &copy));
    copied.insert(extension);
    return QCT_copy_file(gsv, copy.c_str(), file);
  });
  if (walked < 0) return kFailed;
  const bool complete = copied.contains("ddd") && copied.contains("did") && copied.contains("pdd");
  return complete || copied.empty() ? kOk : ReportFailure(gsv, msg::kStyleIncomplete, source);
}

/// A new directory beside the style's, with a name no longer than its, so that whatever fits in the one fits in the
/// other. Each process draws names of its own, and the directory is made only where none was.
StatusCode MakeBuildingDirectory(GlobalState* gsv, const CollectionHandle* collection, PathBuffer* out) {
  constexpr int kTries = 64;
  static_assert(sizeof "s0000" <= sizeof kStyleDirectory);
  std::random_device source;
  std::uniform_int_distribution<std::uint32_t> draw(0, UINT16_MAX);
  for (int tries = 0; tries < kTries; ++tries) {
    std::array<char, sizeof "s0000"> name{};
    STR_snprintf(gsv, name.data(), name.size(), "s%04x", draw(source));
    ZUM_TRY(PathJoin(gsv, collection->path, name.data(), out));
    if (platform::MakeDirectory(out->c_str(), gsv->locals->file_mask)) return kOk;
    if (!IO_path_exists(out->c_str())) break;
  }
  return IO_mkdir(gsv, out->c_str());
}

void RemoveTree(GlobalState* gsv, const PathBuffer& directory) {
  if (IO_rm_all(gsv, directory.c_str()) == kOk) static_cast<void>(IO_rmdir(gsv, directory.c_str()));
}

/// The style is made under a name of its own and then given its name in one step, so that another process that
/// creates the collection at the same moment, or opens it, finds no style or a whole one. `made` tells whether this
/// one's was the one taken.
StatusCode CreateStyle(GlobalState* gsv, const CollectionHandle* collection, const char* style, bool* made) {
  const char* installation = collection->root->installation != nullptr ? collection->root->installation : "";
  PathBuffer source;
  ZUM_TRY(style != nullptr ? IO_copy_path(gsv, style, &source) : PathJoin(gsv, installation, kStyleDirectory, &source));
  if (!IO_is_dir(source.c_str())) return ReportFailure(gsv, msg::kStyleDirectoryMissing, source);

  const PathBuffer& target = collection->paths.style_directory;
  PathBuffer building;
  if (!MakeDirectory(gsv, collection->path) || MakeBuildingDirectory(gsv, collection, &building) != kOk) return kFailed;
  std::set<std::string> copied;
  StatusCode status = CopyStyle(gsv, source, building, &copied);
  // The style comes last, so that one who opens the collection without creating it finds what it reads there.
  for (const PathBuffer* directory :
       {&collection->paths.pdd_directory, &collection->paths.parts_directory, &collection->assists.directory}) {
    if (status == kOk && !MakeDirectory(gsv, *directory)) status = kFailed;
  }
  // An empty directory would be taken for a whole style by the next attempt.
  if (status == kOk && !copied.empty()) {
    *made = platform::RenameDirectory(building.c_str(), target.c_str());
    if (!*made && !IO_is_dir(target.c_str())) status = ReportError(gsv, msg::kCollectionDirectoryNotMade, target);
  }
  if (!*made) RemoveTree(gsv, building);
  return status;
}

}  // namespace

StatusCode IdxAwaitStyle(GlobalState* gsv, const CollectionHandle* collection) {
  constexpr int kTries = 300;
  constexpr std::int32_t kPauseMicroseconds = 10000;
  // Until its style is given its name, a collection that is being made holds nothing but what is made before it.
  const auto being_made = [&] {
    const int walked = IO_walkdir(gsv, collection->path.c_str(), "*", [&](const char* entry) -> int {
      const std::string_view path(entry);
      const std::string_view name = path.substr(path.rfind('/') + 1);
      const bool early =
          path == collection->paths.pdd_directory.view() || path == collection->paths.parts_directory.view() ||
          path == collection->assists.directory.view() || (name.size() == sizeof "s0000" - 1 && name.front() == 's');
      return early && IO_is_dir(entry) ? kOk : kEnd;
    });
    return walked == kOk;
  };
  for (int tries = 0; tries < kTries && !IO_is_dir(collection->paths.style_directory.c_str()) && being_made();
       ++tries) {
    IO_sleep_plain(kPauseMicroseconds);
  }
  return kOk;
}

StatusCode IdxCreateFromStyle(GlobalState* gsv, CollectionHandle* collection, const char* style) {
  if (IO_is_dir(collection->paths.style_directory.c_str())) return kOk;
  bool made = false;
  if (CreateStyle(gsv, collection, style, &made) != kOk) {
    return ReportFailure(gsv, msg::kCollectionNotCreated, collection->path);
  }
  // Made by another process at the same moment, whose about file, rather than this one's, is the collection's.
  collection->created_from_style = made;
  return kOk;
}

StatusCode IdxMakeDirs(GlobalState* gsv, CollectionHandle* collection, DirectoryNeeds needs, bool* created) {
  const auto need = [&](const PathBuffer& directory, bool may_create) {
    if (IO_is_dir(directory.c_str())) return kOk;
    if (!may_create || !MakeDirectory(gsv, directory)) {
      return ReportFailure(gsv, msg::kCollectionDirectoryNotMade, directory);
    }
    if (created != nullptr) *created = true;
    return kOk;
  };

  const CollectionPaths& paths = collection->paths;
  if ((needs.create || needs.writable) && !collection->mode->read_only) {
    if (!IO_is_dir(paths.trans_directory.c_str())) {
      ZUM_TRY(need(paths.trans_directory, true));
      if (TrnCreate(gsv, collection) != kOk) return kFailed;
    }
    for (const PathBuffer* directory :
         {&paths.work_directory, &paths.morgue_directory, &paths.temp_directory, &paths.topic_index_directory}) {
      ZUM_TRY(need(*directory, true));
    }
  }
  ZUM_TRY(need(paths.pdd_directory, needs.create));
  ZUM_TRY(need(paths.parts_directory, needs.create));
  return need(collection->assists.directory, needs.create);
}

}  // namespace zum
