// A search is the application's handle on a retrieval and its results.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "collection/handles/handle.h"
#include "collection/handles/handle_vector.h"
#include "collection/record/search_services.h"
#include "engine/doclist/doc_list.h"
#include "zum/searches.h"

namespace zum {

struct Retrieval;

inline constexpr std::int32_t kUnlimitedResults = std::numeric_limits<std::int32_t>::max();

/// The restriction, the query and the sort keys are the retrieval's, in compiled form.
struct SearchHandle : ZumSearchObject {
  void* user_data = nullptr;
  HandleVector<CollectionHandle> collections;  ///< None is virtual.
  HandleVector<KBHandle> knowledge_bases;
  std::int32_t maximum = 0;
  ZumSearchCallback callback = nullptr;
  void* callback_data = nullptr;
  std::uint16_t notice_mask = 0;
  bool continuous = false;
  bool flush_on_add = false;
  bool pending_work = false;       ///< Without threads: `ZumService` is to run it.
  Dlst* list = nullptr;            ///< Its results. Null in callback mode.
  Retrieval* retrieval = nullptr;  ///< Null only while the search is being made.
  const char* score_field = "";    ///< The list's query field, or else its restriction field. May be empty.
  DlstEntry root_position = 0;
  std::optional<std::uint32_t> start_tick;  ///< Until its end has been reported.
};

/// Makes and starts a search. `*out` is set before the first notice, and is null again after a failure.
[[nodiscard]] StatusCode SrchNew(GlobalState* gsv, SessionHandle* session, ZumSearch* out,
                                 const ZumSearchNewArgs& args);
StatusCode SrchFree(GlobalState* gsv, SearchHandle* search);
/// Whether its results so far lack what a damaged partition, or a collection that is down or in repair, holds.
bool SrchLeavesOut(const SearchHandle& search);

/// Runs the work that the search has pending, and tells whether it had any.
bool SrchStep(GlobalState* gsv, SearchHandle* search);

/// The result at a position. Either output may be null.
[[nodiscard]] StatusCode SrchNthToDocId(GlobalState* gsv, const SearchHandle* search, std::int32_t position,
                                        DocId* document, std::uint8_t* score);

/// For `GlobalState::search_services`.
extern const SearchServices kSearchesOfCollections;

}  // namespace zum
