#include "collection/setup/directories.h"

#include <set>
#include <string>

#include "collection/handles/root.h"
#include "collection/queue/transaction_log.h"
#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "messages/collections.h"
#include "storage/channels/channel_utilities.h"
#include "storage/files/directory.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

/// Another process may make the directory first.
bool MakeDirectory(GlobalState* gsv, const PathBuffer& path) {
  return IO_is_dir(path.c_str()) || IO_mkdir(gsv, path.c_str()) == kOk || IO_is_dir(path.c_str());
}

StatusCode CopyStyle(GlobalState* gsv, const CollectionHandle* collection, const PathBuffer& source,
                     std::set<std::string>* out) {
  const std::string pattern = std::string(IO_stem(source)) + ".*";
  std::set<std::string>& copied = *out;
  const int walked = IO_walkdir(gsv, source.c_str(), pattern.c_str(), [&](const char* file) -> int {
    std::string extension(IO_extension(file));
    if (extension.empty() || IO_is_dir(file)) return kOk;
    extension.erase(0, 1);
    for (char& c : extension)
      c = ToLower(gsv, c);
    PathBuffer target;
    ZUM_TRY(IdxStylePath(gsv, collection, extension, &target));
    copied.insert(extension);
    return QCT_copy_file(gsv, target.c_str(), file);
  });
  if (walked < 0) return kFailed;
  const bool complete = copied.contains("ddd") && copied.contains("did") && copied.contains("pdd");
  return complete || copied.empty() ? kOk : ReportFailure(gsv, msg::kStyleIncomplete, source);
}

StatusCode CreateStyle(GlobalState* gsv, const CollectionHandle* collection, const char* style) {
  const char* installation = collection->root->installation != nullptr ? collection->root->installation : "";
  PathBuffer source;
  ZUM_TRY(style != nullptr ? IO_copy_path(gsv, style, &source) : PathJoin(gsv, installation, kStyleDirectory, &source));
  if (!IO_is_dir(source.c_str())) return ReportFailure(gsv, msg::kStyleDirectoryMissing, source);

  const PathBuffer& target = collection->paths.style_directory;
  if (!MakeDirectory(gsv, collection->path) || !MakeDirectory(gsv, target)) return kFailed;
  std::set<std::string> copied;
  const StatusCode status = CopyStyle(gsv, collection, source, &copied);
  // The next attempt would take half a style, or an empty directory, for a whole one.
  if (status != kOk || copied.empty()) {
    if (IO_rm_all(gsv, target.c_str()) == kOk) static_cast<void>(IO_rmdir(gsv, target.c_str()));
  }
  return status;
}

}  // namespace

StatusCode IdxCreateFromStyle(GlobalState* gsv, CollectionHandle* collection, const char* style) {
  if (IO_is_dir(collection->paths.style_directory.c_str())) return kOk;
  if (CreateStyle(gsv, collection, style) != kOk) {
    return ReportFailure(gsv, msg::kCollectionNotCreated, collection->path);
  }
  collection->created_from_style = true;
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
