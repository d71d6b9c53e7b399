/*
 * Binds a directory of topics to the root object and loads it again when its file changes.
 * `TopicSetOpen` makes the binding and leaves the loading to `TopicSetRefresh`, which compares the
 * recorded file stamp with the file, loads on a difference and then marks what was built on the
 * old topics. The open sets belong to the global state and not to the binding, so a load replaces
 * them for everything that uses that state.
 */
#include "collection/topic_set/session_topic_set.h"

#include <cstring>
#include <optional>
#include <utility>

#include "collection/handles/root.h"
#include "core/runtime/message.h"
#include "engine/partition/partition_set.h"
#include "engine/retrieval/retrieval.h"
#include "engine/topic_build/topic_list.h"
#include "messages/collection_work.h"
#include "messages/collections.h"
#include "storage/database/database.h"
#include "storage/files/file_system.h"
#include "topic/model/topic_set.h"
#include "topic/model/topic_state.h"
#include "topic/sets/knowledge_base.h"
#include "topic/sets/set_files.h"

namespace zum {
namespace {

constexpr std::size_t kMaxDirectory = 246;

using MajorStamp = std::optional<std::uint32_t>;

StatusCode ReadMajorStamp(GlobalState* gsv, MajorStamp* out) {
  // `emplace` runs before the call, so the stamp has a value whenever there is a system set.
  // Without one it stays empty, and that is no failure.
  TopicSet* set = TopSetOfKind(gsv, TopicSetRole::kSystem);
  return set != nullptr ? TopGetInfo(gsv, set, TopicSetInfo::kMajorStamp, &out->emplace(0)) : kOk;
}

bool IsCurrent(GlobalState* gsv, const SessionTopicSet& bound) {
  return !TopicSetMissing(gsv, bound.generation) && bound.file_time != kNoFileStamp &&
         StampOfFile(bound.generation.c_str()) == bound.file_time;
}

void FreeTopicList(RootObject* root) {
  XidBuildArgs build = {.list = std::exchange(root->topic_list, nullptr)};
  XidFree(root->gsv, &build);
}

StatusCode Load(RootObject* root, SessionTopicSet* bound) {
  GlobalState* gsv = root->gsv;
  FreeTopicList(root);
  TopCloseSets(gsv);
  if (TopOpenSets(gsv, bound->directory.c_str(), nullptr) != kOk) {
    // Queries are parsed into the open set, so they need at least an empty one.
    static_cast<void>(TopOpenSets(gsv, nullptr, nullptr));
    return kFailed;
  }
  bound->file_time = StampOfFile(bound->generation.c_str());
  return bound->file_time != kNoFileStamp ? kOk : kFailed;
}

// Each is opened again, for the new set, when it is next needed.
void CloseTopicIndexes(GlobalState* gsv) {
  std::uint32_t cursor = 0;
  while (Partition* partition = PrtListNext(gsv, &cursor)) {
    if (partition->sid != nullptr) QDB_close(gsv, std::exchange(partition->sid, nullptr));
  }
}

StatusCode Release(SessionTopicSet* bound) {
  ObjFree(bound->root->gsv, bound);
  return kOk;
}

}  // namespace

StatusCode TopicSetOpen(RootObject* root, const char* directory, MissingTopicSet if_missing) {
  GlobalState* gsv = root->gsv;
  // Tested before anything is bound, so the root stays as it was. A path of 246 characters still
  // passes.
  if (std::strlen(directory) > kMaxDirectory) {
    ReportError(gsv, msg::kTopicSetPathTooLong, kMaxDirectory);
    return if_missing == MissingTopicSet::kKeep ? kFailed : kOk;
  }
  root->topic_set = ObjNew<SessionTopicSet, Release>(gsv, nullptr);
  if (root->topic_set == nullptr) return kFailed;
  static_cast<void>(root->topic_set->directory.assign(directory));
  // A failed refresh that dropped the binding has also set `root->topic_set` to null, so there is
  // nothing to undo here.
  ZUM_TRY(TopicSetRefresh(root));

  if (if_missing == MissingTopicSet::kDrop && TopicSetMissing(gsv, root->topic_set->generation)) {
    ReportError(gsv, msg::kTopicSetDirectoryEmpty, directory);
    TopicSetClose(root);
  }
  return kOk;
}

void TopicSetClose(RootObject* root) {
  FreeTopicList(root);
  if (root->topic_set != nullptr) Release(std::exchange(root->topic_set, nullptr));
}

StatusCode TopicSetRefresh(RootObject* root, TopicSetUsers users) {
  GlobalState* gsv = root->gsv;
  SessionTopicSet* bound = root->topic_set;
  if (bound == nullptr || IsCurrent(gsv, *bound)) return kOk;

  MajorStamp before;
  MajorStamp after;
  // `Load` closes the open sets, so the old stamp has to be read before it and the new one after.
  if (TopicSetRead(gsv, bound->directory.c_str(), &bound->generation) == kOk &&
      (ReadMajorStamp(gsv, &before) != kOk || Load(root, bound) != kOk || ReadMajorStamp(gsv, &after) != kOk)) {
    TopicSetClose(root);
    return kFailed;
  }
  // With `kLeave` the topics are new, but the root's flag, the partitions' indexes and the
  // retrievals are left untouched.
  if (users == TopicSetUsers::kLeave) return kOk;

  root->topic_set_changed = true;
  CloseTopicIndexes(gsv);
  // Equal stamps let the retrievals keep their topic index. An empty `before`, as when no system
  // set was open, never counts as equal, even if `after` is empty too.
  if (before.has_value() && before == after) return kOk;
  ObjectId cursor = 0;
  while (Retrieval* retrieval = PretNext(gsv, &cursor))
    retrieval->topic_index_stale = true;
  return kOk;
}

}  // namespace zum
