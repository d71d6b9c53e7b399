// The positional format, little-endian:
//
//     list       document... FF FF
//     document   u16 number, entry..., FF
//     entry      FE..., u8 paragraph below FE, u8 sentence, u8 word
//
// Each FE adds 254 to the paragraphs of the rest of its document. One is also put before an FF that would otherwise lie
// at an offset ending in FFFE, so that the number after it does not straddle a boundary of 64 KB.
#include "core/base/bytes.h"
#include "engine/postings/codec.h"

namespace zum {
namespace {

constexpr std::uint8_t kParagraphStep = 254;
constexpr std::uint8_t kDocumentEnd = 255;
constexpr std::size_t kNumberBytes = 2;
constexpr std::size_t kEntryBytes = 3;
constexpr std::size_t kSegmentBytes = 0x10000;

bool Scan(std::span<const std::uint8_t> list, std::vector<FwListEntry>* entries) {
  const std::uint8_t* const bytes = list.data();
  const std::size_t size = list.size();
  std::uint32_t total = 0;
  for (std::size_t at = 0; at + kNumberBytes <= size; ++at) {
    const FwDocument document = LoadU16(bytes + at);
    if (document == kFwNoDocument) return true;
    if (!entries->empty() && document <= entries->back().document) return false;

    at += kNumberBytes;
    const std::size_t body = at;
    std::uint32_t count = 0;
    // An entry, whose first byte lies below both marks, is what a long list mostly holds, so it is tested first.
    while (at < size) {
      if (bytes[at] < kParagraphStep) {
        at += kEntryBytes;
        ++count;
      } else if (bytes[at] == kParagraphStep) {
        ++at;
      } else {
        break;
      }
    }
    entries->push_back(
        {document, static_cast<std::uint32_t>(body), static_cast<std::uint32_t>(at - body), total, count});
    total += count;
  }
  return list.empty();
}

bool Decode(std::span<const std::uint8_t> body, std::span<FwOccurrence> out) {
  const std::uint8_t* at = body.data();
  std::uint32_t base = 0;
  std::uint32_t previous = 0;
  bool ascending = true;
  for (FwOccurrence& occurrence : out) {
    for (; *at == kParagraphStep; ++at) {
      base += kParagraphStep;
    }
    const std::uint32_t position = FwPackPosition(base + at[0], at[1], at[2]);
    ascending = ascending && position >= previous;
    occurrence = {.position = position};
    previous = position;
    at += kEntryBytes;
  }
  return ascending;
}

void PutNumber(FwBytes* list, FwDocument document) {
  list->resize(list->size() + kNumberBytes);
  StoreU16(list->data() + list->size() - kNumberBytes, document);
}

void BeginDocument(FwBytes* list, FwDocument document, FwDocument /*previous*/) { PutNumber(list, document); }

void Encode(FwBytes* list, std::span<const FwOccurrence> ascending) {
  if (ascending.empty()) return;
  const std::size_t start = list->size();
  const std::size_t steps = FwParagraphOf(ascending.back().position) / kParagraphStep;
  list->resize(start + ascending.size() * kEntryBytes + steps);

  std::uint8_t* out = list->data() + start;
  int base = 0;
  for (const FwOccurrence& occurrence : ascending) {
    const int paragraph = FwParagraphOf(occurrence.position);
    for (; paragraph - base >= kParagraphStep; base += kParagraphStep) {
      *out++ = kParagraphStep;
    }
    *out++ = static_cast<std::uint8_t>(paragraph - base);
    *out++ = FwSentenceOf(occurrence.position);
    *out++ = FwWordOf(occurrence.position);
  }
}

void EndDocument(FwBytes* list, bool aligned) {
  if (aligned && (list->size() + kNumberBytes) % kSegmentBytes == 0) list->push_back(kParagraphStep);
  list->push_back(kDocumentEnd);
}

void EndList(FwBytes* list) {
  if (list->empty()) PutNumber(list, kFwNoDocument);
  PutNumber(list, kFwNoDocument);
}

std::size_t ConcatSize(std::size_t bytes, std::size_t /*lists*/) {
  return bytes + bytes / kSegmentBytes + kNumberBytes;
}

}  // namespace

const FwCodec FwPsw = {.format = FwFormat::kPositional,
                       .empty_list_size = kNumberBytes,
                       .end_size = kNumberBytes,
                       .repeats_positions = true,
                       .scan = Scan,
                       .decode = Decode,
                       .begin_document = BeginDocument,
                       .encode = Encode,
                       .end_document = EndDocument,
                       .end_list = EndList,
                       .concat_size = ConcatSize};

}  // namespace zum
