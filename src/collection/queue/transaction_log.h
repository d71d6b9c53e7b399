// trans/data.trn holds the requests that wait, the batches that run, and when periodic work was last done. Whoever
// holds the collection lock reads all of it, and replaces all of it.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "collection/queue/batch.h"
#include "collection/queue/request.h"
#include "core/base/message_state.h"
#include "core/base/status.h"
#include "storage/channels/scoped_channel.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

struct TransactionLog {
  /// Whether a request of one of the types waits.
  bool pending(std::initializer_list<SubmitType> types) const;
  bool running(std::initializer_list<WorkType> types) const;

  std::deque<WorkRequest> requests{};  ///< In the order in which they are served.
  std::vector<WorkBatch> batches{};
  std::uint32_t highest_batch = 0;
  DATE work_time = kNoDate;  ///< That of the scheduling for which the log was read.
  DATE last_clean = kNoDate;
  DATE last_optimize = kNoDate;
  DATE last_log_check = kNoDate;
  DATE last_maintenance = kNoDate;
  std::vector<std::string> work_files{};  ///< The paths of those that `TrnScanWork` has read into it.
};

/// Writes an empty log, unless the collection has one.
[[nodiscard]] StatusCode TrnCreate(GlobalState* gsv, const CollectionHandle* collection);
/// Opens the collection's log for reading. A missing one is made, empty.
[[nodiscard]] StatusCode TrnOpen(GlobalState* gsv, const CollectionHandle* collection, ScopedChannel* file);

/// The answer of `TrnParse` when the fault lies in the file's lines, and not in reading them.
inline constexpr StatusCode kLogDamaged = -3;

/// Reads a file into an empty log. The collection learns anew which partitions its batches make or merge.
[[nodiscard]] StatusCode TrnParse(GlobalState* gsv, CollectionHandle* collection, ChannelHandle file,
                                  TransactionLog* log);
/// `TrnOpen` and `TrnParse`.
[[nodiscard]] StatusCode TrnRead(GlobalState* gsv, CollectionHandle* collection, TransactionLog* log);

/// Writes all but the taken requests, in the form that suits the collection on which the running task works.
[[nodiscard]] StatusCode TrnWrite(GlobalState* gsv, const TransactionLog& log, ChannelHandle file);
/// Reports the lines that the batch has in a log.
void TrnReportBatch(GlobalState* gsv, const WorkBatch& batch, MessageLevel level);

/// Whether there was such a batch.
bool TrnRemoveBatch(TransactionLog* log, std::uint32_t number);

/// Keeps housekeeping from the partition's files, and its number from being drawn, until the next `TrnParse`.
[[nodiscard]] StatusCode TrnNotePartNumber(GlobalState* gsv, CollectionHandle* collection, std::uint32_t number);

}  // namespace zum
