/*
 * Puts a new transaction log in force by a fixed order of deletions and renames, and a new
 * partition descriptor with it where there is one. A missing data.trn beside a present temp.trn is
 * the sole sign of a commit cut short, so the rename of temp.trn must stay the last step.
 * `TrnRecover` goes by that sign to repeat what was left undone, and `TrnDiscardUncommitted` to
 * decide whether the new files may go.
 */
#include "collection/queue/commit.h"

#include "collection/partitions/descriptor.h"
#include "collection/queue/work_files.h"
#include "collection/record/collection.h"
#include "core/runtime/message.h"
#include "messages/transactions.h"
#include "storage/channels/channel_utilities.h"
#include "storage/files/file_system.h"
#include "storage/files/revisions.h"

namespace zum {
namespace {

StatusCode MarkCommitted(GlobalState* gsv, const CollectionPaths& paths) {
  // Without temp.trn the deletion would leave no log at all, and nothing from which to recover
  // one.
  if (!IO_path_exists(paths.temp_log.c_str())) return kFailed;
  return IO_unlink(gsv, paths.transaction_log.c_str()) == kOk ? kOk : kFailed;
}

StatusCode InstallLog(GlobalState* gsv, const CollectionPaths& paths) {
  return IO_rename(gsv, paths.temp_log.c_str(), paths.transaction_log.c_str()) == kOk ? kOk : kFailed;
}

StatusCode CommitBoth(GlobalState* gsv, CollectionHandle* collection) {
  const CollectionPaths& paths = collection->paths;
  // A copy, since `InstallDescriptor` changes the name in `paths`.
  const PathBuffer previous = paths.current_descriptor;
  // Checked before the old log goes, because afterwards there is no way back.
  if (!IO_path_exists(paths.temp_descriptor.c_str())) return kFailed;
  ZUM_TRY(MarkCommitted(gsv, paths));
  // The descriptor goes before the log. Once temp.trn has been renamed, a temp.pdd still lying
  // there would count as uncommitted and be deleted.
  ZUM_TRY(InstallDescriptor(gsv, collection));
  // Others may still be reading it. If it cannot be touched, housekeeping merely takes it sooner.
  if (!UTL_rev_missing(previous)) static_cast<void>(QCT_touch(gsv, ChannelClass::kDirect, previous.c_str()));
  return InstallLog(gsv, paths);
}

}  // namespace

StatusCode TrnFileSystemTime(GlobalState* gsv, const CollectionHandle* collection, DATE* out) {
  const char* path = collection->paths.temp_log.c_str();
  ScopedChannel file(gsv);
  if (file.open(path, OpenMode::kCreate) == kOk && IO_file_time(gsv, path, out) == kOk) return kOk;
  return ReportFailure(gsv, msg::kTransactionLogNotWritten, path);
}

StatusCode TrnPrepare(GlobalState* gsv, const CollectionHandle* collection, const TransactionLog& log) {
  const char* path = collection->paths.temp_log.c_str();
  ScopedChannel file(gsv);
  // A failed close counts as a failed write, so that no commit follows on a log that may be
  // incomplete.
  if (file.open(path, OpenMode::kCreate) == kOk && TrnWrite(gsv, log, file.get()) == kOk && file.close() == kOk) {
    return kOk;
  }
  return ReportFailure(gsv, msg::kTransactionLogNotWritten, path);
}

StatusCode TrnCommit(GlobalState* gsv, const CollectionHandle* collection) { return TrnCommitLog(gsv, collection, {}); }

StatusCode TrnCommitLog(GlobalState* gsv, const CollectionHandle* collection, const TransactionLog& log) {
  ZUM_TRY(MarkCommitted(gsv, collection->paths));
  // Deleted any sooner, the work files could be lost with their requests still in no valid log.
  // Deleted after the rename, they could outlive a crash and be read a second time.
  ZUM_TRY(TrnRemoveWorkFiles(gsv, log));
  return InstallLog(gsv, collection->paths);
}

StatusCode TrnCommitPartitions(GlobalState* gsv, CollectionHandle* collection) {
  if (CommitBoth(gsv, collection) == kOk) return kOk;
  return ReportFailure(gsv, msg::kCommitNotInstalled, collection->paths.temp_descriptor, collection->paths.temp_log);
}

StatusCode InstallDescriptor(GlobalState* gsv, CollectionHandle* collection) {
  CollectionPaths& paths = collection->paths;
  const PathBuffer previous = paths.current_descriptor;
  if (PddNextName(gsv, collection) == kOk &&
      IO_rename(gsv, paths.temp_descriptor.c_str(), paths.current_descriptor.c_str()) == kOk) {
    return kOk;
  }
  // The handle must go on naming the old descriptor, as the new name has no file.
  paths.current_descriptor = previous;
  return kFailed;
}

StatusCode TrnRecover(GlobalState* gsv, CollectionHandle* collection) {
  const CollectionPaths& paths = collection->paths;
  if (!IO_path_exists(paths.temp_log.c_str())) return kOk;
  ScopedChannel file(gsv);
  TransactionLog log;
  if (file.open(paths.temp_log.c_str(), OpenMode::kRead) != kOk || TrnParse(gsv, collection, file.get(), &log) != kOk) {
    return kFailed;
  }
  // Closed before the rename below, which some platforms refuse for an open file.
  file.close();
  FindLoggedWorkFiles(gsv, collection, &log);
  ZUM_TRY(TrnRemoveWorkFiles(gsv, log));
  // A missing temp.pdd is no error: the commit had none, or had already installed it before it was
  // cut short.
  if (IO_path_exists(paths.temp_descriptor.c_str())) ZUM_TRY(InstallDescriptor(gsv, collection));
  PddTouchGenerations(gsv, collection);
  return InstallLog(gsv, paths);
}

StatusCode TrnDiscardUncommitted(GlobalState* gsv, const CollectionHandle* collection) {
  const CollectionPaths& paths = collection->paths;
  // This pair of conditions means that a commit has begun, and its files must stay for
  // `TrnRecover`.
  if (!IO_path_exists(paths.transaction_log.c_str()) && IO_path_exists(paths.temp_log.c_str())) return kOk;
  // A temp.pdd left behind would be installed by `TrnRecover` if a later commit of the log alone
  // were cut short.
  for (const PathBuffer* file : {&paths.temp_descriptor, &paths.temp_log}) {
    if (IO_path_exists(file->c_str()) && IO_unlink(gsv, file->c_str()) != kOk) return kFailed;
  }
  return kOk;
}

}  // namespace zum
