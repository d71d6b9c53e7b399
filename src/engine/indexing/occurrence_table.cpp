#include "engine/indexing/occurrence_table.h"

#include <algorithm>
#include <cstring>

#include "core/base/bytes.h"
#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "messages/word_index.h"
#include "platform/memory.h"

namespace zum {
namespace {

constexpr std::uint32_t kSmallestHalved = 0x8000;
constexpr std::size_t kFirstSlots = 8192;

constexpr std::size_t kStartLength = sizeof(Term::start);

std::uint64_t Load64(const char* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

std::uint32_t Load32(const char* bytes) {
  std::uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

/// The first eight characters as one number, in the order of the machine, zeros where the text is shorter. Reads no
/// byte beyond the text.
std::uint64_t StartOf(std::string_view text) {
  const char* bytes = text.data();
  const std::size_t size = text.size();
  if (size >= kStartLength) return Load64(bytes);
  if (size >= 4) {
    // Two words that overlap where the text is shorter than eight: the overlap holds the same characters.
    return Load32(bytes) | std::uint64_t{Load32(bytes + size - 4)} << (8 * (size - 4));
  }
  if (size == 0) return 0;
  return std::uint64_t{ByteOf(bytes[0])} | std::uint64_t{ByteOf(bytes[size / 2])} << (8 * (size / 2)) |
         std::uint64_t{ByteOf(bytes[size - 1])} << (8 * (size - 1));
}

/// Mixes eight characters at a time; where a slot is chosen only its low bits count, so the high ones are folded in.
std::uint32_t HashOf(std::string_view text, std::uint64_t start, TermKind kind) {
  constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15;
  constexpr std::uint64_t kZone = 0x5BD1E9955BD1E995;
  std::uint64_t hash = (start ^ (kind == TermKind::kZone ? kZone : 0) ^ text.size()) * kOdd;
  for (std::size_t at = kStartLength; at < text.size(); at += kStartLength) {
    // The last word may reach back over characters that have been mixed already.
    const std::size_t from = std::min(at, text.size() - kStartLength);
    hash = ((hash ^ hash >> 29) ^ Load64(text.data() + from)) * kOdd;
  }
  hash ^= hash >> 32;
  return static_cast<std::uint32_t>(hash ^ hash >> 15);
}

bool SameText(const Term& term, const char* known, std::string_view text, std::uint64_t start) {
  return term.start == start && term.length == text.size() &&
         (text.size() <= kStartLength ||
          std::memcmp(known + kStartLength, text.data() + kStartLength, text.size() - kStartLength) == 0);
}

}  // namespace

// Every entry and value is written before it is read, so that the memory is left as it comes: what a pass does not
// use is never touched. The writing of a pass follows each word's chain across the whole store, which large pages
// serve with a few entries of the address cache where small ones miss it at nearly every step.
bool OccurrenceTable::try_allocate(std::uint32_t capacity) {
  const std::size_t count = std::size_t{capacity} + 1;
  entries_.reset();
  for (AuxColumn* column : {&locations_, &qualifiers_}) {
    column->values =
        MakeHeapArray<std::uint8_t>(gsv_, heap_, count * column->width, HeapColor::kNone, MemoryFill::kNone);
    if (!column->values) return false;
    platform::PreferLargePages(column->values.get(), count * column->width);
  }
  entries_ = MakeHeapArray<FwStoreEntry>(gsv_, heap_, count, HeapColor::kNone, MemoryFill::kNone);
  if (!entries_) return false;
  platform::PreferLargePages(entries_.get(), count * sizeof(FwStoreEntry));
  return true;
}

StatusCode OccurrenceTable::allocate(std::uint32_t capacity, const FwAccess& index) {
  locations_.width = index.location.width;
  qualifiers_.width = index.qualify.width;
  for (; !try_allocate(capacity); capacity /= 2) {
    if (capacity < kSmallestHalved) return ReportError(gsv_, msg::kIndexOutOfMemory);
    MSG_report(gsv_, MessageLevel::kWarning, msg::kIndexStoreHalved, capacity, capacity / 2);
  }
  capacity_ = capacity;
  clear();
  return kOk;
}

void OccurrenceTable::clear() {
  terms_.clear();
  characters_.clear();
  slots_.assign(std::max(slots_.size(), kFirstSlots), Slot());
  opened_zones_.clear();
  next_ = 1;
}

void OccurrenceTable::grow_slots() {
  slots_.assign(2 * slots_.size(), Slot());
  const std::size_t mask = slots_.size() - 1;
  for (std::uint32_t index = 0; index < terms_.size(); ++index) {
    const std::uint32_t hash = terms_[index].hash;
    std::size_t slot = hash & mask;
    while (slots_[slot].term != 0)
      slot = (slot + 1) & mask;
    slots_[slot] = {.hash = hash, .term = index + 1};
  }
}

Term* OccurrenceTable::term(std::string_view text, TermKind kind) {
  const std::uint64_t start = StartOf(text);
  const std::uint32_t hash = HashOf(text, start, kind);
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  for (; slots_[slot].term != 0; slot = (slot + 1) & mask) {
    if (slots_[slot].hash != hash) continue;
    Term& known = terms_[slots_[slot].term - 1];
    if (known.kind == kind && SameText(known, text_of(known), text, start)) return &known;
  }

  terms_.push_back({.start = start,
                    .hash = hash,
                    .text = static_cast<std::uint32_t>(characters_.size()),
                    .length = static_cast<std::uint8_t>(text.size()),
                    .kind = kind});
  characters_.insert(characters_.end(), text.begin(), text.end());
  characters_.push_back('\0');
  slots_[slot] = {.hash = hash, .term = static_cast<std::uint32_t>(terms_.size())};
  if (2 * terms_.size() > slots_.size()) grow_slots();
  return &terms_.back();
}

void OccurrenceTable::begin_document(FwDocument number_in_pass) {
  document_ = number_in_pass;
  document_start_ = next_;
}

bool OccurrenceTable::add_word(Term* word, std::uint32_t position, AuxValues values) {
  if (next_ >= capacity_) return false;
  entries_[next_] = {.next = word->head, .position = position, .document = document_, .zone_flags = 0};
  StoreUnsigned(locations_.values.get() + next_ * locations_.width, locations_.width, values.location);
  StoreUnsigned(qualifiers_.values.get() + next_ * qualifiers_.width, qualifiers_.width, values.qualify);
  word->head = next_++;
  return true;
}

// Until a zone ends, the position of its end entry names that of the open zone around it.
bool OccurrenceTable::begin_zone(Term* zone, std::uint32_t position, std::uint16_t flags) {
  if (next_ + 1 >= capacity_) return false;
  if (zone->open_zone == 0) opened_zones_.push_back(zone - terms_.data());
  const std::uint32_t start = next_++;
  const std::uint32_t end = next_++;
  entries_[start] = {.next = zone->head, .position = position, .document = document_, .zone_flags = 0};
  entries_[end] = {.next = start, .position = zone->open_zone, .document = document_, .zone_flags = flags};
  zone->head = zone->open_zone = end;
  return true;
}

void OccurrenceTable::end_zone(Term* zone, std::uint32_t position) {
  FwStoreEntry& end = entries_[zone->open_zone];
  const FwStoreEntry& start = entries_[end.next];
  zone->open_zone = std::exchange(end.position, position);
  // The zones inside an empty one were empty too, and have gone: it is the newest of its chain.
  if (position == start.position) zone->head = start.next;
}

void OccurrenceTable::end_document(std::uint32_t position) {
  for (const std::size_t index : opened_zones_) {
    while (terms_[index].open_zone != 0)
      end_zone(&terms_[index], position);
  }
  opened_zones_.clear();
}

void OccurrenceTable::drop_document() {
  for (Term& term : terms_) {
    while (term.head >= document_start_)
      term.head = entries_[term.head].next;
    term.open_zone = 0;
  }
  opened_zones_.clear();
  next_ = document_start_;
}

FwOccurrenceStore OccurrenceTable::store(std::size_t list_size_limit) const {
  return {.entries = {entries_.get(), next_},
          .location_values = {locations_.values.get(), next_ * locations_.width},
          .qualify_values = {qualifiers_.values.get(), next_ * qualifiers_.width},
          .size_limit = list_size_limit};
}

}  // namespace zum
