// The bytes of a posting list, scanned and decoded by each codec: the first byte chooses the codec.
#include <array>
#include <vector>

#include "engine/postings/codec.h"
#include "support/fuzz_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zum;
  static const std::array<const FwCodec*, 3> kCodecs = {&FwPsw, &FwWct, &FwWctZones};
  if (size == 0) return 0;
  const FwCodec& codec = *kCodecs[data[0] % kCodecs.size()];
  const std::span<const std::uint8_t> list(data + 1, size - 1);

  std::vector<FwListEntry> entries;
  if (!codec.scan(list, &entries)) return 0;
  std::vector<FwOccurrence> occurrences;
  for (const FwListEntry& entry : entries) {
    // A scan that accepts the list must keep every body within it.
    if (entry.offset > list.size() || entry.size > list.size() - entry.offset) std::abort();
    occurrences.assign(entry.occurrences, {});
    codec.decode(list.subspan(entry.offset, entry.size), occurrences);
  }
  return 0;
}
