/*
 * Copies a collection, file by file, into another directory. A backup runs at once through
 * `BkpRun`, or `BkpSubmit` puts it into a request file that `BkpWork` later reads back and gives
 * to `BkpRun` with a batch number. `Backup` first proves the target by opening a collection there,
 * then copies the descriptor, log and work files under the collection lock, and after that the
 * partitions without it, giving other tasks turns in between. The batch number marks queued work,
 * for which the log is rewritten and further directories are copied.
 */
#include "collection/work/backup.h"

#include <optional>
#include <string>
#include <vector>

#include "collection/assists/assist_record.h"
#include "collection/handles/root.h"
#include "collection/partitions/descriptor.h"
#include "collection/queue/collection_lock.h"
#include "collection/queue/transaction_log.h"
#include "collection/record/opening_services.h"
#include "collection/status/collection_files.h"
#include "collection/work/executors.h"
#include "collection/work/progress.h"
#include "collection/work/request_file.h"
#include "core/runtime/message.h"
#include "engine/word_merge/maintenance.h"
#include "messages/collection_work.h"
#include "messages/collections.h"
#include "platform/file_system.h"
#include "storage/channels/channel_utilities.h"
#include "storage/channels/scoped_channel.h"
#include "storage/files/directory.h"
#include "storage/files/revisions.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

// The order of the fields on the request line, which `BkpSubmit` writes and `BkpWork` reads. The
// last name is their count, 3.
enum RequestField : std::size_t { kTargetField, kCreateField, kReplaceField, kRequestFields };

bool IsPlainFile(const char* path) {
  return platform::KindOfPath(path, platform::Links::kDoNotFollow) == platform::PathKind::kFile;
}

/// With a final '/', so that one is a prefix of another just when it holds it. A part of the path that does not exist
/// yet is taken as it would be made, below the real place of the part that does. Empty when no part of it exists.
std::string RealDirectory(const char* path) {
  // If `/data` is a link to `/mnt/d` and holds nothing yet, `/data/new/copy` gives up `copy`, then
  // `new`, and comes out as `/mnt/d/new/copy/`.
  std::string head = path;
  std::vector<std::string> missing;
  std::optional<std::string> real = platform::RealPath(path);
  while (!real) {
    while (head.size() > 1 && head.back() == '/')
      head.pop_back();
    const std::size_t slash = head.rfind('/');
    if (head.empty() || head == "/" || head == ".") return "";
    missing.push_back(slash == std::string::npos ? head : head.substr(slash + 1));
    head = slash == std::string::npos ? "." : slash == 0 ? "/" : head.substr(0, slash);
    real = platform::RealPath(head.c_str());
  }
  std::string place = *real;
  // The missing parts were collected from the end of the path, so they are put back in reverse.
  for (auto part = missing.rbegin(); part != missing.rend(); ++part) {
    if (part->empty() || *part == ".") continue;
    // The step up is taken on the resolved text: from `/mnt/d` it leads to `/mnt`, from `/mnt` to
    // `/`, and from `/` it stays there.
    if (*part == "..") {
      const std::size_t slash = place.rfind('/');
      place.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
      continue;
    }
    place.append(PathSeparatorAfter(place)).append(*part);
  }
  return place + std::string(PathSeparatorAfter(place));
}

/// Gives the target's normal form.
StatusCode CheckTarget(GlobalState* gsv, const RootObject* root, const std::string& target, PathBuffer* out) {
  ZUM_TRY(IO_copy_path(gsv, target, out));
  const std::string real = RealDirectory(out->c_str());
  if (real.empty()) return kOk;
  // Both directions are refused: a target inside an open collection would add files to it, and a
  // target that holds one could be deleted together with it when `replace` is set.
  for (const CollectionHandle* open : root->collections) {
    const std::string taken = RealDirectory(open->path.c_str());
    if (!taken.empty() && (taken.starts_with(real) || real.starts_with(taken))) {
      return ReportFailure(gsv, msg::kBackupTargetOpen, target);
    }
  }
  return kOk;
}

class Backup {
 public:
  Backup(GlobalState* gsv, CollectionHandle* source, const PathBuffer& target)
      : gsv_(gsv), source_(source), paths_(source->paths), target_(target.view()) {}

  StatusCode run(const BackupRequest& request, std::optional<std::uint32_t> batch_number) {
    if (prepare_target(request) != kOk) return ReportFailure(gsv_, msg::kBackupTargetUnfit);
    ZUM_TRY(LetTasksRun(gsv_));
    std::vector<std::string> partitions;
    ZUM_TRY(copy_state(batch_number, &partitions));
    for (const std::string& partition : partitions) {
      // `copy_all` succeeds when no file matches, so a partition that has gone shows only in the
      // check of its two tables below.
      ZUM_TRY(copy_all(paths_.parts_directory.c_str(), std::string(IO_basename(partition)) + ".*"));
      // Housekeeping elsewhere may have taken the partition before its turn came.
      for (const char* extension : {kDddExtension, kDidExtension}) {
        const std::string table = partition + '.' + extension;
        if (!IO_path_exists(place_of(table).c_str()))
          return ReportFailure(gsv_, msg::kBackupCopyFailed, table, target_);
      }
      ZUM_TRY(LetTasksRun(gsv_));
    }
    ZUM_TRY(copy_newest_assist(kWordListExtension));
    ZUM_TRY(copy_newest_assist(kAboutExtension));
    if (!batch_number) return kOk;
    ZUM_TRY(copy_all(paths_.temp_directory.c_str(), "*"));
    return copy_all(std::string(source_->path.view()) + "/qde", "*");
  }

 private:
  StatusCode prepare_target(const BackupRequest& request) const {
    const bool exists = IO_is_dir(target_.c_str());
    // Nothing is merged into an existing target: without `replace` it is a failure, and with it
    // the whole tree is removed. Creating is then implied below, since the directory has to be
    // made anew.
    if (exists && (!request.replace || IO_rm_literal(gsv_, target_.c_str(), Remove::kRecursive) != kOk)) return kFailed;
    ZumCollectionOpenArgs args{};
    args.path = target_.c_str();
    args.style_directory = paths_.style_directory.c_str();
    args.create = request.create || exists ? ZUM_YES : ZUM_NO;
    args.add_default = ZUM_NO;
    if (args.create == ZUM_YES) ZUM_TRY(make_required_directories());

    const OpeningServices& opening = *source_->root->opening;
    CollectionHandle* copy = nullptr;
    if (opening.open(gsv_, source_->session, args, &copy) < kOk) return kFailed;
    // The result is held until the copy has been closed, so a target that is no tree, or fails the
    // disk check, does not leave its handle open.
    const StatusCode room = copy->is_tree() ? UtlDiskCheck(gsv_, copy) : kFailed;
    return opening.close(gsv_, copy) == kOk ? room : kFailed;
  }

  /// The open does not make them when the style's policy is read-only.
  StatusCode make_required_directories() const {
    ZUM_TRY(IO_mkdir(gsv_, target_.c_str()));
    for (const std::string_view directory :
         {paths_.pdd_directory.view(), paths_.parts_directory.view(), source_->assists.directory.view()}) {
      ZUM_TRY(IO_mkdir(gsv_, place_of(directory).c_str()));
    }
    return kOk;
  }

  /// Under the lock, so that the descriptor, the log and the work files agree.
  StatusCode copy_state(std::optional<std::uint32_t> batch_number, std::vector<std::string>* partitions) const {
    ScopedCollectionLock lock(gsv_, source_);
    // A read-only source is not locked, and only its descriptor is copied here: the return below
    // comes before the log and the work files.
    if (!source_->read_only) ZUM_TRY(lock.take());
    if (PddRefresh(gsv_, source_) != kOk) return ReportFailure(gsv_, msg::kBackupWithoutDescriptor);
    *partitions = IdxPartitionPaths(gsv_, source_);
    if (!UTL_rev_missing(paths_.current_descriptor)) ZUM_TRY(copy(paths_.current_descriptor.c_str()));
    if (source_->read_only) return kOk;
    ZUM_TRY(batch_number ? write_log_without(*batch_number) : copy(paths_.transaction_log.c_str()));
    ZUM_TRY(copy_all(paths_.work_directory.c_str(), "????????.wrk"));
    // Released here so that a failure to release becomes the result.
    return lock.release();
  }

  /// Or the copy would take the backup for abandoned, and make it once more.
  StatusCode write_log_without(std::uint32_t batch_number) const {
    TransactionLog log;
    ZUM_TRY(TrnRead(gsv_, source_, &log));
    TrnRemoveBatch(&log, batch_number);
    ScopedChannel file(gsv_);
    // The shortened log goes straight to the target; the source's own log file still lists the
    // batch.
    ZUM_TRY(file.open(place_of(paths_.transaction_log).c_str(), OpenMode::kCreate));
    ZUM_TRY(TrnWrite(gsv_, log, file.get()));
    return file.close();
  }

  StatusCode copy_newest_assist(const char* extension) const {
    PathBuffer newest;
    ZUM_TRY(ResolveGeneration(gsv_, source_->assists.directory, extension, &newest));
    return UTL_rev_missing(newest) ? kOk : copy(newest.c_str());
  }

  /// Passes over links and directories, and over merge markers, for no merge goes on in the copy.
  StatusCode copy_all(const std::string& directory, const std::string& pattern) const {
    // A directory that the source does not have counts as copied.
    if (!IO_is_dir(directory.c_str())) return kOk;
    const int walked = IO_walkdir(gsv_, directory.c_str(), pattern.c_str(), [&](const char* file) {
      const bool is_marker = IO_extension(file).ends_with(kMergeMarkerExtension);
      return is_marker || !IsPlainFile(file) ? kOk : copy(file);
    });
    return walked < 0 ? kFailed : kOk;
  }

  StatusCode copy(const char* file) const {
    const std::string place = place_of(file);
    const std::string directory = PlaceOfEntry(place).directory;
    // A directory that the target lacks is made when a file for it arrives.
    if ((IO_is_dir(directory.c_str()) || IO_mkdir(gsv_, directory.c_str()) == kOk) &&
        QCT_copy_file(gsv_, place.c_str(), file) == kOk) {
      return kOk;
    }
    return ReportFailure(gsv_, msg::kBackupCopyFailed, file, target_);
  }

  /// Where a file of the source lies in the target. One from elsewhere, as a collection without directories of its own
  /// would give, has no place there: the empty path, which nothing can be made at.
  std::string place_of(std::string_view file) const {
    const std::string_view source = source_->path.view();
    if (!file.starts_with(source)) return "";
    // With the source at `/data/col` and the target at `/bak/col`, `/data/col/parts/x` becomes
    // `/bak/col/parts/x`; the remainder brings its own '/'.
    return target_ + std::string(file.substr(source.size()));
  }

  GlobalState* gsv_;
  CollectionHandle* source_;
  // Refers into the source handle, which must therefore outlive the backup.
  const CollectionPaths& paths_;
  const std::string target_;
};

}  // namespace

StatusCode BkpRun(GlobalState* gsv, CollectionHandle* collection, const BackupRequest& request,
                  std::optional<std::uint32_t> batch_number) {
  PathBuffer target;
  // A queued request was already checked by `BkpSubmit`, but another collection may have been
  // opened at the target since then.
  if (CheckTarget(gsv, collection->root, request.target, &target) != kOk) return kFailed;
  const WorkProgress progress(gsv, collection, ProgressOperation::kBackup);
  return Backup(gsv, collection, target).run(request, batch_number) == kOk ? kOk
                                                                           : ReportFailure(gsv, msg::kBackupFailed);
}

StatusCode BkpSubmit(GlobalState* gsv, CollectionHandle* collection, const BackupRequest& request) {
  PathBuffer target;
  if (CheckTarget(gsv, collection->root, request.target, &target) != kOk) return kFailed;
  const std::string_view path = target.view();
  // The request is a single line, which a line break in the path would cut in two.
  if (path.find_first_of("\r\n") != std::string_view::npos) return FailWith(gsv, ZUM_ERROR_BAD_ARGUMENT);
  // Asks the splitter itself whether the path comes back as one unchanged field. `/bak/my copy`
  // would fall apart at the space, so it is written in quotes.
  const bool plain = path.find_first_of("\"'") == std::string_view::npos &&
                     SplitLine(gsv, target.c_str()) == LineFields{target.c_str()};
  const std::string field = plain ? target.c_str() : Quoted(path);
  // A request to create `/bak/a` without replacing gives the line `/bak/a 1 0`.
  return SubmitRequestFile(gsv, collection, SubmitType::kBackup, "bkp",
                           field + (request.create ? " 1" : " 0") + (request.replace ? " 1" : " 0"));
}

StatusCode BkpWork(GlobalState* gsv, CollectionHandle* collection, const char* request_file,
                   std::uint32_t batch_number) {
  const LineFields fields = ReadRequestFile(gsv, request_file);
  // A line with too few fields, or with an empty target, never reaches `BkpRun` and is reported
  // like a backup that failed. Fields beyond the third are ignored.
  if (fields.size() >= kRequestFields && !fields[kTargetField].empty()) {
    const BackupRequest request = {.target = fields[kTargetField],
                                   .create = NumberField(fields, kCreateField) != 0,
                                   .replace = NumberField(fields, kReplaceField) != 0};
    if (BkpRun(gsv, collection, request, batch_number) == kOk) return kOk;
  }
  return ReportFailure(gsv, msg::kRequestFileFailed, request_file);
}

}  // namespace zum
