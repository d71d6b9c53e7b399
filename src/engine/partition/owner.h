// What partitions need to know of the collections that own them.
#pragma once

#include <cstdint>

#include "core/base/global_state.h"
#include "topic/sets/set_files.h"
#include "zum/qualify.h"

namespace zum {

struct SpanWordList;

/// The texts stay the collection's.
struct PartitionOwner {
  int number = 1;  ///< From 1. The primary ids of its documents have one less in their top byte.
  TopicIndexCollection place;
  SpanWordList* spanning_list = nullptr;
  const char* style_base = nullptr;        ///< Its style's files as its tables name them, without an extension.
  const char* descriptor_style = nullptr;  ///< The path of the open descriptor of its partition lists.
  std::uint32_t revision = 0;              ///< Of its partition list.
  void* session = nullptr;                 ///< The handle that the qualifier is told.
  ZumQualifyCallback qualifier = nullptr;
  void* qualifier_data = nullptr;
  const LngRecord* language = nullptr;  ///< That of its words, unless it is the instance's.
};

/// The collection layer sets `GlobalState::partition_owners` before it gives any partition a collection.
struct PartitionOwnerServices {
  PartitionOwner (*describe)(GlobalState* gsv, const CollectionHandle* collection);
};

/// Tells a collection how far the work on one of its partitions has come.
using ProgressNotice = void (*)(GlobalState* gsv, CollectionHandle* collection, int percent);

/// The defaults for a null collection.
inline PartitionOwner PrtOwner(GlobalState* gsv, const CollectionHandle* collection) {
  return collection != nullptr ? gsv->partition_owners->describe(gsv, collection) : PartitionOwner();
}

}  // namespace zum
