/*
 * Keeps the marks as the mapped ranges of one merging number map, so that finding work means
 * clipping mapped ends off a range.
 */
#include "engine/retrieval/processed_ranges.h"

namespace zum {

StatusCode PretPrcNew(GlobalState* gsv, PretPrcMap** out) {
  return NMAP_new(gsv, NmapMerge::kMerge, NmapWidth::kNone, out);
}

void PretPrcFree(GlobalState* gsv, PretPrcMap* map) { NMAP_free(gsv, map); }

StatusCode PretPrcMark(GlobalState* gsv, PretPrcMap* map, DocId first, std::uint32_t count) {
  return count > 0 ? NMAP_write(gsv, map, first, count) : kOk;
}

StatusCode PretPrcUnmark(GlobalState* gsv, PretPrcMap* map, DocId first, std::uint32_t count) {
  // Unmarking a range that has no marks succeeds without touching the map.
  return NmapCountMapped(map, first, count) > 0 ? NMAP_delete(gsv, map, first, count) : kOk;
}

StatusCode PretPrcNext(GlobalState* gsv, PretPrcMap* map, DocId first, std::uint32_t count, std::uint32_t* start,
                       std::uint32_t* left) {
  DocId next = first;
  *start = 0;
  *left = count;
  // If 100 to 109 are marked, a range of 50 from 100 gives a start of 10 and 40 left.
  while (*left > 0) {
    const StatusCode status = NMAP_clip(gsv, map, &next, left);
    *start = next - first;
    if (status != kOk) return status == kNothingMapped ? kOk : kFailed;
  }
  return kAllProcessed;
}

}  // namespace zum
