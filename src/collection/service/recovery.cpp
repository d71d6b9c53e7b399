#include "collection/service/recovery.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "collection/assists/about_file.h"
#include "collection/assists/assist_record.h"
#include "collection/handles/root.h"
#include "collection/partitions/descriptor.h"
#include "collection/queue/collection_lock.h"
#include "collection/queue/commit.h"
#include "collection/queue/morgue.h"
#include "collection/queue/work_files.h"
#include "collection/record/collection.h"
#include "collection/setup/directories.h"
#include "collection/status/collection_files.h"
#include "collection/topic_set/session_topic_set.h"
#include "core/base/function_ref.h"
#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/runtime/memory.h"
#include "core/runtime/message.h"
#include "core/tasks/task.h"
#include "engine/partition/partition.h"
#include "engine/partition/pruning.h"
#include "messages/collections.h"
#include "storage/files/directory.h"
#include "storage/files/file_system.h"
#include "storage/files/revisions.h"
#include "storage/paths/path.h"
#include "topic/sets/set_files.h"

namespace zum {
namespace {

/// The document numbers of a partition, as its own document table tells them.
struct Placement {
  std::uint32_t number = 0;
  DocIdRuns runs;
  std::uint16_t count = 0;
};

StatusCode ReadPlacement(GlobalState* gsv, CollectionHandle* collection, std::uint32_t number, Placement* out) {
  out->number = number;
  return RvyPartitionRuns(gsv, collection, number, &out->runs, &out->count);
}

bool Overlaps(const std::vector<DocIdRun>& taken, const DocIdRuns& runs) {
  return std::any_of(runs.begin(), runs.end(), [&](const DocIdRun& run) {
    return std::any_of(taken.begin(), taken.end(), [&](const DocIdRun& other) {
      return run.first < other.first + other.count && other.first < run.first + run.count;
    });
  });
}

/// Whether every document of `runs` is among those of `held`, whose runs come in order and do not overlap.
bool Holds(const DocIdRuns& held, const DocIdRuns& runs) {
  return std::all_of(runs.begin(), runs.end(), [&](const DocIdRun& run) {
    std::uint64_t next = run.first;
    const std::uint64_t end = std::uint64_t{run.first} + run.count;
    for (const DocIdRun& other : held) {
      const std::uint64_t after = std::uint64_t{other.first} + other.count;
      if (other.first <= next && next < after) next = after;
    }
    return next >= end;
  });
}

class Checker {
 public:
  Checker(GlobalState* gsv, CollectionHandle* collection, Recovery asked)
      : gsv_(gsv),
        collection_(collection),
        may_create_(asked == Recovery::kRepair),
        repairs_(may_create_ && collection->service_mode.has(Service::kRepair)),
        list_(gsv, gsv->root_heap) {}
  ~Checker() { PddFreeList(gsv_, &list_); }
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  /// Gives the message, unreported, of the first check that fails, or `kFailed` if that has none.
  StatusCode run() {
    if (!has_directories()) return msg::kDirectoriesCheckFailed;
    if (UtlDiskCheck(gsv_, collection_) != kOk) return kFailed;
    if (IdxMakeDirs(gsv_, collection_, {.create = may_create_, .writable = repairs_}, &changed_) != kOk) {
      return msg::kDirectoriesCheckFailed;
    }
    if (UtlAccessCheck(gsv_, collection_) != kOk) return msg::kAccessCheckFailed;
    ZUM_TRY(go_on());
    if (check_log() != kOk) return msg::kTransactionLogCheckFailed;
    ZUM_TRY(go_on());
    if (check_assists(kWordListExtension, AstWordListOpen) != kOk) return msg::kWordListCheckFailed;
    if (check_assists(kAboutExtension, AbtRefresh) != kOk) return msg::kAboutCheckFailed;
    if (check_descriptor() != kOk) return msg::kDescriptorCheckFailed;
    if (check_partitions() != kOk) return msg::kPartitionsCheckFailed;
    if (fell_back_ && bring_back() != kOk) return msg::kPartitionsCheckFailed;
    ZUM_TRY(go_on());
    // After a fall back the list is written even as it stands, so that no later repair takes the generation put aside
    // for one that a repair cut short has not replaced yet.
    if ((partitions_changed_ || fell_back_) && write_descriptor() != kOk) return kFailed;
    ZUM_TRY(go_on());
    return !repairs_ || QidxMarkUp(gsv_, collection_) == kOk ? kOk : kFailed;
  }

  bool repairs() const { return repairs_; }
  bool changed() const { return changed_ || partitions_changed_ || fell_back_; }

 private:
  StatusCode go_on() const { return TASK_wait(gsv_, TaskWaitKind::kYield) < kOk ? kFailed : kOk; }

  bool has_directories() const {
    const CollectionPaths& paths = collection_->paths;
    const std::array<const PathBuffer*, 4> needed = {&collection_->path, &paths.style_directory, &paths.pdd_directory,
                                                     &paths.parts_directory};
    bool all = true;
    for (const PathBuffer* directory : needed) {
      if (IO_is_dir(directory->c_str())) continue;
      ReportError(gsv_, msg::kRequiredDirectoryMissing, *directory);
      all = false;
    }
    return all;
  }

  /// A log that merely cannot be read at the moment is kept, with the work that it holds.
  StatusCode check_log() {
    TransactionLog log;
    const AllocationWatch memory(gsv_);
    const StatusCode status = TrnRead(gsv_, collection_, &log);
    has_logged_work_ = status == kOk && (!log.batches.empty() || !log.requests.empty());
    for (const WorkBatch& batch : log.batches)
      note_logged(batch);
    if (status != kLogDamaged || !repairs_ || memory.ran_short()) return status;
    changed_ = true;
    ReportError(gsv_, msg::kTransactionLogDamaged, collection_->path);
    ZUM_TRY(move_aside(collection_->paths.transaction_log.c_str()));
    return TrnCreate(gsv_, collection_);
  }

  /// A squeeze or a defragmentation draws a number for each item, and the batch names only the last. The items of a
  /// batch that replaces partitions are not replaced yet, whatever markers its work has put beside them.
  void note_logged(const WorkBatch& batch) {
    constexpr std::uint32_t kNumbers = kLastFileNumber + 1;
    const bool rewrites = batch.type == WorkType::kSqueeze || batch.type == WorkType::kDefragment;
    const std::size_t drawn = rewrites ? std::max<std::size_t>(batch.items.size(), 1) : 1;
    for (std::size_t earlier = 0; earlier < drawn; ++earlier) {
      logged_partitions_.insert((batch.partition + kNumbers - static_cast<std::uint32_t>(earlier)) % kNumbers);
    }
    if (rewrites || batch.type == WorkType::kMerge) {
      for (const std::string& item : batch.items)
        logged_items_.insert(PddNumberOfPath(item));
    }
  }

  /// Deletes the newest generations until `load` accepts one, or none is left.
  StatusCode check_assists(const char* extension, decltype(AbtRefresh)* load) {
    for (PathBuffer newest;;) {
      ZUM_TRY(ResolveGeneration(gsv_, collection_->assists.directory, extension, &newest));
      if (UTL_rev_missing(newest) || load(gsv_, collection_) == kOk) return kOk;
      if (!repairs_) return kFailed;
      changed_ = true;
      ZUM_TRY(IO_unlink(gsv_, newest.c_str(), IfMissing::kFail));
    }
  }

  StatusCode check_descriptor() {
    PathBuffer& newest = collection_->paths.current_descriptor;
    for (bool moved = false;; moved = true) {
      ZUM_TRY(ResolveGeneration(gsv_, collection_->paths.pdd_directory, kPddExtension, &newest));
      fell_back_ = moved;
      if (UTL_rev_missing(newest)) return !moved && awaits_first_commit() ? kOk : kFailed;
      const AllocationWatch memory(gsv_);
      if (PddReadList(gsv_, collection_, &list_) == kOk) {
        fell_back_ = moved || (repairs_ && morgue_holds_newer_list());
        return kOk;
      }
      // A want of memory says nothing of the list.
      if (!repairs_ || memory.ran_short() || !IO_path_exists(newest.c_str())) return kFailed;
      changed_ = true;
      ZUM_TRY(move_aside(newest.c_str()));
    }
  }

  /// A repair that was cut short may have put the newest generation aside and not yet written the list that takes its
  /// partitions back. One that went on to write it wrote it after every generation it had put aside (`install`).
  bool morgue_holds_newer_list() const {
    const std::int32_t aside = RvyNewestListAside(gsv_, collection_);
    return aside >= 0 && UTL_rev_newer(aside, PddNumberOfPath(collection_->paths.current_descriptor.view()));
  }

  /// A new collection has no descriptor yet, and one failure of its first work must not be the end of it.
  bool awaits_first_commit() const { return has_logged_work_ || HasWorkFiles(gsv_, collection_); }

  StatusCode check_partitions() {
    for (std::size_t i = list_.size(); i-- > 0;) {
      const StatusCode status = RvyPartitionCheck(gsv_, collection_, list_[i].number);
      if (status == kOk) continue;
      if (!repairs_ || status == kShortOfMemory) return kFailed;
      partitions_changed_ = true;
      const std::string path = PddPartitionPath(gsv_, collection_, list_[i].number);
      if (status == kTopicIndexDamaged) {
        delete_topic_index(IO_basename(path));
        continue;
      }
      for (const char* extension : {kDddExtension, kDidExtension})
        ZUM_TRY(move_aside((path + '.' + extension).c_str()));
      PddFreeNode(gsv_, &list_[i]);
      list_.erase(i);
    }
    return kOk;
  }

  /// The partitions in parts/ that neither the list nor a batch of the log names: those that a merge or a squeeze has
  /// marked as replaced apart from the rest.
  StatusCode find_unlisted(const std::set<std::uint32_t>& listed, std::vector<std::uint32_t>* unlisted,
                           std::vector<std::uint32_t>* replaced) {
    const int walked =
        IO_walkdir(gsv_, collection_->paths.parts_directory.c_str(), "????????.ddd", [&](const char* path) {
          const std::string_view stem = IO_stem(path);
          if (stem.find_first_not_of("0123456789") != std::string_view::npos) return kOk;
          const std::uint32_t number = PddNumberOfPath(path);
          if (listed.contains(number) || logged_partitions_.contains(number)) return kOk;
          const std::string marker = PddPartitionPath(gsv_, collection_, number) + '.' + kMergeMarkerExtension;
          if (logged_items_.contains(number) || !IO_path_exists(marker.c_str())) {
            unlisted->push_back(number);
          } else {
            replaced->push_back(number);
          }
          return kOk;
        });
    return walked < 0 ? kFailed : kOk;
  }

  /// After a fall back to an older generation of the list: the partitions that the lost ones named, which no batch of
  /// the log makes and no merge has replaced, go back into the list where their document numbers are free. The rest
  /// is kept aside where it is, and named.
  StatusCode bring_back() {
    ZUM_TRY(unmark_listed());
    std::vector<DocIdRun> taken;
    std::set<std::uint32_t> listed;
    // The ids of a listed partition whose runs cannot be read are not known, so nothing can be proved not to double
    // them.
    bool all_known = true;
    for (const PartitionNode& node : list_) {
      listed.insert(node.number);
      Placement placement;
      all_known = all_known && ReadPlacement(gsv_, collection_, node.number, &placement) == kOk;
      taken.insert(taken.end(), placement.runs.begin(), placement.runs.end());
    }

    std::vector<std::uint32_t> unlisted;
    std::vector<std::uint32_t> replaced;  // Marked by a merge or a squeeze.
    ZUM_TRY(find_unlisted(listed, &unlisted, &replaced));

    std::vector<Placement> found;
    for (const std::uint32_t number : unlisted) {
      Placement placement;
      const bool sound = RvyPartitionCheck(gsv_, collection_, number) == kOk &&
                         ReadPlacement(gsv_, collection_, number, &placement) == kOk && !placement.runs.empty();
      if (sound) {
        found.push_back(std::move(placement));
      } else {
        keep_aside(number);
      }
    }
    std::sort(found.begin(), found.end(),
              [](const Placement& a, const Placement& b) { return a.runs.front().first < b.runs.front().first; });
    std::vector<PartitionNode> nodes(list_.begin(), list_.end());
    std::vector<const Placement*> aside;
    const auto take = [&](const Placement& placement) {
      taken.insert(taken.end(), placement.runs.begin(), placement.runs.end());
      nodes.push_back({.number = placement.number,
                       .base = collection_->id_base() + placement.runs.front().first,
                       .document_count = placement.count});
      partitions_changed_ = true;
    };
    for (const Placement& placement : found) {
      // Two that claim the same documents are a batch done twice, or a merge and what it merged: neither is sure.
      const bool clashes =
          !all_known || Overlaps(taken, placement.runs) ||
          std::any_of(found.begin(), found.end(), [&](const Placement& other) {
            return other.number != placement.number && Overlaps({other.runs.begin(), other.runs.end()}, placement.runs);
          });
      if (clashes) {
        keep_aside(placement.number);
        aside.push_back(&placement);
        continue;
      }
      take(placement);
    }
    if (all_known) ZUM_TRY(bring_back_merged(replaced, aside, take, &taken));
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const PartitionNode& a, const PartitionNode& b) { return a.base < b.base; });
    PartitionList sorted(gsv_, gsv_->root_heap);
    for (const PartitionNode& node : nodes) {
      if (sorted.push_back(node) != kOk) return kFailed;
    }
    list_.swap(sorted);  // What `sorted` now holds are copies, which own nothing.
    return kOk;
  }

  /// A merge whose result was lost with the newer lists, and cannot be taken back because it holds documents that the
  /// older list names too, has marked its sources as replaced. A marked partition comes back where a result kept aside
  /// holds every one of its documents, and nothing listed claims them: what a squeeze made of it would not hold the
  /// documents that the squeeze dropped.
  StatusCode bring_back_merged(const std::vector<std::uint32_t>& replaced, const std::vector<const Placement*>& aside,
                               FunctionRef<void(const Placement&)> take, const std::vector<DocIdRun>* taken) {
    if (aside.empty()) return kOk;
    std::vector<Placement> sources;
    for (const std::uint32_t number : replaced) {
      Placement placement;
      if (RvyPartitionCheck(gsv_, collection_, number) != kOk ||
          ReadPlacement(gsv_, collection_, number, &placement) != kOk || placement.runs.empty()) {
        continue;
      }
      const bool merged = std::any_of(aside.begin(), aside.end(),
                                      [&](const Placement* result) { return Holds(result->runs, placement.runs); });
      if (merged) sources.push_back(std::move(placement));
    }
    for (const Placement& source : sources) {
      const bool clashes =
          Overlaps(*taken, source.runs) || std::any_of(sources.begin(), sources.end(), [&](const Placement& other) {
            return other.number != source.number && Overlaps({other.runs.begin(), other.runs.end()}, source.runs);
          });
      if (clashes) continue;
      const std::string marker = PddPartitionPath(gsv_, collection_, source.number) + '.' + kMergeMarkerExtension;
      ZUM_TRY(IO_unlink(gsv_, marker.c_str()));
      changed_ = true;
      take(source);
    }
    return kOk;
  }

  /// The replacement of a partition that the older list names was lost with the newer list, unless a batch of the log
  /// is still making it. Its merge marker would keep deletions in it from lasting.
  StatusCode unmark_listed() {
    for (const PartitionNode& node : list_) {
      if (logged_items_.contains(node.number)) continue;
      const std::string marker = PddPartitionPath(gsv_, collection_, node.number) + '.' + kMergeMarkerExtension;
      if (!IO_path_exists(marker.c_str())) continue;
      ZUM_TRY(IO_unlink(gsv_, marker.c_str()));
      changed_ = true;
    }
    return kOk;
  }

  /// Until the repair has written the list again, the collection must not take a commit that could hide what was put
  /// aside, so it is marked for repair before the first file goes, even where the repair began after a failed commit.
  StatusCode move_aside(const char* name) {
    // Marking the collection resets it, and `name` may be one of its own paths.
    const std::string file(name);
    if (!marked_ && IO_path_exists(file.c_str())) {
      // A state file that is there already keeps commits away.
      if (!IO_path_exists(collection_->paths.state_file.c_str())) {
        ZUM_TRY(QidxMarkDown(gsv_, collection_, CollectionStatus::kRepair));
      }
      marked_ = true;
    }
    return RvyMoveToMorgue(gsv_, collection_, file.c_str());
  }

  void keep_aside(std::uint32_t number) const {
    ReportError(gsv_, msg::kPartitionKeptAside, PddPartitionPath(gsv_, collection_, number),
                collection_->paths.parts_directory);
  }

  void delete_topic_index(std::string_view partition) const {
    const SessionTopicSet* set = collection_->root->topic_set;
    PathBuffer path;
    if (TopIndexFileName(gsv_, {ToNumber(collection_->state), collection_->path}, TopicSetRole::kSystem,
                         set != nullptr ? set->directory.c_str() : nullptr, partition, &path, false) == kOk) {
      static_cast<void>(IO_unlink(gsv_, path.c_str()));
    }
  }

  StatusCode write_descriptor() {
    PddClose(gsv_, collection_);
    collection_->partitions.swap(list_);
    ZUM_TRY(PddWrite(gsv_, collection_));
    return fell_back_ ? install() : InstallDescriptor(gsv_, collection_);
  }

  /// After a fall back the next number of the list may be that of a generation put aside. The new one then takes the
  /// number after the newest in the morgue, so that the morgue holds a newer one only while a repair that put it there
  /// has not yet written the list.
  StatusCode install() {
    CollectionPaths& paths = collection_->paths;
    const std::int32_t aside = RvyNewestListAside(gsv_, collection_);
    if (aside == kRevisionScanFailed) return kFailed;
    const std::int32_t next = UTL_rev_next_number(gsv_, paths.pdd_directory.c_str(), kPddPattern);
    if (aside == kNoRevision || next < 0 || !UTL_rev_newer(aside, next)) return InstallDescriptor(gsv_, collection_);
    PathBuffer after_aside;
    PathBuffer target;
    ZUM_TRY(UTL_rev_next(gsv_, paths.morgue_directory.c_str(), kPddPattern, kPddExtension, &after_aside));
    ZUM_TRY(PathJoin(gsv_, paths.pdd_directory, IO_basename(after_aside), &target));
    ZUM_TRY(IO_rename(gsv_, paths.temp_descriptor.c_str(), target.c_str()));
    paths.current_descriptor = target;
    return kOk;
  }

  GlobalState* gsv_;
  CollectionHandle* collection_;
  bool may_create_;
  bool repairs_;
  bool changed_ = false;
  bool partitions_changed_ = false;
  bool has_logged_work_ = false;
  bool marked_ = false;                        ///< The state file says that the collection is in repair.
  bool fell_back_ = false;                     ///< A damaged generation of the list has been moved aside.
  std::set<std::uint32_t> logged_partitions_;  ///< Those that the batches of the log make.
  std::set<std::uint32_t> logged_items_;       ///< Those that they replace.
  PartitionList list_;                         // Of the newest descriptor that can be read.
};

}  // namespace

StatusCode RvyRecover(GlobalState* gsv, CollectionHandle* collection, Recovery asked, bool* changed) {
  if (changed != nullptr) *changed = false;
  ScopedCollectionLock lock(gsv, collection);
  if (lock.take() != kOk) return kFailed;
  Checker checker(gsv, collection, asked);
  if (checker.repairs()) MSG_report(gsv, MessageLevel::kWarning, msg::kRecoveryBegins, collection->path);

  const StatusCode outcome = checker.run();
  if (outcome != kOk && checker.repairs()) {
    QidxMarkDown(gsv, collection, CollectionStatus::kDown);
    ReportError(gsv, msg::kRecoveryFailed, collection->path);
  } else if (outcome != kOk && outcome != kFailed) {
    MSG_vreport(gsv, MessageLevel::kError, outcome, MakeFormatArgs(collection->path));
  }
  lock.release();
  if (outcome == kOk && checker.repairs() && checker.changed()) {
    MSG_report(gsv, MessageLevel::kWarning, msg::kRecoveryChanged, collection->path);
    if (changed != nullptr) *changed = true;
  }
  PddClose(gsv, collection);
  PddTouchGenerations(gsv, collection);
  return outcome == kOk ? kOk : kFailed;
}

StatusCode RvyCommitFailed(GlobalState* gsv, CollectionHandle* collection) {
  ReportError(gsv, msg::kCommitFailed);
  return RvyRecover(gsv, collection, Recovery::kRepair);
}

}  // namespace zum
