// Requests reach a collection as files of its work directory, which anyone may add without the collection lock. Each
// holds SUBMIT lines, and is complete when the last of them has the verb EOS.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "collection/queue/request.h"
#include "collection/queue/transaction_log.h"
#include "core/base/status.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

inline constexpr std::size_t kMaxRequestArgument = 255;

/// Writes one work file with a request for each item. An item that cannot be accepted is reported and left out.
[[nodiscard]] StatusCode TrnSubmit(GlobalState* gsv, CollectionHandle* collection, SubmitType type,
                                   std::span<const std::string> items, const BulkRange& bulk = {});
/// Submits one request whose argument is the collection's work time.
[[nodiscard]] StatusCode TrnSubmitDated(GlobalState* gsv, CollectionHandle* collection, SubmitType type);

/// Appends the requests of the oldest complete work files. A file that its writer has left incomplete is marked by one
/// scan and moved to the morgue by the next, which takes the requests that it has.
[[nodiscard]] StatusCode TrnScanWork(GlobalState* gsv, CollectionHandle* collection, TransactionLog* log);
bool HasWorkFiles(GlobalState* gsv, const CollectionHandle* collection);
/// Deletes the files that `TrnScanWork` has read into the log.
[[nodiscard]] StatusCode TrnRemoveWorkFiles(GlobalState* gsv, const TransactionLog& log);
/// For a log read back from its file: finds the work files that its requests name and that have not changed since.
void FindLoggedWorkFiles(GlobalState* gsv, const CollectionHandle* collection, TransactionLog* log);

}  // namespace zum
