// Posting lists as figures and text, for diagnosis.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/postings/cursor.h"

namespace zum {

struct FwListStats {
  std::uint32_t documents = 0;
  std::uint32_t paragraphs = 0;  ///< This and the next are 0 unless the list is of `FwPsw`.
  std::uint32_t sentences = 0;
  std::uint32_t occurrences = 0;
};

/// Counts one document, or all from that of the open cursor on. The cursor does not move.
FwListStats FwStats(const FwCursor& cursor, std::optional<FwDocument> document = std::nullopt);

/// The aux values of an occurrence that are not 0, as in "[TL:1f,200]"; empty when both are.
std::string FwAuxText(GlobalState* gsv, const FwAccess& access, const FwCursor& cursor, std::size_t occurrence);

enum class FwDetail : bool { kSummary, kOccurrences };

/// Displays the list of an open cursor, which does not move; for a null cursor, the heading.
void FwDump(GlobalState* gsv, const FwAccess& access, const FwCursor* cursor, FwDetail detail = FwDetail::kSummary);

}  // namespace zum
