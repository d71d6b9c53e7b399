// The positional format, little-endian:
//
//     list       document... FF FF
//     document   u16 number, entry..., FF
//     entry      FE..., u8 paragraph below FE, u8 sentence, u8 word
//
// Each FE adds 254 to the paragraphs of the rest of its document. One is also put before an FF that would otherwise lie
// at an offset ending in FFFE, so that the number after it does not straddle a boundary of 64 KB.
#include <bit>
#include <cstring>

#include "core/base/bytes.h"
#include "engine/postings/codec.h"
#include "engine/postings/framing.h"
#include "platform/byte_masks.h"

namespace zum {
namespace {

constexpr std::size_t kEntryBytes = 3;

// Without paragraph steps, a document takes a multiple of 3 bytes, so that the first bytes of its entries and its end
// mark lie 3 apart, and the same number of bytes beyond the start of a window of 48 as those of the document before.
// The scan reads the marks of the list a window at a time, each window once, and looks among every third of them;
// only a paragraph step moves on the bytes that it looks at.
constexpr std::size_t kWindowBytes = 3 * kMaskBytes;
/// Every third byte of a window, from its first.
constexpr std::uint64_t kEveryThird = 0x249249249249;

/// The bytes of a list that are marks, a window at a time.
class MarkWindow {
 public:
  explicit MarkWindow(std::span<const std::uint8_t> list) : bytes_(list.data()), size_(list.size()) {}

  /// Passes a document's entries and paragraph steps from `at`, which follows its number, and counts the steps. Stops
  /// at the document's end mark, or beyond the list's end when the body is cut short.
  [[gnu::always_inline]] std::size_t pass_body(std::size_t at, std::uint32_t* steps) {
    while (true) {
      if (at >= start_ + kWindowBytes) {
        if (start_ + 2 * kWindowBytes > size_) return pass_tail(at, steps);
        start_ += kWindowBytes;
        load();
        ahead(at);
      }
      if (ahead_ == 0) {
        at = start_ + kWindowBytes + phase_;
        continue;
      }
      at = start_ + static_cast<std::size_t>(std::countr_zero(ahead_));
      if (bytes_[at] != kFwParagraphStep) {
        // The next body begins 3 bytes on, at the next byte that can be a mark; this one is left behind.
        ahead_ &= ahead_ - 1;
        return at;
      }
      ++*steps;
      ++at;
      phase_ = phase_ + 1 == kEntryBytes ? 0 : phase_ + 1;
      ahead(at);
    }
  }

 private:
  void load() {
    const std::uint8_t* window = bytes_ + start_;
    marks_ = BytesAtLeast(window, kFwParagraphStep) |
             std::uint64_t{BytesAtLeast(window + kMaskBytes, kFwParagraphStep)} << kMaskBytes |
             std::uint64_t{BytesAtLeast(window + 2 * kMaskBytes, kFwParagraphStep)} << 2 * kMaskBytes;
  }

  /// Keeps of the window's marks those that can end the body at `at`, which lies in the window.
  void ahead(std::size_t at) { ahead_ = marks_ & kEveryThird << phase_ & ~std::uint64_t{0} << (at - start_); }

  /// The last bytes of the list, which fill no window, one by one.
  std::size_t pass_tail(std::size_t at, std::uint32_t* steps) const {
    while (at < size_) {
      if (bytes_[at] < kFwParagraphStep) {
        at += kEntryBytes;
      } else if (bytes_[at] == kFwParagraphStep) {
        ++*steps;
        ++at;
      } else {
        break;
      }
    }
    return at;
  }

  const std::uint8_t* bytes_;
  std::size_t size_;
  /// Of the window whose marks are known; the first body begins 2 bytes into the first window.
  std::size_t start_ = 0 - kWindowBytes;
  std::uint64_t marks_ = 0;
  /// Those of the marks that the body being passed may end at. Each document's end is found from the one before
  /// without a shift by where its body begins, which would make every document wait on the one before it.
  std::uint64_t ahead_ = 0;
  std::size_t phase_ = kFwNumberBytes;  ///< Where the entries begin in each window, as the steps have moved them.
};

/// Appends an `FwListEntry` or an `FwDocCount` for each document up to `last`, and checks the rest.
template <typename Entry>
bool ScanUpTo(std::span<const std::uint8_t> list, FwDocument last, std::vector<Entry>* entries, FwDocument* final) {
  const std::uint8_t* const bytes = list.data();
  const std::size_t size = list.size();
  MarkWindow marks(list);
  std::uint32_t total = 0;
  std::int32_t previous = entries->empty() ? -1 : entries->back().document;
  *final = kFwNoDocument;
  for (std::size_t at = 0; at + kFwNumberBytes <= size; ++at) {
    const FwDocument document = LoadU16(bytes + at);
    if (document == kFwNoDocument) return true;
    if (document <= previous) return false;
    previous = document;
    *final = document;

    const std::size_t body = at + kFwNumberBytes;
    std::uint32_t steps = 0;
    at = marks.pass_body(body, &steps);
    const auto length = static_cast<std::uint32_t>(at - body);
    const std::uint32_t count = (length - steps) / kEntryBytes;
    if (document <= last) AppendEntry(entries, {document, static_cast<std::uint32_t>(body), length, total, count});
    total += count;
  }
  return list.empty();
}

bool Scan(std::span<const std::uint8_t> list, std::vector<FwListEntry>* entries) {
  FwDocument final = kFwNoDocument;
  return ScanUpTo(list, kFwNoDocument, entries, &final);
}

/// Eight bytes from the highest: the first byte in the top bits.
std::uint64_t LoadHighFirst(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return std::endian::native == std::endian::little ? __builtin_bswap64(value) : value;
}

/// `Decode` of a body without paragraph steps, as that of nearly every document is: the entries alone, each a position
/// whose bytes stand from the highest. Two are taken from each eight bytes while a third entry follows them, so that
/// the eight lie within the body.
bool DecodePlain(const std::uint8_t* at, std::span<FwOccurrence> out) {
  constexpr std::uint32_t kPositionBits = 24;
  constexpr std::uint64_t kPositionMask = (std::uint64_t{1} << kPositionBits) - 1;
  const std::size_t count = out.size();
  std::uint32_t previous = 0;
  bool ascending = true;
  std::size_t index = 0;
  for (; index + 3 <= count; index += 2) {
    const std::uint64_t bytes = LoadHighFirst(at + index * kEntryBytes);
    const auto first = static_cast<std::uint32_t>(bytes >> (64 - kPositionBits));
    const auto second = static_cast<std::uint32_t>(bytes >> (64 - 2 * kPositionBits) & kPositionMask);
    ascending &= (first >= previous) & (second >= first);
    out[index] = {.position = first};
    out[index + 1] = {.position = second};
    previous = second;
  }
  for (; index < count; ++index) {
    const std::uint8_t* entry = at + index * kEntryBytes;
    const std::uint32_t position = FwPackPosition(entry[0], entry[1], entry[2]);
    ascending = ascending && position >= previous;
    out[index] = {.position = position};
    previous = position;
  }
  return ascending;
}

/// `Decode` of a body with paragraph steps. Its entries too are mostly taken two from eight bytes, the document's
/// paragraph base added, where neither begins with a step and a third entry follows them, so that the eight lie within
/// the body; an entry after a step, and the last two, are read one by one.
bool DecodeStepped(const std::uint8_t* at, std::span<FwOccurrence> out) {
  constexpr std::uint32_t kPositionBits = 24;
  constexpr std::uint64_t kPositionMask = (std::uint64_t{1} << kPositionBits) - 1;
  constexpr unsigned kSecondEntryShift = 64 - 8 - kEntryBytes * 8;
  const std::size_t count = out.size();
  std::uint32_t base = 0;  // Of the paragraphs, as a position.
  std::uint32_t previous = 0;
  bool ascending = true;
  std::size_t index = 0;
  while (index < count) {
    if (index + 3 <= count) {
      const std::uint64_t bytes = LoadHighFirst(at);
      if ((bytes >> 56) != kFwParagraphStep && (bytes >> kSecondEntryShift & 0xFF) != kFwParagraphStep) {
        const auto first = static_cast<std::uint32_t>(bytes >> (64 - kPositionBits)) + base;
        const auto second = static_cast<std::uint32_t>(bytes >> (64 - 2 * kPositionBits) & kPositionMask) + base;
        ascending &= (first >= previous) & (second >= first);
        out[index] = {.position = first};
        out[index + 1] = {.position = second};
        previous = second;
        index += 2;
        at += 2 * kEntryBytes;
        continue;
      }
    }
    for (; *at == kFwParagraphStep; ++at) {
      base += std::uint32_t{kFwParagraphStep} << 16;
    }
    const std::uint32_t position = FwPackPosition(at[0], at[1], at[2]) + base;
    ascending = ascending && position >= previous;
    out[index++] = {.position = position};
    previous = position;
    at += kEntryBytes;
  }
  return ascending;
}

bool Decode(std::span<const std::uint8_t> body, std::span<FwOccurrence> out) {
  if (body.size() == out.size() * kEntryBytes) return DecodePlain(body.data(), out);
  return DecodeStepped(body.data(), out);
}

// Byte by byte: a list being written mostly has the room already, and an append within it needs no call.
void PutNumber(FwBytes* list, FwDocument document) {
  list->push_back(static_cast<std::uint8_t>(document));
  list->push_back(static_cast<std::uint8_t>(document >> 8));
}

void BeginDocument(FwBytes* list, FwDocument document, FwDocument /*previous*/) { PutNumber(list, document); }

void Encode(FwBytes* list, std::span<const FwOccurrence> ascending) {
  int base = 0;
  for (const FwOccurrence& occurrence : ascending) {
    const int paragraph = FwParagraphOf(occurrence.position);
    for (; paragraph - base >= kFwParagraphStep; base += kFwParagraphStep) {
      list->push_back(kFwParagraphStep);
    }
    list->push_back(static_cast<std::uint8_t>(paragraph - base));
    list->push_back(FwSentenceOf(occurrence.position));
    list->push_back(FwWordOf(occurrence.position));
  }
}

void EndDocument(FwBytes* list, bool aligned) {
  if (aligned && (list->size() + kFwNumberBytes) % kFwSegmentBytes == 0) list->push_back(kFwParagraphStep);
  list->push_back(kFwDocumentEnd);
}

void EndList(FwBytes* list) {
  if (list->empty()) PutNumber(list, kFwNoDocument);
  PutNumber(list, kFwNoDocument);
}

/// A list's bytes at a time, each write within the room that the caller has checked.
class RunOut {
 public:
  RunOut(std::uint8_t* out, std::size_t room) : start_(out), at_(out), end_(out + room) {}

  bool has_room() const { return static_cast<std::size_t>(end_ - at_) >= kFwRunBytesPerOccurrence; }
  void number(FwDocument document) {
    at_[0] = static_cast<std::uint8_t>(document);
    at_[1] = static_cast<std::uint8_t>(document >> 8);
    at_ += kFwNumberBytes;
  }
  void end_document() {
    if ((size() + kFwNumberBytes) % kFwSegmentBytes == 0) *at_++ = kFwParagraphStep;
    *at_++ = kFwDocumentEnd;
  }
  void entry(std::uint8_t paragraph, std::uint32_t position) {
    at_[0] = paragraph;
    at_[1] = FwSentenceOf(position);
    at_[2] = FwWordOf(position);
    at_ += kEntryBytes;
  }
  void step() { *at_++ = kFwParagraphStep; }
  std::size_t size() const { return static_cast<std::size_t>(at_ - start_); }

 private:
  std::uint8_t* start_;
  std::uint8_t* at_;
  std::uint8_t* end_;
};

FwRunResult EncodeRun(std::span<const FwChainOccurrence> ascending, std::uint8_t* out, std::size_t room,
                      std::size_t* size) {
  RunOut list(out, room);
  if (ascending.empty() || !list.has_room()) return FwRunResult::kNoRoom;
  FwDocument document = ascending.front().document;
  list.number(document);
  std::uint32_t last = 0;
  std::uint32_t base = 0;
  for (const FwChainOccurrence& occurrence : ascending) {
    if (!list.has_room()) return FwRunResult::kNoRoom;
    if (occurrence.document != document) {
      if (occurrence.document < document) return FwRunResult::kOutOfOrder;
      list.end_document();
      document = occurrence.document;
      list.number(document);
      base = 0;
    } else if (occurrence.position < last) {
      return FwRunResult::kOutOfOrder;
    }
    last = occurrence.position;
    const std::uint32_t paragraph = FwParagraphOf(occurrence.position);
    for (; paragraph - base >= kFwParagraphStep; base += kFwParagraphStep) {
      if (!list.has_room()) return FwRunResult::kNoRoom;
      list.step();
    }
    list.entry(static_cast<std::uint8_t>(paragraph - base), occurrence.position);
  }
  if (!list.has_room()) return FwRunResult::kNoRoom;
  list.end_document();
  list.number(kFwNoDocument);
  *size = list.size();
  return FwRunResult::kWritten;
}

std::size_t ConcatSize(std::size_t bytes, std::size_t /*lists*/) {
  return bytes + bytes / kFwSegmentBytes + kFwNumberBytes;
}

}  // namespace

const FwCodec FwPsw = {.format = FwFormat::kPositional,
                       .empty_list_size = kFwNumberBytes,
                       .end_size = kFwNumberBytes,
                       .shortest_document = kFwNumberBytes + kEntryBytes + 1,
                       .repeats_positions = true,
                       .scan = Scan,
                       .scan_counts = ScanUpTo<FwDocCount>,
                       .decode = Decode,
                       .begin_document = BeginDocument,
                       .encode = Encode,
                       .end_document = EndDocument,
                       .end_list = EndList,
                       .encode_run = EncodeRun,
                       .concat_size = ConcatSize};

}  // namespace zum
