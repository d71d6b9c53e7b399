// Which document and which query a request for hits means.
#pragma once

#include <cstdint>

#include "core/base/status.h"
#include "core/doclist/doc_id.h"
#include "zum/basics.h"

namespace zum {

struct GlobalState;

/// As the application gives it: the document and the query may each be left to the search.
struct HitSubject {
  ZumSearch search = nullptr;
  std::int32_t position = 0;
  DocId document = 0;
  const char* query = nullptr;  ///< The name of a field. None for a search that has no query.
};

/// Fills in what the search supplies, and makes sure that the document's collection is open.
[[nodiscard]] StatusCode ResolveSubject(GlobalState* gsv, HitSubject* subject);

}  // namespace zum
