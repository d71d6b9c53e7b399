#include "engine/postings/cursor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <type_traits>

#include "core/base/bytes.h"
#include "core/runtime/message.h"
#include "core/runtime/yield.h"
#include "engine/partition/word_keep.h"
#include "engine/postings/kept_room.h"
#include "engine/postings/qualifier.h"
#include "messages/word_index.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"

namespace zum {

struct FwKeptRooms {
  FwKeptRoom<HeapVector<std::uint8_t>> lists;
  FwKeptRoom<std::vector<FwListEntry>> entries;
};

namespace {

using Buffer = HeapVector<std::uint8_t>;

/// The instance's kept room for the cursor, which is to give its room back there; null when the cursor frees its own.
FwKeptRooms* RoomsFor(GlobalState* gsv, const FwAccess& access, FwCursor* cursor) {
  if (!access.keeps_room || gsv->cursor_rooms == nullptr) return nullptr;
  cursor->room_owner = gsv;
  return gsv->cursor_rooms;
}

/// Gives the room of the cursor's list and entries to the instance that keeps it, if any.
void LeaveRoom(FwCursor* cursor) {
  GlobalState* gsv = std::exchange(cursor->room_owner, nullptr);
  if (gsv == nullptr || gsv->cursor_rooms == nullptr) return;
  gsv->cursor_rooms->lists.give(&cursor->list);
  gsv->cursor_rooms->entries.give(&cursor->entries);
}

FieldId ListColumn(const FwAccess& access, bool zone) { return zone ? access.zone_postings : access.postings; }

/// Reads a value into `out`, in room taken from `kept` where that holds one that fits.
StatusCode ReadValue(GlobalState* gsv, QdbHandle* did, FieldId column, RecNo row, Buffer* out,
                     FwKeptRoom<Buffer>* kept = nullptr) {
  *out = {gsv, gsv->root_heap};
  const std::int32_t size = QDBF_size(gsv, did, column, row);
  if (size <= 0) return size == 0 ? kOk : kFailed;
  if (kept != nullptr) kept->take(static_cast<std::size_t>(size), out);
  if (out->resize_for_overwrite(static_cast<std::size_t>(size)) != kOk) {
    return ReportError(gsv, msg::kPostingsNoMemory);
  }
  return QDBF_read_huge(gsv, did, column, row, out->data(), size);
}

StatusCode WriteValue(GlobalState* gsv, QdbHandle* did, FieldId column, RecNo row,
                      std::span<const std::uint8_t> value) {
  const void* bytes = value.empty() ? static_cast<const void*>("") : value.data();
  return QDBF_write_huge(gsv, did, column, row, bytes, static_cast<std::int32_t>(value.size()));
}

bool HasValues(const FwAuxField& field) { return field.id >= 0 && field.width > 0; }

void EnterDocument(FwCursor* cursor, std::size_t entry) {
  cursor->entry = entry;
  cursor->is_decoded = false;
  cursor->searched = 0;
  cursor->runs.state = FwPartRuns::State::kUnknown;
  if (entry == cursor->entries.size()) {
    cursor->document = kFwNoDocument;
    cursor->position = kFwNoPosition;
    return;
  }
  cursor->document = cursor->entries[entry].document;
  cursor->occurrence = static_cast<std::int32_t>(cursor->entries[entry].first_occurrence) - 1;
  cursor->position = 0;
}

/// How many of the current document's occurrences lie behind the cursor.
std::size_t Passed(const FwCursor& cursor) {
  return static_cast<std::size_t>(cursor.occurrence + 1) - cursor.entries[cursor.entry].first_occurrence;
}

constexpr auto ByPosition = [](const FwOccurrence& a, const FwOccurrence& b) { return a.position < b.position; };

/// Looks at the parts' runs in the current document, once.
bool RunsInOrder(FwCursor* cursor) {
  FwPartRuns& runs = cursor->runs;
  if (runs.state != FwPartRuns::State::kUnknown) return runs.state == FwPartRuns::State::kInOrder;
  runs.state = FwPartRuns::State::kMixed;
  runs.count = 0;
  for (FwCursor& part : cursor->parts) {
    if (!FwSkipTo(&part, cursor->document)) continue;
    const auto run = FwOccurrences(&part);
    if (run.empty()) continue;
    if (runs.count == FwPartRuns::kMost || !part.decoded_ascend) return false;
    runs.searched[runs.count] = 0;
    runs.runs[runs.count++] = run;
  }
  runs.state = FwPartRuns::State::kInOrder;
  return true;
}

/// Fills `decoded` with the positions of the parts in the current document, each once and in order. Runs that are out
/// of order, which only a damaged list has, are sorted and then put through the codec, as a list written of them would.
void MergeParts(FwCursor* cursor) {
  std::vector<FwOccurrence>& merged = cursor->decoded;
  merged.clear();
  if (RunsInOrder(cursor)) {
    std::array<std::span<const FwOccurrence>, FwPartRuns::kMost> runs = cursor->runs.runs;
    while (true) {
      std::span<const FwOccurrence>* least = nullptr;
      for (std::size_t run = 0; run < cursor->runs.count; ++run) {
        if (!runs[run].empty() && (least == nullptr || runs[run].front().position < least->front().position)) {
          least = &runs[run];
        }
      }
      if (least == nullptr) return;
      if (merged.empty() || merged.back().position != least->front().position) merged.push_back(least->front());
      *least = least->subspan(1);
    }
  }
  for (FwCursor& part : cursor->parts) {
    if (FwSkipTo(&part, cursor->document)) {
      const auto run = FwOccurrences(&part);
      merged.insert(merged.end(), run.begin(), run.end());
    }
  }
  const auto same = [](const FwOccurrence& a, const FwOccurrence& b) { return a.position == b.position; };
  std::sort(merged.begin(), merged.end(), ByPosition);
  merged.erase(std::unique(merged.begin(), merged.end(), same), merged.end());
  FwBytes written;
  cursor->codec->encode(&written, merged);
  cursor->codec->decode(written, merged);
}

FwSpan NextDocumentHint(const FwCursor& cursor) {
  const std::size_t next = cursor.entry + 1;
  return {0, 0, next < cursor.entries.size() ? cursor.entries[next].document : kFwNoDocument};
}

/// Whether an occurrence lies before the window, counting those beyond it as in it.
bool IsBefore(const FwOccurrence& word, const FwSpan& window) {
  return word.position < window.first && word.position <= window.last;
}

constexpr std::size_t kWordsWalked = 8;

/// Where the words in or beyond the window begin, in ascending `words`: what `std::partition_point` finds. A matcher
/// mostly moves its windows forwards through a document in short steps, so the search starts where the last one ended,
/// `*searched`, and gallops on from there; a window behind that is looked for in the words before it.
std::size_t FirstNotBefore(std::span<const FwOccurrence> words, const FwSpan& window, std::size_t* searched) {
  const auto before = [&](const FwOccurrence& word) { return IsBefore(word, window); };
  std::size_t low = std::min(*searched, words.size());
  std::size_t high = words.size();
  if (low > 0 && !before(words[low - 1])) {
    high = low;
    low = 0;
  } else {
    // The next few words are walked through, since a step to the next window mostly passes few; beyond them the
    // probes go 1, 2, 4... words on, until one is no longer before the window.
    for (const std::size_t walked = std::min(high, low + kWordsWalked); low < walked; ++low) {
      if (!before(words[low])) return *searched = low;
    }
    for (std::size_t step = 1; low < high; step *= 2) {
      const std::size_t probe = std::min(low + step, high) - 1;
      if (!before(words[probe])) {
        high = probe;
        break;
      }
      low = probe + 1;
    }
  }
  const auto first = std::partition_point(words.begin() + static_cast<std::ptrdiff_t>(low),
                                          words.begin() + static_cast<std::ptrdiff_t>(high), before);
  *searched = static_cast<std::size_t>(first - words.begin());
  return *searched;
}

/// The first word in the window, read from the parts' runs as they are: the earliest of the runs' first.
std::uint32_t FirstInRuns(FwCursor* cursor, const FwSpan& window, FwSpan* found) {
  const FwOccurrence* least = nullptr;
  FwPartRuns& runs = cursor->runs;
  for (std::size_t index = 0; index < runs.count; ++index) {
    const std::span<const FwOccurrence> run = runs.runs[index];
    const std::size_t first = FirstNotBefore(run, window, &runs.searched[index]);
    if (first != run.size() && (least == nullptr || run[first].position < least->position)) least = &run[first];
  }
  if (least == nullptr || least->position > window.last) {
    *found = least == nullptr ? NextDocumentHint(*cursor) : FwSpan{least->position, 0, cursor->document};
    return 0;
  }
  *found = {least->position, least->position, cursor->document};
  return 1;
}

std::uint32_t WordsInWindow(FwCursor* cursor, const FwSpan& window, FwMatches matches, FwSpan* found) {
  if (!cursor->parts.empty() && matches == FwMatches::kFirstOnly && Passed(*cursor) == 0 && RunsInOrder(cursor)) {
    return FirstInRuns(cursor, window, found);
  }
  const std::size_t passed = Passed(*cursor);
  const auto words = FwOccurrences(cursor).subspan(passed);
  auto first = words.begin();
  if (cursor->decoded_ascend) {
    std::size_t searched = std::max(cursor->searched, passed) - passed;
    first += static_cast<std::ptrdiff_t>(FirstNotBefore(words, window, &searched));
    cursor->searched = passed + searched;
  } else {
    first = std::partition_point(words.begin(), words.end(),
                                 [&](const FwOccurrence& word) { return IsBefore(word, window); });
  }
  if (first == words.end() || first->position > window.last) {
    *found = first == words.end() ? NextDocumentHint(*cursor) : FwSpan{first->position, 0, cursor->document};
    return 0;
  }
  auto end = first + 1;
  if (matches == FwMatches::kAll) {
    end =
        std::partition_point(end, words.end(), [&](const FwOccurrence& word) { return word.position <= window.last; });
  }
  *found = {first->position, (end - 1)->position, cursor->document};
  return static_cast<std::uint32_t>(end - first);
}

std::uint32_t ZoneInWindow(FwCursor* cursor, const FwSpan& window, FwSpan* found) {
  const auto zones = FwOccurrences(cursor);
  const std::vector<std::uint32_t>& reach = cursor->zone_reach;
  const auto reaching = std::lower_bound(reach.begin(), reach.end(), window.first) - reach.begin();
  for (const FwOccurrence& zone : zones.subspan(std::max(static_cast<std::size_t>(reaching), Passed(*cursor)))) {
    if (zone.end < window.first) continue;
    *found = {zone.position, zone.end, cursor->document};
    return zone.position <= window.last ? 1 : 0;
  }
  *found = NextDocumentHint(*cursor);
  return 0;
}

}  // namespace

std::int32_t FwListSize(GlobalState* gsv, const FwAccess& access, RecNo row, bool zone) {
  return QDBF_size(gsv, access.did, ListColumn(access, zone), row);
}

StatusCode FwBufferFill(GlobalState* gsv, Buffer* buffer, std::span<const std::uint8_t> bytes) {
  *buffer = {gsv, gsv->root_heap};
  return buffer->append(bytes) == kOk ? kOk : ReportError(gsv, msg::kPostingsNoMemory);
}

StatusCode FwCursorRead(GlobalState* gsv, const FwAccess& access, FwCursor* cursor, FwAuxSet aux) {
  FwCursorRelease(cursor);
  FwKeptRooms* rooms = RoomsFor(gsv, access, cursor);
  ZUM_TRY(ReadValue(gsv, access.did, ListColumn(access, cursor->zone), cursor->row, &cursor->list,
                    rooms != nullptr ? &rooms->lists : nullptr));
  if (cursor->zone) return kOk;
  if (aux.has(FwWith::kQualify) && HasValues(access.qualify)) {
    ZUM_TRY(ReadValue(gsv, access.did, access.qualify.id, cursor->row, &cursor->qualify_values));
  }
  if (aux.has(FwWith::kLocation) && HasValues(access.location)) {
    ZUM_TRY(ReadValue(gsv, access.did, access.location.id, cursor->row, &cursor->location_values));
  }
  return kOk;
}

StatusCode FwCursorWrite(GlobalState* gsv, const FwAccess& access, const FwCursor& cursor, RecNo row,
                         FieldId text_column, const char* text) {
  return FwRowWrite(
      gsv, access, cursor.zone, row, text_column, text,
      {.list = cursor.list, .qualify_values = cursor.qualify_values, .location_values = cursor.location_values});
}

StatusCode FwRowWrite(GlobalState* gsv, const FwAccess& access, bool zone, RecNo row, FieldId text_column,
                      const char* text, const FwRowBytes& bytes) {
  if (text_column != kNoField) ZUM_TRY(QDBF_write_string(gsv, access.did, text_column, row, text));
  ZUM_TRY(WriteValue(gsv, access.did, ListColumn(access, zone), row, bytes.list));
  if (zone) return kOk;
  if (HasValues(access.qualify)) ZUM_TRY(WriteValue(gsv, access.did, access.qualify.id, row, bytes.qualify_values));
  if (HasValues(access.location)) ZUM_TRY(WriteValue(gsv, access.did, access.location.id, row, bytes.location_values));
  return kOk;
}

FwCursor::~FwCursor() { LeaveRoom(this); }

void FwCursorRelease(FwCursor* cursor) {
  LeaveRoom(cursor);
  FwCursor closed;
  closed.row = cursor->row;
  closed.operand = cursor->operand;
  closed.zone = cursor->zone;
  *cursor = std::move(closed);
}

StatusCode FwKeptRoomsStart(GlobalState* gsv) {
  if (gsv->cursor_rooms != nullptr) return kOk;
  gsv->cursor_rooms = HeapNew<FwKeptRooms>(gsv, gsv->root_heap);
  return gsv->cursor_rooms != nullptr ? kOk : ReportError(gsv, msg::kPostingsNoMemory);
}

StatusCode FwKeptRoomsFree(GlobalState* gsv) {
  HeapDelete(gsv, gsv->root_heap, std::exchange(gsv->cursor_rooms, nullptr));
  return kOk;
}

std::size_t FwKeptRoomBytes(const GlobalState* gsv) {
  const FwKeptRooms* rooms = gsv->cursor_rooms;
  return rooms != nullptr ? rooms->lists.bytes() + rooms->entries.bytes() : 0;
}

namespace {

/// Whether the cursor's list is one that the partition may keep: of a word, read without aux values.
bool IsKeptKind(const FwAccess& access, const FwCursor& cursor, FwAuxSet aux) {
  if (access.kept_lists == nullptr || cursor.zone) return false;
  return !(aux.has(FwWith::kQualify) && HasValues(access.qualify)) &&
         !(aux.has(FwWith::kLocation) && HasValues(access.location));
}

static_assert(std::is_trivially_copyable_v<FwListEntry>);

/// Opens the cursor on a kept list, read in place, and a copy of its documents, as a read and a scan of the same bytes
/// would.
StatusCode OpenKept(GlobalState* gsv, const FwAccess& access, const PrtKeptList& kept, FwCursor* cursor) {
  FwCursorRelease(cursor);
  const std::size_t documents = kept.documents.size() / sizeof(FwListEntry);
  if (FwKeptRooms* rooms = RoomsFor(gsv, access, cursor)) rooms->entries.take(documents, &cursor->entries);
  cursor->kept_list = kept.list;
  cursor->entries.resize(documents);
  // A sound list may hold no document, and then neither vector need have any room to point to.
  if (documents != 0) std::memcpy(cursor->entries.data(), kept.documents.data(), kept.documents.size());
  cursor->codec = &FwCodecOf(access, *cursor);
  cursor->occurrence = -1;
  EnterDocument(cursor, 0);
  return kOk;
}

/// Keeps the sound list that the cursor has just read, and its documents, with the access's partition.
void KeepList(GlobalState* gsv, const FwAccess& access, const FwCursor& cursor) {
  const auto* documents = reinterpret_cast<const std::uint8_t*>(cursor.entries.data());
  PrtKeptList kept = {.list = {cursor.list.span().begin(), cursor.list.span().end()},
                      .documents = {documents, documents + cursor.entries.size() * sizeof(FwListEntry)}};
  PrtKeepList(gsv, access.kept_lists, access.did, cursor.row, std::move(kept));
}

}  // namespace

StatusCode FwCursorOpen(GlobalState* gsv, const FwAccess& access, FwCursor* cursor, FwAuxSet aux) {
  ZUM_TRY(FwCursorRead(gsv, access, cursor, aux));
  return FwCursorStart(gsv, access, cursor);
}

StatusCode FwCursorOpenKept(GlobalState* gsv, const FwAccess& access, FwCursor* cursor, FwAuxSet aux) {
  const bool kept_kind = IsKeptKind(access, *cursor, aux);
  if (kept_kind) {
    const PrtKeptList* kept = PrtKeptListFind(*access.kept_lists, access.did, cursor->row);
    if (kept != nullptr) return OpenKept(gsv, access, *kept, cursor);
  }
  ZUM_TRY(FwCursorRead(gsv, access, cursor, aux));
  ZUM_TRY(FwCursorStart(gsv, access, cursor));
  if (kept_kind) KeepList(gsv, access, *cursor);
  return kOk;
}

StatusCode FwCursorStart(GlobalState* gsv, const FwAccess& access, FwCursor* cursor) {
  const FwCodec& codec = FwCodecOf(access, *cursor);
  cursor->kept_list = {};
  cursor->entries.clear();
  // As many documents as a list of one occurrence in each would hold, so that the entries are seldom moved; but no more
  // than the list can hold, since the bytes of a few documents of many words would otherwise ask for far more room.
  const std::size_t most_documents = std::min(cursor->list.size() / codec.shortest_document + 1, access.most_documents);
  FwKeptRooms* rooms = RoomsFor(gsv, access, cursor);
  if (rooms != nullptr && cursor->entries.capacity() < most_documents)
    rooms->entries.take(most_documents, &cursor->entries);
  cursor->entries.reserve(most_documents);
  if (!codec.scan(cursor->list.span(), &cursor->entries)) {
    FwCursorRelease(cursor);
    return FwReportDamage(gsv, access, *cursor);
  }
  cursor->codec = &codec;
  cursor->occurrence = -1;
  EnterDocument(cursor, 0);
  return kOk;
}

namespace {

/// The documents of many parts, sorted together.
void JoinBySorting(const std::vector<FwCursor>& parts, std::vector<FwListEntry>* joined) {
  for (const FwCursor& part : parts) {
    for (const FwListEntry& entry : part.entries) {
      if (entry.occurrences != 0) joined->emplace_back().document = entry.document;
    }
  }
  const auto by_document = [](const FwListEntry& a, const FwListEntry& b) { return a.document < b.document; };
  const auto same = [](const FwListEntry& a, const FwListEntry& b) { return a.document == b.document; };
  std::sort(joined->begin(), joined->end(), by_document);
  joined->erase(std::unique(joined->begin(), joined->end(), same), joined->end());
}

/// The documents of a few parts, merged in one pass, each once: each part's documents ascend.
void JoinByMerging(const std::vector<FwCursor>& parts, std::vector<FwListEntry>* joined) {
  std::array<const FwListEntry*, FwPartRuns::kMost> next{};
  std::array<const FwListEntry*, FwPartRuns::kMost> ends{};
  const std::size_t count = parts.size();
  for (std::size_t part = 0; part < count; ++part) {
    next[part] = parts[part].entries.data();
    ends[part] = next[part] + parts[part].entries.size();
  }
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  for (;;) {
    std::uint32_t least = kNone;
    for (std::size_t part = 0; part < count; ++part) {
      next[part] =
          std::find_if(next[part], ends[part], [](const FwListEntry& entry) { return entry.occurrences != 0; });
      if (next[part] != ends[part]) least = std::min<std::uint32_t>(least, next[part]->document);
    }
    if (least == kNone) return;
    // The entry is written in place: one put together apart and then copied in is stored in pieces and read back
    // whole, which waits on each of those stores.
    joined->emplace_back().document = static_cast<FwDocument>(least);
    for (std::size_t part = 0; part < count; ++part) {
      if (next[part] != ends[part] && next[part]->document == least) ++next[part];
    }
  }
}

}  // namespace

void FwCursorJoin(GlobalState* gsv, const FwAccess& access, const FwCodec& codec, std::vector<FwCursor> parts,
                  FwCursor* cursor) {
  std::vector<FwListEntry>& joined = cursor->entries;
  joined.clear();
  std::size_t most = 0;
  for (const FwCursor& part : parts) {
    most += part.entries.size();
  }
  FwKeptRooms* rooms = RoomsFor(gsv, access, cursor);
  if (rooms != nullptr && joined.capacity() < most) rooms->entries.take(most, &joined);
  joined.reserve(most);
  if (parts.size() > FwPartRuns::kMost) {
    JoinBySorting(parts, &joined);
  } else {
    JoinByMerging(parts, &joined);
  }
  cursor->parts = std::move(parts);
  cursor->codec = &codec;
  cursor->occurrence = -1;
  EnterDocument(cursor, 0);
}

StatusCode FwReportDamage(GlobalState* gsv, const FwAccess& access, const FwCursor& cursor) {
  return ReportError(gsv, msg::kPostingsDamaged, QDB_path(gsv, access.did), cursor.row);
}

std::size_t FwEntryFrom(const std::vector<FwListEntry>& entries, std::size_t at, FwDocument document) {
  // Documents are asked for in ascending order, mostly the very next or one a little further on, so the probes go
  // 1, 2, 4... entries on, and only the last stride is bisected. That reads few entries that lie far apart, which cost
  // a miss of the cache each.
  const std::size_t size = entries.size();
  std::size_t high = size;
  for (std::size_t step = 1; at < size; step *= 2) {
    const std::size_t probe = std::min(at + step, size) - 1;
    if (entries[probe].document >= document) {
      high = probe;
      break;
    }
    at = probe + 1;
  }
  const auto is_before = [document](const FwListEntry& entry) { return entry.document < document; };
  return static_cast<std::size_t>(std::partition_point(entries.begin() + static_cast<std::ptrdiff_t>(at),
                                                       entries.begin() + static_cast<std::ptrdiff_t>(high), is_before) -
                                  entries.begin());
}

void FwSkipForward(FwCursor* cursor, FwDocument document) {
  EnterDocument(cursor, FwEntryFrom(cursor->entries, cursor->entry + 1, document));
}

bool FwNext(GlobalState* gsv, const FwAccess& access, FwCursor* cursor) {
  if (cursor->is_open() && cursor->codec->format == FwFormat::kWordCount) {
    UTL_yield(gsv, IndexDriverStage(cursor->document));
  }
  while (cursor->document != kFwNoDocument) {
    const auto occurrences = FwOccurrences(cursor);
    const std::size_t next = Passed(*cursor);
    if (next == occurrences.size()) {
      EnterDocument(cursor, cursor->entry + 1);
      continue;
    }
    const auto occurrence = static_cast<std::size_t>(++cursor->occurrence);
    cursor->position = occurrences[next].position;
    cursor->zone_end = occurrences[next].end;
    if (!FwIsQualified(access, *cursor) || FwPasses(gsv, access, *cursor, occurrence, cursor->position)) return true;
  }
  return false;
}

std::span<const FwOccurrence> FwOccurrences(FwCursor* cursor) {
  const auto decoded = [cursor] { return std::span(cursor->decoded).first(cursor->decoded_count); };
  if (cursor->document == kFwNoDocument) return {};
  if (cursor->is_decoded) return decoded();
  cursor->is_decoded = true;
  FwListEntry& entry = cursor->entries[cursor->entry];
  if (!cursor->parts.empty()) {
    MergeParts(cursor);
    cursor->decoded_count = cursor->decoded.size();
    entry.occurrences = static_cast<std::uint32_t>(cursor->decoded_count);
    cursor->decoded_ascend = std::is_sorted(decoded().begin(), decoded().end(), ByPosition);
  } else {
    cursor->decoded_count = entry.occurrences;
    if (cursor->decoded.size() < cursor->decoded_count) cursor->decoded.resize(cursor->decoded_count);
    cursor->decoded_ascend = cursor->codec->decode(cursor->body(entry), decoded());
  }
  if (cursor->zone) {
    cursor->zone_reach.clear();
    std::uint32_t reach = 0;
    for (const FwOccurrence& zone : decoded()) {
      reach = std::max(reach, zone.end);
      cursor->zone_reach.push_back(reach);
    }
  }
  return decoded();
}

std::uint32_t FwRange(FwCursor* cursor, const FwSpan& window, FwMatches matches, FwSpan* found) {
  if (!FwSkipTo(cursor, window.document)) {
    *found = {0, 0, cursor->document};
    return 0;
  }
  return cursor->zone ? ZoneInWindow(cursor, window, found) : WordsInWindow(cursor, window, matches, found);
}

std::uint32_t FwAuxValue(std::span<const std::uint8_t> values, std::size_t width, std::size_t occurrence) {
  return (occurrence + 1) * width <= values.size() ? LoadUnsigned(values.data() + occurrence * width, width) : 0;
}

}  // namespace zum
