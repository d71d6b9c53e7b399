/*
 * Ties the engine's topic index calls to the topic set bound to the collection's root. Building,
 * rebuilding and moving each ask `IndexedTopicSet` first, and an empty answer makes them succeed
 * without doing anything.
 */
#include "collection/work/topic_indexes.h"

#include "collection/handles/root.h"
#include "collection/topic_set/session_topic_set.h"
#include "engine/merging/topic_index_build.h"

namespace zum {
namespace {

// The result only points into `topic_set` and the root object, so the string must live until the
// engine call returns. The callers therefore keep it in a local variable.
SidTopics TopicsOf(RootObject* root, const std::string& topic_set) {
  return {.topic_set = topic_set.c_str(), .compiled = &root->topic_list, .set_changed = &root->topic_set_changed};
}

}  // namespace

std::string IndexedTopicSet(const CollectionHandle* collection) {
  const SessionTopicSet* set = collection->root->topic_set;
  // The generation's file is what must exist, but the directory is what is returned.
  return set != nullptr && IO_path_exists(set->generation.c_str()) ? set->directory.c_str() : "";
}

StatusCode BuildTopicIndex(GlobalState* gsv, Partition* partition) {
  const std::string set = IndexedTopicSet(partition->collection);
  return set.empty() ? kOk : SidBuild(gsv, partition, kStyleBase, TopicsOf(partition->collection->root, set));
}

StatusCode RebuildTopicIndex(GlobalState* gsv, CollectionHandle* collection, const char* path) {
  const std::string set = IndexedTopicSet(collection);
  return set.empty() ? kOk : SidRebuild(gsv, collection, path, kStyleBase, TopicsOf(collection->root, set));
}

StatusCode MoveTopicIndex(GlobalState* gsv, const CollectionHandle* collection, std::string_view from,
                          std::string_view to) {
  const std::string set = IndexedTopicSet(collection);
  return set.empty() ? kOk : SidMove(gsv, collection, set.c_str(), from, to);
}

}  // namespace zum
