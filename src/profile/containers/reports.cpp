/*
 * Reports profile failures so that a caller can report and return in one statement, and copies
 * counted text into a heap.
 */
#include "profile/containers/reports.h"

#include <cstring>

#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/collections.h"

namespace zum {

StatusCode PrfReportStatus(GlobalState* gsv, StatusCode status, const char* text, std::int32_t number) {
  const char* shown = text != nullptr ? text : "";
  // Negative statuses are errors; `kPrfUnbalancedZone` is 10 and so takes the second message.
  if (status < 0) {
    ReportError(gsv, msg::kProfileError, std::int32_t{status}, shown, number);
  } else {
    ReportError(gsv, msg::kProfileZoneUnbalanced, std::int32_t{status}, shown, number);
  }
  return status;
}

StatusCode PrfReportNoMemory(GlobalState* gsv, const char* routine) {
  ReportError(gsv, msg::kProfileOutOfMemory, routine);
  return kPrfNoMemory;
}

char* PrfStrdup(GlobalState* gsv, Heap* heap, std::string_view text, HeapColor color) {
  // The size comes from the view, so text without a terminator can be copied; the extra byte is
  // for the copy's own.
  auto* copy = static_cast<char*>(HEAP_alloc_huge(gsv, heap, text.size() + 1, color));
  if (copy != nullptr) std::memcpy(copy, text.data(), text.size());
  return copy;
}

char* PrfStrdup(GlobalState* gsv, Heap* heap, std::string_view text) {
  return PrfStrdup(gsv, heap, text, HeapColor::kNone);
}

}  // namespace zum
