// The word-count format is a run of numbers:
//
//     list       document..., or 0xFFFF alone
//     document   its number less that of the one before, word... or zone..., 0
//     word       its position less that of the one before, at least 1
//     zone       perhaps a marker from 1 to 3, its start less that of the one before plus 4, its length
//
// A number has up to three bytes of 7 bits, lowest first, whose top bit says that another follows, and then one of 8.
#include <algorithm>

#include "engine/postings/codec.h"

namespace zum {
namespace {

constexpr int kGroupBits = 7;
constexpr int kLastGroupShift = 3 * kGroupBits;
constexpr std::uint32_t kMore = 0x80;
constexpr std::uint32_t kMaxNumber = (1U << 29) - 1;
constexpr std::uint32_t kZoneStartBias = 4;

void PutNumber(FwBytes* list, std::uint32_t value) {
  for (int shift = 0; shift < kLastGroupShift && value >= kMore; shift += kGroupBits) {
    list->push_back(static_cast<std::uint8_t>(value | kMore));
    value >>= kGroupBits;
  }
  list->push_back(static_cast<std::uint8_t>(value));
}

/// Reading past the end gives 0 and makes `ok` false for good.
class NumberReader {
 public:
  explicit NumberReader(std::span<const std::uint8_t> bytes)
      : start_(bytes.data()), at_(start_), end_(start_ + bytes.size()) {}

  std::uint32_t next() {
    std::uint32_t value = 0;
    for (int shift = 0; at_ != end_; shift += kGroupBits) {
      const std::uint32_t byte = *at_++;
      if (byte < kMore || shift == kLastGroupShift) return value | byte << shift;
      value |= (byte - kMore) << shift;
    }
    ok_ = false;
    return 0;
  }

  std::uint32_t offset() const { return static_cast<std::uint32_t>(at_ - start_); }
  bool at_end() const { return at_ == end_; }
  bool ok() const { return ok_; }

 private:
  const std::uint8_t* start_;
  const std::uint8_t* at_;
  const std::uint8_t* end_;
  bool ok_ = true;
};

enum class Content { kWords, kZones };

/// Measures the body that `in` stands on, and passes its end mark.
template <Content kContent>
bool ScanBody(NumberReader* in, FwListEntry* entry) {
  entry->offset = in->offset();
  std::uint32_t end = entry->offset;
  while (const std::uint32_t value = in->next()) {
    if constexpr (kContent == Content::kZones) {
      if (value < kZoneStartBias) continue;
      if (in->next() == 0) return false;
    }
    ++entry->occurrences;
    end = in->offset();
  }
  entry->size = end - entry->offset;
  return in->ok();
}

template <Content kContent>
bool Scan(std::span<const std::uint8_t> list, std::vector<FwListEntry>* entries) {
  NumberReader in(list);
  std::uint32_t document = 0;
  std::uint32_t total = 0;
  while (!in.at_end()) {
    const std::uint32_t delta = in.next();
    if (delta == kFwNoDocument) break;
    document += delta;
    if (document >= kFwNoDocument || (delta == 0 && !entries->empty())) return false;

    FwListEntry entry = {static_cast<FwDocument>(document), 0, 0, total, 0};
    if (!ScanBody<kContent>(&in, &entry)) return false;
    total += entry.occurrences;
    entries->push_back(entry);
  }
  return true;
}

bool DecodeWords(std::span<const std::uint8_t> body, std::span<FwOccurrence> out) {
  NumberReader in(body);
  std::uint32_t position = 0;
  bool ascending = true;
  for (FwOccurrence& word : out) {
    const std::uint32_t previous = position;
    position += in.next();
    ascending = ascending && position >= previous;
    word = {.position = position};
  }
  return ascending;
}

bool DecodeZones(std::span<const std::uint8_t> body, std::span<FwOccurrence> out) {
  NumberReader in(body);
  std::uint32_t start = 0;
  bool ascending = true;
  for (FwOccurrence& zone : out) {
    const std::uint32_t previous = start;
    std::uint32_t value = in.next();
    zone.marker = 0;
    for (; value != 0 && value < kZoneStartBias; value = in.next()) {
      zone.marker = static_cast<std::uint8_t>(value);
    }
    start += value - kZoneStartBias;
    ascending = ascending && start >= previous;
    zone.position = start;
    zone.end = start + in.next() - 1;
  }
  return ascending;
}

void BeginDocument(FwBytes* list, FwDocument document, FwDocument previous) {
  PutNumber(list, static_cast<FwDocument>(document - previous));
}

void EncodeWords(FwBytes* list, std::span<const FwOccurrence> ascending) {
  std::uint32_t previous = 0;
  for (const FwOccurrence& word : ascending) {
    // A 0 would end the document.
    const std::uint32_t delta = word.position > previous ? std::min(word.position - previous, kMaxNumber) : 1;
    PutNumber(list, delta);
    previous += delta;
  }
}

// Packed positions outgrow a number from paragraph 8192 on. A zone of that length is stored in pieces that touch. A gap
// of that length is bridged by zones of one position, the very last of a paragraph, where no real text has a word.
constexpr std::uint32_t kZoneStride = FwPackPosition(4096, 0, 0);
constexpr std::uint32_t kLastOfParagraph = FwPackPosition(0, 0xFF, 0xFF);

bool IsTooLong(const FwOccurrence& zone) { return zone.end - zone.position >= kMaxNumber; }

std::vector<FwOccurrence> SplitLongZones(std::span<const FwOccurrence> zones) {
  std::vector<FwOccurrence> pieces;
  for (FwOccurrence zone : zones) {
    while (IsTooLong(zone)) {
      const std::uint32_t last = (zone.position + kZoneStride) | kLastOfParagraph;
      pieces.push_back({zone.position, last, zone.marker});
      zone.position = last + 1;
    }
    pieces.push_back(zone);
  }
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const FwOccurrence& a, const FwOccurrence& b) { return a.position < b.position; });
  return pieces;
}

void PutZones(FwBytes* list, std::span<const FwOccurrence> ascending) {
  std::uint32_t previous = 0;
  const auto put = [&](std::uint32_t start, std::uint32_t end) {
    PutNumber(list, start - previous + kZoneStartBias);
    PutNumber(list, end - start + 1);
    previous = start;
  };
  for (const FwOccurrence& zone : ascending) {
    while (zone.position - previous > kMaxNumber - kZoneStartBias) {
      const std::uint32_t bridge = (previous + kZoneStride) | kLastOfParagraph;
      put(bridge, bridge);
    }
    if (zone.marker != 0) PutNumber(list, zone.marker);
    put(zone.position, zone.end);
  }
}

void EncodeZones(FwBytes* list, std::span<const FwOccurrence> ascending) {
  if (std::any_of(ascending.begin(), ascending.end(), IsTooLong)) {
    PutZones(list, SplitLongZones(ascending));
  } else {
    PutZones(list, ascending);
  }
}

void EndDocument(FwBytes* list, bool /*aligned*/) { PutNumber(list, 0); }

void EndList(FwBytes* list) {
  if (list->empty()) PutNumber(list, kFwNoDocument);
}

std::size_t ConcatSize(std::size_t bytes, std::size_t lists) {
  constexpr std::size_t kLongestDocumentNumber = 3;
  constexpr std::size_t kEndMarkRoom = 4;
  return bytes + lists * kLongestDocumentNumber + kEndMarkRoom;
}

template <Content kContent>
constexpr FwCodec MakeCodec() {
  constexpr bool kZones = kContent == Content::kZones;
  return {.format = FwFormat::kWordCount,
          .empty_list_size = 0,
          .end_size = 0,
          .repeats_positions = kZones,
          .scan = Scan<kContent>,
          .decode = kZones ? DecodeZones : DecodeWords,
          .begin_document = BeginDocument,
          .encode = kZones ? EncodeZones : EncodeWords,
          .end_document = EndDocument,
          .end_list = EndList,
          .concat_size = ConcatSize};
}

}  // namespace

constinit const FwCodec FwWct = MakeCodec<Content::kWords>();
constinit const FwCodec FwWctZones = MakeCodec<Content::kZones>();

}  // namespace zum
