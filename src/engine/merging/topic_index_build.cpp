/*
 * Creates the topic index of a partition, stamps it to match the partition's word index, and
 * evaluates the system topic set into it. SidBuild() works on a partition that the caller has open
 * and leaves the index open in it, while SidRebuild() opens the tables itself and closes the index
 * when it is done. SidPath() alone decides the file's name, so creating and moving an index agree
 * on it. A compiled topic list can pass from one build to the next through SidTopics.
 */
#include "engine/merging/topic_index_build.h"

#include <string>
#include <utility>

#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "engine/partition/index_header.h"
#include "engine/partition/owner.h"
#include "engine/partition/partition.h"
#include "engine/partition/topic_index.h"
#include "engine/topic_build/topic_list.h"
#include "engine/word_merge/maintenance.h"
#include "messages/collections.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/database/packing.h"
#include "storage/files/file_system.h"
#include "storage/paths/path.h"
#include "text/documents/document_table.h"
#include "topic/sets/set_files.h"

namespace zum {
namespace {

constexpr char kSidExtension[] = "sid";

StatusCode EvaluateTopics(GlobalState* gsv, Partition* partition, const SidTopics& topics) {
  // The list is taken out of the caller's slot, which stays null during the build, so another task
  // cannot use or free it meanwhile.
  XidBuildArgs build = {.set = TopSetOfKind(gsv, TopicSetRole::kSystem),
                        .list = topics.compiled != nullptr ? std::exchange(*topics.compiled, nullptr) : nullptr,
                        .partition = partition};
  const ScopeGuard free_list([&] { XidFree(gsv, &build); });
  // Reads the flag and clears it in one step. A list compiled from the old set is freed, and the
  // next line then makes a new one.
  if (topics.set_changed != nullptr && std::exchange(*topics.set_changed, false)) XidFree(gsv, &build);
  if (build.list == nullptr) ZUM_TRY(XidNew(gsv, &build));
  // If this fails, the guard frees the list and the slot stays null, so the next build compiles
  // its own.
  ZUM_TRY(XidBuild(gsv, build));
  if (topics.compiled != nullptr) {
    // Another task may have built a partition meanwhile; the list that it left is freed.
    std::swap(*topics.compiled, build.list);
  }
  return kOk;
}

StatusCode Build(GlobalState* gsv, Partition* partition, const char* style_base, const SidTopics& topics) {
  ZUM_TRY(SidCreate(gsv, partition->collection, topics.topic_set, partition->path(), style_base, &partition->sid));
  // SidCreate() answers kOk with no handle when the file could not be created. The partition then
  // goes without a topic index, which is no failure.
  if (partition->sid == nullptr) return kOk;
  std::uint32_t did_stamp = 0;
  // Read from the word index, which must therefore be open in partition->did.
  ZUM_TRY(FwDidStampGet(gsv, partition->did, &did_stamp));
  ZUM_TRY(PrtTopicIndexStamp(gsv, partition->sid, TopicSetRole::kSystem, partition->document_count, partition->name,
                             did_stamp));
  return EvaluateTopics(gsv, partition, topics);
}

StatusCode OpenTable(GlobalState* gsv, const char* partition, const char* extension, QdbHandle** out) {
  PathBuffer path;
  ZUM_TRY(PartitionFile(gsv, partition, extension, &path));
  return QDB_open(gsv, out, path.c_str(), QdbOpenFlag::kSequential);
}

}  // namespace

// Only the stem of `path` enters the name. The place comes from the collection's owner, not from
// the partition's directory.
StatusCode SidPath(GlobalState* gsv, const CollectionHandle* collection, const char* topic_set, std::string_view path,
                   PathBuffer* out) {
  return TopIndexFileName(gsv, PrtOwner(gsv, collection).place, TopicSetRole::kSystem, topic_set, IO_stem(path), out,
                          true);
}

// A file that cannot be created is reported but still answers kOk, with *out null, so callers must
// test the handle. Only trouble with the paths is a failure.
StatusCode SidCreate(GlobalState* gsv, const CollectionHandle* collection, const char* topic_set, std::string_view path,
                     const char* style_base, QdbHandle** out) {
  *out = nullptr;
  PathBuffer file;
  PathBuffer style;
  ZUM_TRY(SidPath(gsv, collection, topic_set, path, &file));
  ZUM_TRY(PathBeside(gsv, path, style_base, &style));
  ZUM_TRY(PartitionFile(gsv, style, kSidExtension, &style));
  // A style that the partition names by a relative path is named so by its index too, so that both can be moved.
  const std::string descriptor = IO_is_absolute(style_base) ? std::string(style) : PathFromFile(gsv, style, file);
  // An index that already has this name is replaced.
  if (QDB_create(gsv, out, file.c_str(), QdbExisting::kReplace, QdbOpenFlag::kSequential, descriptor.c_str()) != kOk) {
    ReportError(gsv, msg::kTopicIndexNotCreated, collection != nullptr ? PrtOwner(gsv, collection).place.path : path);
  }
  return kOk;
}

// After a failure the unfinished index may still be open in partition->sid, and the caller has to
// delete it, as the guard in SidRebuild() does.
StatusCode SidBuild(GlobalState* gsv, Partition* partition, const char* style_base, const SidTopics& topics) {
  return Build(gsv, partition, style_base, topics) == kOk ? kOk : kFailed;
}

StatusCode SidRebuild(GlobalState* gsv, CollectionHandle* collection, const char* path, const char* style_base,
                      const SidTopics& topics) {
  Partition partition;
  partition.collection = collection;
  const ScopeGuard release([&] {
    QDB_delete(gsv, std::exchange(partition.sid, nullptr));
    PrtClose(gsv, &partition);
    PrtForgetPath(gsv, &partition);
  });
  ZUM_TRY(PrtSetPath(gsv, &partition, PathWithoutExtension(path)));
  ZUM_TRY(OpenTable(gsv, path, kDddExtension, &partition.ddd));
  ZUM_TRY(OpenTable(gsv, path, kDidExtension, &partition.did));
  // Build() stamps the index with this count, so it has to be known before SidBuild() is called.
  ZUM_TRY(DlstDocCount(gsv, partition.ddd, &partition.document_count));
  ZUM_TRY(SidBuild(gsv, &partition, style_base, topics));
  // The exchange empties partition.sid before the guard runs; otherwise the guard would delete the
  // finished index.
  return QDB_close(gsv, std::exchange(partition.sid, nullptr));
}

StatusCode SidMove(GlobalState* gsv, const CollectionHandle* collection, const char* topic_set, std::string_view from,
                   std::string_view to) {
  PathBuffer old_file;
  PathBuffer new_file;
  ZUM_TRY(SidPath(gsv, collection, topic_set, from, &old_file));
  ZUM_TRY(SidPath(gsv, collection, topic_set, to, &new_file));
  // A partition without a topic index has nothing to move, and that counts as success.
  if (!IO_path_exists(old_file.c_str())) return kOk;
  ScopedQdb table(gsv);
  ZUM_TRY(table.open(old_file.c_str(), QdbOpenFlag::kUpdate));
  // The index holds its partition's name inside as well, as a bare stem. It is rewritten while the
  // table is open for update, before the handle is given up to the renaming.
  ZUM_TRY(QDBN_write_string(gsv, table.get(), kTopicIndexNameField, 0, std::string(IO_stem(to)).c_str()));
  return QDB_rename(gsv, table.release(), IO_basename(new_file).data());
}

}  // namespace zum
