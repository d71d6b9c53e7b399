// Replacing the transaction log, and the partition descriptor with it, under the collection lock.
//
// The new files are first written whole, as trans/temp.trn and pdd/temp.pdd. Deleting data.trn is the commit: until
// then they mean nothing, and from then on, until temp.trn takes its name, they must be kept and installed, if need be
// by the next holder of the lock.
#pragma once

#include "collection/queue/transaction_log.h"
#include "core/base/status.h"
#include "core/dates/date.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

/// Makes an empty temp.trn, and gives the time that the collection's file system has stamped it with.
[[nodiscard]] StatusCode TrnFileSystemTime(GlobalState* gsv, const CollectionHandle* collection, DATE* out);

/// Writes temp.trn.
[[nodiscard]] StatusCode TrnPrepare(GlobalState* gsv, const CollectionHandle* collection, const TransactionLog& log);

/// Installs temp.trn.
[[nodiscard]] StatusCode TrnCommit(GlobalState* gsv, const CollectionHandle* collection);
/// The same, and deletes the work files that were read into the log.
[[nodiscard]] StatusCode TrnCommitLog(GlobalState* gsv, const CollectionHandle* collection, const TransactionLog& log);
/// Installs temp.trn, and temp.pdd as the next generation.
[[nodiscard]] StatusCode TrnCommitPartitions(GlobalState* gsv, CollectionHandle* collection);

/// Gives temp.pdd the name of the next generation.
[[nodiscard]] StatusCode InstallDescriptor(GlobalState* gsv, CollectionHandle* collection);

/// Finishes the commit, if any, of a collection that has no data.trn.
[[nodiscard]] StatusCode TrnRecover(GlobalState* gsv, CollectionHandle* collection);

/// Deletes the two new files, unless they belong to a commit that has yet to be finished.
StatusCode TrnDiscardUncommitted(GlobalState* gsv, const CollectionHandle* collection);

}  // namespace zum
