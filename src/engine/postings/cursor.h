// Reading and writing the posting list of one row. Opening a list checks it and finds its documents; a document's
// occurrences are decoded when they are first asked for, and only once.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/runtime/heap_vector.h"
#include "engine/postings/access.h"

namespace zum {

inline constexpr std::uint32_t kFwNoPosition = 0xFFFFFFFF;

struct FwCursor;

/// What a cursor that reads several rows as one knows of their occurrences in its current document.
struct FwPartRuns {
  static constexpr std::size_t kMost = 8;  ///< Beyond this many rows in a document, theirs are sorted together.
  enum class State : std::uint8_t { kUnknown, kInOrder, kMixed };

  std::array<std::span<const FwOccurrence>, kMost> runs;  ///< Those of the rows that are in the document.
  std::array<std::size_t, kMost> searched{};              ///< In each run, where the last search for a window ended.
  std::size_t count = 0;
  State state =
      State::kUnknown;  ///< In order when the runs are few and each ascends, so that they can be read as they are.
};

/// Owns its buffers, so it needs its constructor and destructor. It only moves forwards.
struct FwCursor {
  FwCursor() = default;
  FwCursor(FwCursor&&) = default;
  FwCursor& operator=(FwCursor&&) = default;
  /// Leaves the room of its buffers to the instance that it took room from, within that one's bounds.
  ~FwCursor();

  // What to read.
  RecNo row = 0;
  std::uint32_t operand = 0;  ///< For the qualifier; 0 lets every occurrence pass.
  bool zone = false;

  // Where it stands.
  FwDocument document = kFwNoDocument;
  std::int32_t occurrence = -1;  ///< Counted through the whole list.
  std::uint32_t position = 0;
  std::uint32_t zone_end = 0;

  HeapVector<std::uint8_t> list;
  /// When not empty, the list that the cursor reads in place of its own: one that its partition keeps, which outlives
  /// the cursor as the partition stays open through a search.
  std::span<const std::uint8_t> kept_list;
  HeapVector<std::uint8_t> qualify_values;
  HeapVector<std::uint8_t> location_values;
  /// The instance whose kept room its list and entries may go back to when it closes; null frees them.
  GlobalState* room_owner = nullptr;

  const FwCodec* codec = nullptr;  ///< Null until it is open.
  std::vector<FwListEntry> entries;
  std::size_t entry = 0;  ///< That of `document`.
  /// Once `is_decoded`, those of `document` are the first `decoded_count`. The vector keeps its length from one
  /// document to the next, so that decoding writes each occurrence once, without clearing it first.
  std::vector<FwOccurrence> decoded;
  std::size_t decoded_count = 0;
  bool is_decoded = false;
  bool decoded_ascend = false;            ///< Whether they are in order, as only a damaged list's are not.
  std::size_t searched = 0;               ///< Among them, where the last search for a window ended.
  std::vector<std::uint32_t> zone_reach;  ///< For each decoded zone, the greatest end up to it.
  /// When not empty, the cursor reads these rows' words as one list without a body of its own: a document's
  /// occurrences are merged from theirs when they are first asked for. Its entries then count occurrences from each
  /// document's first, and a document's count is known only once its occurrences have been merged.
  std::vector<FwCursor> parts;
  FwPartRuns runs;

  bool is_open() const { return codec != nullptr; }
  /// The bytes of the list that it reads.
  std::span<const std::uint8_t> bytes() const { return kept_list.empty() ? list.span() : kept_list; }
  std::span<const std::uint8_t> body(const FwListEntry& of) const { return bytes().subspan(of.offset, of.size); }
};

inline const FwCodec& FwCodecOf(const FwAccess& access, const FwCursor& cursor) {
  return cursor.zone ? FwWctZones : *access.codec;
}

/// The aux values to read with a list.
enum class FwWith : std::uint8_t { kQualify = 1, kLocation = 2 };
ZUM_FLAG_SET(FwAuxSet, FwWith)
inline constexpr FwAuxSet kFwAllAux = FwWith::kQualify | FwWith::kLocation;

/// The stored size of a row's list, or a negative status.
[[nodiscard]] std::int32_t FwListSize(GlobalState* gsv, const FwAccess& access, RecNo row, bool zone);
/// Makes a copy of `bytes` the content of one of a cursor's buffers.
[[nodiscard]] StatusCode FwBufferFill(GlobalState* gsv, HeapVector<std::uint8_t>* buffer,
                                      std::span<const std::uint8_t> bytes);

/// Fills the buffers from the cursor's row.
[[nodiscard]] StatusCode FwCursorRead(GlobalState* gsv, const FwAccess& access, FwCursor* cursor, FwAuxSet aux);
/// Stores the buffers in `row`, and `text` too unless `text_column` is `kNoField`.
[[nodiscard]] StatusCode FwCursorWrite(GlobalState* gsv, const FwAccess& access, const FwCursor& cursor, RecNo row,
                                       FieldId text_column = kNoField, const char* text = nullptr);
/// A row's list and its aux values, held apart from a cursor.
struct FwRowBytes {
  std::span<const std::uint8_t> list;
  std::span<const std::uint8_t> qualify_values;
  std::span<const std::uint8_t> location_values;
};
/// Stores `bytes` in `row` as `FwCursorWrite` stores a cursor's buffers; a zone's row has no aux values.
[[nodiscard]] StatusCode FwRowWrite(GlobalState* gsv, const FwAccess& access, bool zone, RecNo row, FieldId text_column,
                                    const char* text, const FwRowBytes& bytes);
/// Frees the buffers and closes the cursor. What it is to read stays.
void FwCursorRelease(FwCursor* cursor);

/// Makes the instance keep the room of its searches' closed cursors, bounded, until `FwKeptRoomsFree`.
[[nodiscard]] StatusCode FwKeptRoomsStart(GlobalState* gsv);
/// Frees what is kept; cursors that close later free their own room.
StatusCode FwKeptRoomsFree(GlobalState* gsv);
/// The bytes kept, of lists and of entries.
std::size_t FwKeptRoomBytes(const GlobalState* gsv);

/// Reads the row and stands before the first occurrence of its first document.
[[nodiscard]] StatusCode FwCursorOpen(GlobalState* gsv, const FwAccess& access, FwCursor* cursor, FwAuxSet aux);
/// The same, on a copy of the list that the access's partition keeps of the row where it keeps one; otherwise the list
/// read is kept there when it is sound, a word's and read without aux values.
[[nodiscard]] StatusCode FwCursorOpenKept(GlobalState* gsv, const FwAccess& access, FwCursor* cursor, FwAuxSet aux);
/// The same for the list that the cursor holds already.
[[nodiscard]] StatusCode FwCursorStart(GlobalState* gsv, const FwAccess& access, FwCursor* cursor);

/// Stands the cursor before the first document of `parts`, open cursors on lists of words of `codec`, which it reads
/// as one list of the positions that any of them has. No occurrence is looked at yet. Its documents take room that the
/// instance keeps, as an open cursor's do.
void FwCursorJoin(GlobalState* gsv, const FwAccess& access, const FwCodec& codec, std::vector<FwCursor> parts,
                  FwCursor* cursor);

/// Reports that the cursor's list makes no sense, and returns the code.
StatusCode FwReportDamage(GlobalState* gsv, const FwAccess& access, const FwCursor& cursor);

/// The first of `entries` from `at` on whose document is at least `document`, or their count.
std::size_t FwEntryFrom(const std::vector<FwListEntry>& entries, std::size_t at, FwDocument document);
/// Moves on to the first document beyond the current one that is at least `document`.
void FwSkipForward(FwCursor* cursor, FwDocument document);
/// Moves on to the first document that is at least `document`, and tells whether it is that one. Asked mostly of a
/// cursor that stands there already, it goes to no call then.
inline bool FwSkipTo(FwCursor* cursor, FwDocument document) {
  if (cursor->document < document) FwSkipForward(cursor, document);
  return cursor->document == document && document != kFwNoDocument;
}
/// Steps to the next occurrence that passes the qualifier, in whichever document. False at the end of the list.
bool FwNext(GlobalState* gsv, const FwAccess& access, FwCursor* cursor);
/// All occurrences of the current document.
std::span<const FwOccurrence> FwOccurrences(FwCursor* cursor);
/// The current document's entries as the list stores them, three bytes to a position, the highest first, where they
/// are nothing but positions: in the positional format, of a word, not a zone, of one row and without paragraph steps.
/// Empty otherwise. Nothing is decoded, and nothing tells whether they ascend.
inline std::span<const std::uint8_t> FwPackedPositions(const FwCursor& cursor) {
  constexpr std::size_t kEntryBytes = 3;
  if (cursor.document == kFwNoDocument || cursor.zone || !cursor.parts.empty()) return {};
  if (cursor.codec->format != FwFormat::kPositional) return {};
  const FwListEntry& entry = cursor.entries[cursor.entry];
  const std::span<const std::uint8_t> body = cursor.body(entry);
  return body.size() == std::size_t{entry.occurrences} * kEntryBytes ? body : std::span<const std::uint8_t>{};
}

/// Positions from `first` to `last`, both included, in a document.
struct FwSpan {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  FwDocument document = 0;
};

enum class FwMatches : bool { kAll, kFirstOnly };

/// Skips to the window's document and counts its occurrences in the window; `found` spans them. Of zones, only the
/// first that overlaps the window is found. Without a match, `found` is a hint: the first occurrence beyond the window
/// (of a word, with a `last` of 0), or else zeros and the next document of the list. The qualifier is not asked.
std::uint32_t FwRange(FwCursor* cursor, const FwSpan& window, FwMatches matches, FwSpan* found);

/// The aux value of an occurrence; 0 when there is none.
std::uint32_t FwAuxValue(std::span<const std::uint8_t> values, std::size_t width, std::size_t occurrence);

}  // namespace zum
