// Removing the files that a collection has replaced, once nobody can be expected to read them any more.
#include <algorithm>
#include <string>
#include <vector>

#include "collection/assists/assist_record.h"
#include "collection/handles/root.h"
#include "collection/partitions/partition_list.h"
#include "collection/queue/morgue.h"
#include "collection/topic_set/session_topic_set.h"
#include "collection/work/executors.h"
#include "collection/work/progress.h"
#include "collection/work/topic_indexes.h"
#include "core/dates/clock.h"
#include "engine/partition/owner.h"
#include "engine/partition/pruning.h"
#include "storage/files/directory.h"
#include "storage/files/file_system.h"
#include "storage/files/revisions.h"
#include "storage/paths/path.h"
#include "topic/sets/set_files.h"

namespace zum {
namespace {

constexpr std::size_t kMaxLeftoversPerRun = 100;
constexpr std::uint32_t kTempFileSeconds = 86400;

class Housekeeper {
 public:
  Housekeeper(GlobalState* gsv, CollectionHandle* collection) : gsv_(gsv), collection_(collection) {}

  StatusCode run() {
    ZUM_TRY(remove_descriptors());
    ZUM_TRY(remove_assists(kWordListExtension, kWordListPattern));
    ZUM_TRY(remove_assists(kAboutExtension, kAboutPattern));
    ZUM_TRY(remove_topic_indexes());
    if (collection_->work_time == kNoDate) collection_->work_time = DT_now(gsv_);
    bool removed = false;
    ZUM_TRY(remove_partitions(&removed));
    ZUM_TRY(remove_temporary_files());
    return removed ? kLeftoversRemoved : kOk;
  }

 private:
  bool is_older(const char* path, std::uint32_t seconds, DATE now) const {
    DATE changed = kNoDate;
    return IO_file_time(gsv_, path, &changed) == kOk && changed != kNoDate && std::uint64_t{changed} + seconds < now;
  }

  bool is_old(const char* path) const {
    return is_older(path, collection_->mode->housekeeping_age, collection_->work_time);
  }

  bool is_in_use(std::uint32_t partition) const {
    const auto& listed = collection_->partitions;
    const auto& logged = collection_->work_partitions;
    return std::any_of(listed.begin(), listed.end(),
                       [&](const PartitionNode& node) { return node.number == partition; }) ||
           std::find(logged.begin(), logged.end(), partition) != logged.end();
  }

  /// What cannot be removed is reported, and left for the next run.
  StatusCode remove_where(const std::string& directory, const char* pattern, FunctionRef<bool(const char*)> unwanted,
                          RemoveFlags flags = {}) const {
    if (!IO_is_dir(directory.c_str())) return kOk;
    const int walked = IO_walkdir(gsv_, directory.c_str(), pattern, [&](const char* path) {
      if (unwanted(path)) static_cast<void>(IO_rm_literal(gsv_, path, flags));
      return kOk;
    });
    return walked < 0 ? kFailed : kOk;
  }

  StatusCode remove_descriptors() const {
    const std::uint32_t current = PddNumberOfPath(collection_->paths.current_descriptor);
    return remove_where(collection_->paths.pdd_directory.c_str(), kPddPattern,
                        [&](const char* path) { return PddNumberOfPath(path) < current && is_old(path); });
  }

  StatusCode remove_assists(const char* extension, const char* pattern) const {
    const PathBuffer& directory = collection_->assists.directory;
    PathBuffer current;
    if (ResolveGeneration(gsv_, directory, extension, &current) != kOk) return kFailed;
    // The newest may have been installed since it was looked for.
    return remove_where(directory.c_str(), pattern, [&](const char* path) {
      return PddNumberOfPath(path) < PddNumberOfPath(current) && is_old(path);
    });
  }

  StatusCode remove_topic_indexes() const {
    const std::string set = IndexedTopicSet(collection_);
    if (set.empty()) return kOk;
    const std::string generation(IO_stem(collection_->root->topic_set->generation));
    PathBuffer index;
    if (TopIndexFileName(gsv_, PrtOwner(gsv_, collection_).place, TopicSetRole::kSystem, set.c_str(), "00000000",
                         &index, false) != kOk) {
      return kOk;
    }
    const std::string directory(IO_dirname(index));
    ZUM_TRY(remove_where(directory, "????????.sid",
                         [&](const char* path) { return !is_in_use(PddNumberOfPath(path)) && is_old(path); }));
    const auto is_of_replaced_set = [&](const char* path) {
      const std::string name(IO_basename(path));
      return name != generation && IO_is_dir(path) &&
             is_old((set + '/' + name + '.' + TopSetExtension(TopicSetRole::kSystem)).c_str());
    };
    return remove_where(std::string(IO_dirname(directory)), "*", is_of_replaced_set, Remove::kRecursive);
  }

  /// A generation of the list that recovery has put aside tells a later repair, while it is newer than the current one,
  /// that the repair which put it there was cut short (`RvyRecover`). A repair that writes the list writes it after
  /// what it has put aside, or under the same number, and the next commit goes past that: once the collection is up,
  /// and the current generation is the newer, the repair is over and what it put aside goes.
  StatusCode remove_settled_generations() const {
    const CollectionPaths& paths = collection_->paths;
    if (collection_->status != CollectionStatus::kUp || IO_path_exists(paths.state_file.c_str()) ||
        !IO_is_dir(paths.morgue_directory.c_str())) {
      return kOk;
    }
    PathBuffer newest;
    ZUM_TRY(ResolveGeneration(gsv_, paths.pdd_directory, kPddExtension, &newest));
    if (UTL_rev_missing(newest)) return kOk;
    const std::uint32_t current = PddNumberOfPath(newest);
    return remove_where(paths.morgue_directory.c_str(), kPddPattern,
                        [&](const char* path) { return UTL_rev_newer(current, PddNumberOfPath(path)); });
  }

  /// Only a merge marker shows that a partition has been replaced; one without may be a commit's next.
  StatusCode remove_partitions(bool* removed) const {
    const char* parts = collection_->paths.parts_directory.c_str();
    // A generation of the list in the morgue means that recovery had to rebuild the list, which may not name all that
    // still holds documents until the repair has settled.
    ZUM_TRY(remove_settled_generations());
    if (RvyNewestListAside(gsv_, collection_) != kNoRevision) return kOk;
    std::vector<std::string> markers;
    const int walked = IO_walkdir(gsv_, parts, "????????.mrg", [&](const char* marker) {
      const std::uint32_t number = PddNumberOfPath(marker);
      // A list that has been closed meanwhile would make every partition seem unused.
      const bool replaced = !collection_->descriptor.loaded.empty() &&
                            number < collection_->descriptor.highest_partition && !is_in_use(number);
      const bool numbered = IO_stem(marker).find_first_not_of("0123456789") == std::string_view::npos;
      if (markers.size() < kMaxLeftoversPerRun && numbered && replaced && is_old(marker)) markers.emplace_back(marker);
      return kOk;
    });
    if (walked < 0) return kFailed;
    if (!markers.empty() && !listed_spans()) return kOk;

    // The marker goes last, so that a removal that is cut short is taken up again.
    for (const std::string& marker : markers) {
      if (!is_held(PddNumberOfPath(marker))) continue;
      const std::string pattern = std::string(IO_stem(marker)) + ".*";
      const int cleared = IO_walkdir(gsv_, parts, pattern.c_str(), [&](const char* path) {
        return path == marker ? kOk : IO_rm_literal(gsv_, path);
      });
      if (cleared == kOk && IO_unlink(gsv_, marker.c_str()) == kOk) *removed = true;
    }
    return kOk;
  }

  /// From the first document number to the last that each listed partition holds. `false` when one cannot be read.
  bool listed_spans() const {
    spans_.clear();
    for (const PartitionNode& node : collection_->partitions) {
      DocIdRuns runs;
      std::uint16_t count = 0;
      if (RvyPartitionRuns(gsv_, collection_, node.number, &runs, &count) != kOk) return false;
      if (!runs.empty()) spans_.push_back({runs.front().first, std::uint64_t{runs.back().first} + runs.back().count});
    }
    // Spans that meet or overlap are joined, so that a run is held where one joined span holds the whole of it.
    std::sort(spans_.begin(), spans_.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
    std::vector<Span> joined;
    for (const Span& span : spans_) {
      if (!joined.empty() && span.first <= joined.back().end) {
        joined.back().end = std::max(joined.back().end, span.end);
      } else {
        joined.push_back(span);
      }
    }
    spans_.swap(joined);
    return true;
  }

  /// A replaced partition goes only where the listed ones hold those of its documents that it does not mark as
  /// deleted, or what a squeeze kept of them: each such run lies within the span of the listed ones, from the first
  /// document to the last that they hold. One whose document table has gone already was being removed.
  bool is_held(std::uint32_t number) const {
    const std::string table = PddPartitionPath(gsv_, collection_, number) + '.' + kDddExtension;
    if (!IO_path_exists(table.c_str())) return true;
    DocIdRuns runs;
    std::uint16_t count = 0;
    if (RvyPartitionRuns(gsv_, collection_, number, &runs, &count, true) != kOk) return false;
    return std::all_of(runs.begin(), runs.end(), [&](const DocIdRun& run) {
      return std::any_of(spans_.begin(), spans_.end(), [&](const Span& span) {
        return span.first <= run.first && std::uint64_t{run.first} + run.count <= span.end;
      });
    });
  }

  StatusCode remove_temporary_files() const {
    // Waiting requests and running work have their files here, so these are always judged by their true age.
    const DATE now = collection_->work_time != kEndOfTime ? collection_->work_time : DT_now(gsv_);
    return remove_where(collection_->paths.temp_directory.c_str(), "*",
                        [&](const char* path) { return is_older(path, kTempFileSeconds, now); });
  }

  struct Span {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
  };

  GlobalState* gsv_;
  CollectionHandle* collection_;
  mutable std::vector<Span> spans_;
};

}  // namespace

StatusCode Housekeeping(GlobalState* gsv, CollectionHandle* collection) {
  const WorkProgress progress(gsv, collection, ProgressOperation::kHousekeeping);
  return Housekeeper(gsv, collection).run();
}

}  // namespace zum
