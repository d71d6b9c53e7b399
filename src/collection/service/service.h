// What drives the background work of collections: a task for each, or the application's calls of `ZumService`.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/base/status.h"
#include "core/tasks/task.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

struct RootObject;

/// That of the task "IdxService", while nobody waits for it.
inline constexpr TaskPriority kServicePriority = TaskPriority::kLow;

enum class ServiceResult : std::int16_t {
  kStop = -2,  ///< After an error, or because the task was told to.
  kIdle = 0,
  kWorked = 1,    ///< More may follow at once.
  kHeldBack = 2,  ///< Work waits for a batch that runs elsewhere.
};

/// Chooses, performs and commits at most one batch, or repairs the collection.
ServiceResult MultCollectionStep(GlobalState* gsv, CollectionHandle* collection);

/// One step for each of the root's collections that has background work. 1 when none of them had any to do, else 0.
StatusCode MultServiceStep(GlobalState* gsv, RootObject* root);

/// Works until the collection is idle, and then until no batch of another worker holds any of `own_items`, as long as
/// locks tell when such batches end. `kFailed` when the work, or a wait for another's batch, was stopped: by the task's
/// end or by the application's answer to a sleep. A batch that fails is only reported.
StatusCode MultRunNow(GlobalState* gsv, CollectionHandle* collection, std::span<const std::string> own_items = {});

/// Refreshes the root's partition lists that are due, and returns the seconds until the next one is.
std::int32_t MultNextWakeup(GlobalState* gsv, RootObject* root);

/// Takes the collection from open searches and switches its background work off.
void MultStopService(GlobalState* gsv, CollectionHandle* collection);

/// The body of the task "IdxService", which holds one use of its collection.
void MultCollectionTask(GlobalState* gsv, void* argument);
/// The body of the task "SearchPrep".
void MultPrepTask(GlobalState* gsv, void* root);

}  // namespace zum
