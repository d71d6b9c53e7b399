/*
 * Works out where a collection's files lie and keeps the results in its CollectionPaths. What is
 * filled depends on the kind of collection: a directory tree gets every path, a preferences file
 * or a single index only its descriptor, and any other virtual collection none. The current
 * generation of a numbered file is looked up on disk, so such a path can go stale once a newer
 * generation is written.
 */
#include "collection/record/paths.h"

#include <string>

#include "collection/record/collection.h"
#include "core/base/characters.h"
#include "engine/partition/pruning.h"
#include "storage/channels/channel_layer.h"
#include "storage/files/file_system.h"
#include "storage/files/finder.h"
#include "storage/files/revisions.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

// Pairs a field with its name below the collection, so that one loop can fill the fields through
// pointers to members.
struct TreeEntry {
  PathBuffer CollectionPaths::*path;
  const char* name;
};

constexpr TreeEntry kTree[] = {
    {&CollectionPaths::style_directory, kStyleDirectory},  {&CollectionPaths::pdd_directory, kPddDirectory},
    {&CollectionPaths::temp_descriptor, "pdd/temp.pdd"},   {&CollectionPaths::work_directory, "work"},
    {&CollectionPaths::morgue_directory, "morgue"},        {&CollectionPaths::temp_directory, "temp"},
    {&CollectionPaths::topic_index_directory, "topicidx"}, {&CollectionPaths::parts_directory, kPartsDirectory},
    {&CollectionPaths::lock_file, "collectn.lck"},         {&CollectionPaths::state_file, "collectn.stp"},
    {&CollectionPaths::trans_directory, "trans"},          {&CollectionPaths::transaction_log, "trans/data.trn"},
    {&CollectionPaths::temp_log, "trans/temp.trn"},        {&CollectionPaths::log_file, "sysinfo.log"},
    {&CollectionPaths::log_lock, "sysinfo.lck"},
};

StatusCode BuildTreePaths(GlobalState* gsv, CollectionHandle* collection) {
  CollectionPaths& paths = collection->paths;
  for (const TreeEntry& entry : kTree)
    ZUM_TRY(PathConcat(gsv, {collection->path, "/", entry.name}, &(paths.*entry.path)));
  // This comes last because it reads pdd_directory, which the loop has just filled. kTree leaves
  // out current_descriptor, whose name depends on the files present.
  return ResolveGeneration(gsv, paths.pdd_directory, kPddExtension, &paths.current_descriptor);
}

StatusCode FindDescriptor(GlobalState* gsv, CollectionHandle* collection, std::string_view descriptor) {
  PathBuffer name;
  ZUM_TRY(PathAssign(gsv, descriptor, &name));
  ZUM_TRY(IO_set_extension(gsv, &name, kPddExtension, OldExtension::kKeep));
  PathBuffer* found = &collection->paths.current_descriptor;
  // A descriptor that is not found gives an empty path and still kOk, so callers must look at the
  // path itself.
  if (IO_findfile_in(gsv, nullptr, name.c_str(), collection->data_path, IO_FIND_DATA, found) != kOk) found->clear();
  return kOk;
}

}  // namespace

StatusCode IdxBuildPaths(GlobalState* gsv, CollectionHandle* collection, std::string_view descriptor) {
  if (collection->is_tree()) return BuildTreePaths(gsv, collection);
  // Must precede the test for virtual collections, which would refuse a preferences file that
  // counts as one.
  if (collection->state == CollectionState::kPreferencesFile) return FindDescriptor(gsv, collection, descriptor);
  if (collection->is_virtual()) return kFailed;
  return PathAssign(gsv, descriptor, &collection->paths.current_descriptor);
}

StatusCode IdxStylePath(GlobalState* gsv, const CollectionHandle* collection, std::string_view extension,
                        PathBuffer* out) {
  return PathConcat(gsv, {collection->paths.style_directory, "/style.", extension}, out);
}

StatusCode ResolveGeneration(GlobalState* gsv, const PathBuffer& directory, std::string_view extension,
                             PathBuffer* out) {
  const std::string pattern = "????????." + std::string(extension);
  // The result is built apart from *out, so that a failure leaves the caller's path as it was.
  PathBuffer newest;
  ZUM_TRY(PathConcat(gsv, {directory, "/", pattern}, &newest));
  if (IO_is_dir(directory.c_str())) {
    ZUM_TRY(UTL_rev_current(gsv, directory.c_str(), pattern.c_str(), extension, &newest));
  }
  *out = newest;
  return kOk;
}

StatusCode IdxSingleIndexPath(GlobalState* gsv, std::string_view path, PathBuffer* out) {
  // For "a/b.ft" this tries "a/b.ft/partind.pdd". After kFailed, out may already hold that path,
  // since it is assigned before the file is looked for.
  const bool found = EqualIgnoringCase(gsv, IO_extension(path), ".ft") && out->assign({path, "/partind.pdd"}) &&
                     IO_file_exists(gsv, out->c_str());
  return found ? kOk : kFailed;
}

}  // namespace zum
