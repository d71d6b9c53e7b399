// One open collection. Its fields are grouped by the module that keeps them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "collection/handles/handle.h"
#include "collection/record/paths.h"
#include "collection/record/policy_mode.h"
#include "core/base/flags.h"
#include "core/dates/clock.h"
#include "core/doclist/doc_id.h"
#include "core/runtime/heap_vector.h"
#include "engine/indexing/index_build.h"
#include "platform/file_system.h"
#include "storage/database/types.h"
#include "storage/files/file_system.h"
#include "zum/collections.h"

namespace zum {

struct Partition;
struct PathList;
struct PtlSession;
struct PtlTable;
struct SpanWordList;
struct Task;

inline constexpr std::uint32_t kDocIdsPerCollection = 1U << 24;

/// What kind of collection it is. Fixed at the open.
enum class CollectionState : std::int16_t {
  kDirectory = ZUM_COLLECTION_DIRECTORY,
  kPreferencesFile = ZUM_COLLECTION_PREFERENCES_FILE,
  kVirtual = ZUM_COLLECTION_VIRTUAL,
  kSingleIndex = ZUM_COLLECTION_SINGLE_INDEX,
  kOldVersion = ZUM_COLLECTION_OLD_VERSION,
};

/// What the state file says.
enum class CollectionStatus : std::int16_t { kUp = 0, kDown = 1, kRepair = 2 };

/// The kinds of background work that a collection may do.
enum class Service : std::uint16_t {
  kNone = ZUM_SERVICE_NONE,  ///< Counts only by itself.
  kIndex = ZUM_SERVICE_INDEX,
  kOptimize = ZUM_SERVICE_OPTIMIZE,
  kAssists = ZUM_SERVICE_ASSISTS,
  kHousekeeping = ZUM_SERVICE_HOUSEKEEPING,
  kDelete = ZUM_SERVICE_DELETE,
  kBackup = ZUM_SERVICE_BACKUP,
  kRepair = ZUM_SERVICE_REPAIR,
  kPurge = ZUM_SERVICE_PURGE,
};
ZUM_FLAG_SET(ServiceMode, Service)

/// One partition of a collection's list.
struct PartitionNode {
  std::uint32_t number = 0;        ///< Its name.
  std::uint32_t base = 0;          ///< The primary id of its first document, by which the list is ordered.
  Partition* partition = nullptr;  ///< Null until it is opened.
  FileStamp ddd_stamp = kNoFileStamp;
  FileStamp did_stamp = kNoFileStamp;  ///< Changes only when another partition has got its number.
  std::uint16_t document_count = 0;
  bool merging = false;                 ///< It is an item of a running merge.
  const char* explicit_path = nullptr;  ///< Outside a directory tree. The node's own, in the root heap.
};

/// Which generation of the partition descriptor the list shows.
struct DescriptorState {
  PathBuffer loaded;  ///< Empty when none.
  FileStamp loaded_stamp = kNoFileStamp;
  DATE refresh_date = kNoDate;
  SystemTime load_clock = 0;   ///< Of the last load, or the last check of the partitions.
  std::uint32_t revision = 0;  ///< Rises when documents are renumbered.
  std::uint32_t highest_partition = 0;
  bool changing = false;  ///< The list is being rebuilt, perhaps beneath a callback.
  /// The descriptor directory when it was last listed, and the newest descriptor found then. Set only while a
  /// later change of the directory could not bear the same stamp.
  std::optional<platform::ChangeStamp> listed;
  PathBuffer listed_newest;
};

/// The name and the two texts of a field of the about file, in the internal character set.
using AboutField = ZumAboutField;

/// The collection's assists directory.
struct AssistRecord {
  PathBuffer directory;
  PathBuffer word_list_path;  ///< This and `about_path` hold their pattern while there is no generation.
  PathBuffer word_list_temp_path;
  PathBuffer about_path;
  QdbHandle* word_list = nullptr;
  FileStamp word_list_stamp = kNoFileStamp;
  std::int32_t word_count = 0;
  FieldId FWWORD = kNoField;
  FieldId CASEDEX = kNoField;
  FieldId STEMDEX = kNoField;
  FieldId SOUNDEX = kNoField;
  HeapVector<AboutField> about_fields;
};

/// Its vectors and texts lie in the root heap.
struct CollectionHandle : ZumCollectionObject {
  /// Whether it has a directory tree, and so can be changed.
  bool is_tree() const { return state == CollectionState::kDirectory || state == CollectionState::kOldVersion; }
  bool is_virtual() const { return state == CollectionState::kVirtual; }
  bool has_service() const { return service_mode != Service::kNone; }
  /// Whether the application wants notices of this kind.
  bool wants(std::uint16_t notice_kind) const { return notify != nullptr && (notify_mask & notice_kind) != 0; }
  /// Where its range of `DocId`s and primary ids begins. Its first document has one more.
  DocId id_base() const { return (number - 1U) * kDocIdsPerCollection; }
  DocId first_document() const { return id_base() + 1; }

  void* user_data = nullptr;
  std::uint16_t number = 0;     ///< From 1; 0 for a virtual collection.
  std::uint16_t use_count = 1;  ///< One for being open, and one for the service task.
  CollectionState state = CollectionState::kDirectory;
  bool read_only = false;           ///< By its kind or by its policy file, whatever the mode.
  bool created_from_style = false;  ///< By this open.
  bool opening = false;             ///< Its open has not returned yet.
  bool inline_member = false;       ///< A virtual collection that is only a node of the map at its path.
  bool on_stub_gateway = false;
  PathBuffer given_path;  ///< As the application wrote it.
  PathBuffer path;        ///< Normalised; collections are compared by it.
  const char* name = nullptr;
  CollectionPaths paths;
  PathList* data_path = nullptr;  ///< Of a preferences file.

  PolicyMode* mode = nullptr;   ///< The one in force.
  PolicyMode* modes = nullptr;  ///< All of them, the newest first.

  ZumCollectionCallback notify = nullptr;
  void* notify_data = nullptr;
  std::uint16_t notify_mask = 0;
  ZumLockMethod lock_method = nullptr;
  void* lock_data = nullptr;
  ZumQualifyCallback qualifier = nullptr;
  void* qualifier_data = nullptr;

  QdbHandle* style_ddd = nullptr;  ///< Outside a directory tree, the descriptor of the first partition's table.
  QdbHandle* style_did = nullptr;
  QdbHandle* style_pdd = nullptr;
  PtlSession* gateway_session = nullptr;
  PtlTable* document_table = nullptr;
  HeapVector<ZumSchemaField> schema;
  FwiJob index_builder;
  AssistRecord assists;

  HeapVector<PartitionNode> partitions;
  DescriptorState descriptor;
  DocId next_document_base = 0;  ///< Of the next partition to be opened.
  SpanWordList* spanning_list = nullptr;

  HeapVector<CollectionHandle*> members;  ///< Of a virtual collection.

  CollectionStatus status = CollectionStatus::kUp;
  std::uint32_t temp_counter = 0;
  /// The process whose id leads the handle's temporary numbers; 0 for none.
  std::uint32_t temp_process = 0;
  bool log_written = false;

  ServiceMode service_mode = Service::kNone;
  Task* service_task = nullptr;
  Task* waiting_task = nullptr;  ///< Waits for the service task to become idle.
  SystemTime last_idle = 0;      ///< 0: a service step is due now.
  SystemTime last_disk_check = 0;
  bool disk_ok = true;
  bool stepping = false;    ///< A service step is under way, perhaps beneath a callback.
  bool optimizing = false;  ///< `ZumAdminOptimize` has changed the mode for its run.
  bool work_now = false;    ///< An exported call is running the work itself.
  /// The batches whose work or commit failed in this process, and the last of them, so that a call that ran them can
  /// tell which.
  struct FailedBatches {
    void note(std::string_view batch_work, std::uint32_t batch_number) {
      ++count;
      work = batch_work;
      number = batch_number;
    }
    std::uint32_t count = 0;
    std::string_view work;  ///< As the transaction log names it.
    std::uint32_t number = 0;
  } failed_batches;

  DATE work_time = kNoDate;  ///< Of the last scheduling, by the clock of the collection's file system.
  std::uint8_t fairness = 0;
  std::uint32_t consecutive_cleans = 0;
  std::uint32_t items_given_up = 0;           ///< All told, of the work that failed too often.
  HeapVector<std::uint32_t> work_partitions;  ///< Those that the transaction log refers to.
};

}  // namespace zum
