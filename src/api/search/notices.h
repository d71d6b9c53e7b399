// What a search tells the application's callback.
#pragma once

#include <cstdint>

#include "api/search/search.h"
#include "engine/retrieval/retrieval.h"

namespace zum {

/// Progress as the application is told it, in tenths of a percent.
std::uint16_t ProgressOf(int percent, bool may_be_complete);

/// The callback of a search's result list. `datum` is the search.
StatusCode SrchNotify(GlobalState* gsv, void* datum, Dlst* list, ResultEvent event);

/// The callback of a retrieval that keeps no results. `datum` is the search.
StatusCode SrchPartitionNotify(GlobalState* gsv, void* datum, Retrieval* retrieval, RetrievalEvent event,
                               const RetPart* part);

/// Tells that a message has earned the search's run a new status.
void SendSearchError(GlobalState* gsv, SearchHandle* search, ZumStatus status);

}  // namespace zum
