// The word-count format is a run of numbers:
//
//     list       document..., or 0xFFFF alone
//     document   its number less that of the one before, word... or zone..., 0
//     word       its position less that of the one before, at least 1
//     zone       perhaps a marker from 1 to 3, its start less that of the one before plus 4, its length
//
// A number has up to three bytes of 7 bits, lowest first, whose top bit says that another follows, and then one of 8.
#include <algorithm>
#include <bit>

#include "engine/postings/codec.h"
#include "engine/postings/framing.h"
#include "platform/byte_masks.h"

namespace zum {
namespace {

constexpr std::uint32_t kMaxNumber = (1U << 29) - 1;
constexpr std::uint32_t kZoneStartBias = 4;

void PutNumber(FwBytes* list, std::uint32_t value) {
  for (int shift = 0; shift < kFwLastGroupShift && value >= kFwMore; shift += kFwGroupBits) {
    list->push_back(static_cast<std::uint8_t>(value | kFwMore));
    value >>= kFwGroupBits;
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
    for (int shift = 0; at_ != end_; shift += kFwGroupBits) {
      const std::uint32_t byte = *at_++;
      if (byte < kFwMore || shift == kFwLastGroupShift) return value | byte << shift;
      value |= (byte - kFwMore) << shift;
    }
    ok_ = false;
    return 0;
  }

  std::uint32_t offset() const { return static_cast<std::uint32_t>(at_ - start_); }
  void seek(std::size_t offset) { at_ = start_ + offset; }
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

/// The bits set, added up in place: the library is built for processors without an instruction for it, where
/// `std::popcount` is a call for each window.
std::uint32_t CountBits(std::uint64_t bits) {
  bits -= bits >> 1 & 0x5555555555555555;
  bits = (bits & 0x3333333333333333) + (bits >> 2 & 0x3333333333333333);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<std::uint32_t>(bits * 0x0101010101010101 >> 56);
}

// A word's numbers end at bytes below 0x80, or at the fourth byte of one; none of a document is 0 but its end mark,
// whose last byte is 0. So where no four bytes in a row say that another follows, the numbers are counted, and the end
// of a document found, from which bytes of a window are below 0x80 and which are 0.
constexpr std::size_t kWindowBytes = 4 * kMaskBytes;

/// The marks of a list's bytes, a window at a time.
class NumberWindow {
 public:
  explicit NumberWindow(std::span<const std::uint8_t> list) : bytes_(list.data()), size_(list.size()) {}

  /// Passes the numbers of a document's body from `in` that the window tells of, and counts them. True when it has
  /// passed them all and the end mark, which it tells by `at_end`; false when the rest is for a reading number by
  /// number: a number of four bytes, a mark of more than one byte, or a window beyond the list's end.
  [[gnu::always_inline]] bool pass(NumberReader* in, std::uint32_t* count, std::uint32_t* end, bool* at_end) {
    std::size_t at = in->offset();
    if (at - start_ >= kWindowBytes && !load(at)) return false;
    const std::size_t offset = at - start_;
    const std::uint64_t from = ~std::uint64_t{0} << offset;
    const std::uint64_t zeros = zeros_ & from;
    const std::uint64_t before_zero = zeros == 0 ? ~std::uint64_t{0} : (zeros & -zeros) - 1;
    const std::uint64_t range = from & before_zero;
    if ((longest_ & range) != 0) return false;
    const std::uint64_t ends = ~more_ & range;
    if (ends != 0) {
      *count += CountBits(ends);
      at = start_ + kWindowBytes - static_cast<std::size_t>(std::countl_zero(ends));
      *end = static_cast<std::uint32_t>(at);
      in->seek(at);
    }
    if (zeros == 0) return load(at);  // The next window begins at the first number not passed.
    const std::size_t zero = start_ + static_cast<std::size_t>(std::countr_zero(zeros));
    if (at != zero) return false;
    in->seek(zero + 1);
    *at_end = true;
    return true;
  }

 private:
  bool load(std::size_t at) {
    if (at + kWindowBytes > size_) {
      start_ = kNoWindow;
      return false;
    }
    const std::uint8_t* window = bytes_ + at;
    more_ = 0;
    zeros_ = 0;
    for (std::size_t part = 0; part < kWindowBytes; part += kMaskBytes) {
      more_ |= std::uint64_t{BytesAtLeast(window + part, kFwMore)} << part;
      zeros_ |= std::uint64_t{BytesZero(window + part)} << part;
    }
    longest_ = more_ & more_ >> 1 & more_ >> 2 & more_ >> 3;
    start_ = at;
    return true;
  }

  static constexpr std::size_t kNoWindow = 0 - kWindowBytes;

  const std::uint8_t* bytes_;
  std::size_t size_;
  std::size_t start_ = kNoWindow;
  std::uint64_t more_ = 0;     ///< The bytes that say that another follows.
  std::uint64_t zeros_ = 0;    ///< The bytes that are 0.
  std::uint64_t longest_ = 0;  ///< The first of four in a row that say so.
};

/// `ScanBody` for words, from the window's marks wherever they tell enough. Called once a document, it is worth its
/// place in each of the scans that share it.
[[gnu::always_inline]] inline bool ScanWords(NumberReader* in, NumberWindow* window, FwListEntry* entry) {
  entry->offset = in->offset();
  std::uint32_t end = entry->offset;
  while (true) {
    bool at_end = false;
    if (window->pass(in, &entry->occurrences, &end, &at_end)) {
      if (!at_end) continue;
      entry->size = end - entry->offset;
      return true;
    }
    if (in->next() == 0) break;
    ++entry->occurrences;
    end = in->offset();
  }
  entry->size = end - entry->offset;
  return in->ok();
}

/// Appends an `FwListEntry` or an `FwDocCount` for each document up to `last`, and checks the rest.
template <Content kContent, typename Entry>
bool ScanUpTo(std::span<const std::uint8_t> list, FwDocument last, std::vector<Entry>* entries, FwDocument* final) {
  NumberReader in(list);
  NumberWindow window(list);
  std::uint32_t document = 0;
  std::uint32_t total = 0;
  bool follows = !entries->empty();  // Whether a document comes before, which a delta of 0 would repeat.
  *final = kFwNoDocument;
  while (!in.at_end()) {
    const std::uint32_t delta = in.next();
    if (delta == kFwNoDocument) break;
    document += delta;
    if (document >= kFwNoDocument || (delta == 0 && follows)) return false;
    follows = true;
    *final = static_cast<FwDocument>(document);

    FwListEntry entry = {static_cast<FwDocument>(document), 0, 0, total, 0};
    if constexpr (kContent == Content::kWords) {
      if (!ScanWords(&in, &window, &entry)) return false;
    } else {
      if (!ScanBody<kContent>(&in, &entry)) return false;
    }
    total += entry.occurrences;
    if (document <= last) AppendEntry(entries, entry);
  }
  return true;
}

template <Content kContent>
bool Scan(std::span<const std::uint8_t> list, std::vector<FwListEntry>* entries) {
  FwDocument final = kFwNoDocument;
  return ScanUpTo<kContent>(list, kFwNoDocument, entries, &final);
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

FwRunResult EncodeWordRun(std::span<const FwChainOccurrence> ascending, std::uint8_t* out, std::size_t room,
                          std::size_t* size) {
  std::uint8_t* at = out;
  std::uint8_t* const end = out + room;
  const auto has_room = [&] { return static_cast<std::size_t>(end - at) >= kFwRunBytesPerOccurrence; };
  if (ascending.empty()) return FwRunResult::kNoRoom;
  FwDocument document = ascending.front().document;
  at = FwPutCountedNumber(at, document);
  std::uint32_t last = 0;
  std::uint32_t previous = 0;
  bool first_of_document = true;
  for (const FwChainOccurrence& occurrence : ascending) {
    if (!has_room()) return FwRunResult::kNoRoom;
    if (occurrence.document != document) {
      if (occurrence.document < document) return FwRunResult::kOutOfOrder;
      *at++ = 0;
      at = FwPutCountedNumber(at, static_cast<FwDocument>(occurrence.document - document));
      document = occurrence.document;
      previous = 0;
      first_of_document = true;
    } else if (occurrence.position < last) {
      return FwRunResult::kOutOfOrder;
    }
    // A word said twice at one position is stored once.
    if (first_of_document || occurrence.position != last) {
      const std::uint32_t delta =
          occurrence.position > previous ? std::min(occurrence.position - previous, kMaxNumber) : 1;
      at = FwPutCountedNumber(at, delta);
      previous += delta;
    }
    first_of_document = false;
    last = occurrence.position;
  }
  if (!has_room()) return FwRunResult::kNoRoom;
  *at++ = 0;
  *size = static_cast<std::size_t>(at - out);
  return FwRunResult::kWritten;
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
          .shortest_document = 3,
          .repeats_positions = kZones,
          .scan = Scan<kContent>,
          .scan_counts = ScanUpTo<kContent, FwDocCount>,
          .decode = kZones ? DecodeZones : DecodeWords,
          .begin_document = BeginDocument,
          .encode = kZones ? EncodeZones : EncodeWords,
          .end_document = EndDocument,
          .end_list = EndList,
          .encode_run = kZones ? nullptr : EncodeWordRun,
          .concat_size = ConcatSize};
}

}  // namespace

constinit const FwCodec FwWct = MakeCodec<Content::kWords>();
constinit const FwCodec FwWctZones = MakeCodec<Content::kZones>();

}  // namespace zum
