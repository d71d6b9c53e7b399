// Notices to a collection's callback. Each is sent only when the collection's mask asks for its kind.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/status.h"
#include "zum/collection_notices.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

enum class ProgressOperation : std::uint32_t {
  kAdd = ZUM_PROGRESS_ADD,
  kDelete = ZUM_PROGRESS_DELETE,
  kOptimize = ZUM_PROGRESS_OPTIMIZE,
  kHousekeeping = ZUM_PROGRESS_HOUSEKEEPING,
  kBackup = ZUM_PROGRESS_BACKUP,
  kPurge = ZUM_PROGRESS_PURGE,
  kWordList = ZUM_PROGRESS_WORD_LIST,
};

enum class ProgressPhase : std::uint32_t {
  kChosen = ZUM_PHASE_CHOSEN,
  kRunning = ZUM_PHASE_RUNNING,
  kCommitted = ZUM_PHASE_COMMITTED,
};

/// Fills in the head and the handles of `notice`, sends it and returns the callback's answer.
StatusCode SendCollectionNotice(GlobalState* gsv, CollectionHandle* collection, ZumCollectionStatusArgs notice);

/// Tells the collection's status.
StatusCode QidxStatusNotify(GlobalState* gsv, CollectionHandle* collection);

/// `kFailed` when that is the callback's answer, else `kOk`.
StatusCode AdmnNotifyProgress(GlobalState* gsv, CollectionHandle* collection, ProgressOperation operation,
                              ProgressPhase phase, int percent);

/// Sends the texts in the application's character set.
StatusCode AdmnNotifyStrings(GlobalState* gsv, CollectionHandle* collection, std::span<const char* const> texts);

}  // namespace zum
