/*
 * Tells which open handle has a given path and whether a collection lies there on disk. Handles
 * are compared by exact text, so a path has to go through IdxNormalisePath before IdxFindOpen;
 * CollFindByPath does this itself and combines both answers.
 */
#include "collection/opening/lookup.h"

#include <algorithm>
#include <string>

#include "collection/handles/root.h"
#include "collection/opening/preferences_file.h"
#include "collection/record/members.h"
#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "storage/channels/channel_layer.h"
#include "storage/files/path_list.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

// Inline members are passed over because they carry the path of their map file, and a search for
// that path would return a mere node of the map.
CollectionHandle* FindFirst(const RootObject* root, FunctionRef<bool(const CollectionHandle*)> matches) {
  for (CollectionHandle* collection : root->collections) {
    if (!collection->inline_member && matches(collection)) return collection;
  }
  return nullptr;
}

// Checks that the directories and files exist, not what they hold. The three style files are those
// that LoadTree opens.
bool IsTree(GlobalState* gsv, const std::string& path) {
  const auto is_directory = [&](const char* name) { return IO_is_dir((path + "/" + name).c_str()); };
  const auto has_style = [&](const char* extension) {
    return IO_file_exists(gsv, (path + "/" + kStyleDirectory + "/style." + extension).c_str());
  };
  return is_directory(kPddDirectory) && is_directory(kPartsDirectory) && has_style("ddd") && has_style("did") &&
         has_style("pdd");
}

// The test is to read the file, silenced because an ordinary file here is an answer and no error.
// The path list is freed on both outcomes.
bool IsPreferencesFile(GlobalState* gsv, const char* path) {
  const ScopedSilence silence(gsv);
  PathList* data_path = nullptr;
  PathBuffer descriptor;
  const StatusCode status = IdxReadPreferences(gsv, path, &data_path, &descriptor);
  IO_path_free(gsv, &data_path);
  return status == kOk;
}

}  // namespace

// The prefix is set aside while the rest is normalised, then put back: "@old/all.map" is handled
// as "old/all.map" and regains its "@".
StatusCode IdxNormalisePath(GlobalState* gsv, std::string_view path, PathBuffer* out) {
  if (!path.starts_with(kMapPrefix)) return IO_copy_path(gsv, path, out);
  ZUM_TRY(IO_copy_path(gsv, MapFileOf(path), out));
  return PathConcat(gsv, {path.substr(0, 1), *out}, out);
}

CollectionHandle* IdxFindOpen(const RootObject* root, std::string_view path) {
  return FindFirst(root, [&](const CollectionHandle* collection) { return collection->path.view() == path; });
}

StatusCode IdxCollectionProbe(GlobalState* gsv, const char* path) {
  PathBuffer descriptor;
  bool found = false;
  if (MapIsVirtualPath(gsv, path)) {
    // A map counts as found when its file exists; errors inside it show only when MapOpen reads
    // it.
    found = IO_file_exists(gsv, std::string(MapFileOf(path)).c_str());
  } else if (IO_is_dir(path)) {
    found = IdxSingleIndexPath(gsv, path, &descriptor) == kOk || IsTree(gsv, path);
  } else {
    found = IO_file_exists(gsv, path) && IsPreferencesFile(gsv, path);
  }
  return found ? kOk : kFailed;
}

StatusCode CollFindByPath(GlobalState* gsv, const RootObject* root, std::string_view path, CollectionHandle** out) {
  *out = nullptr;
  PathBuffer normal;
  if (IdxNormalisePath(gsv, path, &normal) != kOk) return kFailed;
  // A handle that is being opened or closed counts as not open, so an exact match of that sort
  // goes on to the probe below.
  const auto is_usable = [](const CollectionHandle* collection) { return !collection->going && !collection->opening; };
  CollectionHandle* exact = IdxFindOpen(root, normal);
  if (exact != nullptr && is_usable(exact)) {
    *out = exact;
    return kOk;
  }
  // A collection of exactly this path is another one than any whose path differs in case.
  if (IdxCollectionProbe(gsv, normal.c_str()) == kOk) return kOk;
  *out = FindFirst(root, [&](const CollectionHandle* collection) {
    // If "Letters" is asked for and only "letters" is open, the open one is returned, but only
    // because nothing was found at "Letters" itself.
    return is_usable(collection) && EqualIgnoringCase(gsv, collection->path, normal);
  });
  return *out != nullptr ? kOk : kFailed;
}

}  // namespace zum
