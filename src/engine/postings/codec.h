// A posting list tells in which documents of a partition a word or zone occurs, and where. A codec knows how one format
// lays that out in bytes; whatever is done with lists is written once, on top of the codecs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zum {

/// A document's number within its partition, from 0.
using FwDocument = std::uint16_t;
inline constexpr FwDocument kFwNoDocument = 0xFFFF;
/// Numbered 0 to 65,534, since the highest number marks the end.
inline constexpr std::size_t kFwMostListDocuments = kFwNoDocument;

enum class FwFormat : std::uint8_t {
  kPositional = 0,  ///< A position is paragraph << 16 | sentence << 8 | word.
  kWordCount = 1,   ///< A position is the word's number in the document, from 1.
};

constexpr std::uint32_t FwPackPosition(std::uint32_t paragraph, std::uint8_t sentence, std::uint8_t word) {
  return paragraph << 16 | std::uint32_t{sentence} << 8 | word;
}
constexpr std::uint16_t FwParagraphOf(std::uint32_t position) { return static_cast<std::uint16_t>(position >> 16); }
constexpr std::uint8_t FwSentenceOf(std::uint32_t position) { return static_cast<std::uint8_t>(position >> 8); }
constexpr std::uint8_t FwWordOf(std::uint32_t position) { return static_cast<std::uint8_t>(position); }

struct FwOccurrence {
  std::uint32_t position = 0;
  std::uint32_t end = 0;    ///< The last position that a zone covers.
  std::uint8_t marker = 0;  ///< 1 for a zone whose start was marked.
};

/// What a word's list needs of an occurrence that a build has gathered.
struct FwChainOccurrence {
  std::uint32_t position;
  FwDocument document;
};

/// How writing a whole list at once went.
enum class FwRunResult : std::uint8_t {
  kWritten,
  kOutOfOrder,  ///< The occurrences do not ascend; nothing that was written counts.
  kNoRoom,      ///< The room given was too small; likewise.
};

/// Where one document lies in a list.
struct FwListEntry {
  FwDocument document;
  std::uint32_t offset;  ///< Of its body: the occurrences, without the document's number and end mark.
  std::uint32_t size;
  std::uint32_t first_occurrence;  ///< Counted through the whole list, as the aux values are.
  std::uint32_t occurrences;
};

/// Appends `entry` field by field. Built whole, an entry is mostly put together in memory from stores of several widths
/// and read back at once, which costs a scan of many short documents more than the rest of its work on each.
inline void AppendEntry(std::vector<FwListEntry>* entries, const FwListEntry& entry) {
  FwListEntry& appended = entries->emplace_back();
  appended.document = entry.document;
  appended.offset = entry.offset;
  appended.size = entry.size;
  appended.first_occurrence = entry.first_occurrence;
  appended.occurrences = entry.occurrences;
}

/// A document of a list with its count of occurrences: all that scoring a word needs of it.
struct FwDocCount {
  FwDocument document;
  std::uint32_t occurrences;
};

inline void AppendEntry(std::vector<FwDocCount>* counts, const FwListEntry& entry) {
  FwDocCount& appended = counts->emplace_back();
  appended.document = entry.document;
  appended.occurrences = entry.occurrences;
}

using FwBytes = std::vector<std::uint8_t>;

/// The longest posting list that a build or a merge writes unless it is told otherwise, in bytes. The formats do not
/// bound a list: document numbers are 16 bits wide and the offsets within a list 32, and a value of the word index has
/// 4 bytes for its size. But the data file of an index that is not packed takes values only below 64 MB, and a merge
/// holds the list that it makes twice in memory.
inline constexpr std::size_t kFwLongestList = 0x4000000;

struct FwCodec {
  FwFormat format;
  /// A list of at most this many bytes, all 0xFF, is that of a word which was too frequent to be kept.
  std::uint8_t empty_list_size;
  std::uint8_t end_size;  ///< What `end_list` puts behind the last document of a list.
  /// The fewest bytes that a document with one occurrence takes, by which a list's documents are guessed at.
  std::uint8_t shortest_document;
  bool repeats_positions;  ///< Whether a word can be stored twice at one position.

  /// Appends the list's documents. False when the bytes are no list.
  bool (*scan)(std::span<const std::uint8_t> list, std::vector<FwListEntry>* entries);
  /// `scan` that keeps only each document's number and count, and only of the documents up to `last`, with the same
  /// verdict on the same bytes: the documents after `last` are still checked, though not kept. `final` gets the list's
  /// last document, or `kFwNoDocument` when it has none.
  bool (*scan_counts)(std::span<const std::uint8_t> list, FwDocument last, std::vector<FwDocCount>* counts,
                      FwDocument* final);
  /// Fills `out`, which is as long as `scan` has counted, and sets every field of each occurrence. Tells whether the
  /// positions ascend, as those of a sound list do.
  bool (*decode)(std::span<const std::uint8_t> body, std::span<FwOccurrence> out);

  // A list is written document by document. The first has a `previous` of 0.
  void (*begin_document)(FwBytes* list, FwDocument document, FwDocument previous);
  void (*encode)(FwBytes* list, std::span<const FwOccurrence> ascending);
  void (*end_document)(FwBytes* list, bool aligned);
  /// A list without documents comes out longer than `empty_list_size`.
  void (*end_list)(FwBytes* list);
  /// Writes a whole word list of occurrences that ascend by document and within each by position, as the four above
  /// write it document by document (aligned) with the occurrences of a position after the first left out where the
  /// codec does not repeat positions, into the `room` bytes at `out`, and sets `size`. At most
  /// `kFwRunBytesPerOccurrence` bytes an occurrence but for a positional list's paragraph steps. Null for zones.
  FwRunResult (*encode_run)(std::span<const FwChainOccurrence> ascending, std::uint8_t* out, std::size_t room,
                            std::size_t* size);

  /// What counts against the size limit when `lists` lists of `bytes` in all are joined.
  std::size_t (*concat_size)(std::size_t bytes, std::size_t lists);
};

/// Room enough for each occurrence of a run, its document's framing and the list's end.
inline constexpr std::size_t kFwRunBytesPerOccurrence = 8;

extern const FwCodec FwPsw;
extern const FwCodec FwWct;
/// The form of `FwWct` that every index keeps its zones in, whatever its positions mean.
extern const FwCodec FwWctZones;

// A word's list that a build or a merge cut short at its size limit keeps the documents that fit, and says so behind
// its end, where readers pass over it: a positional list has a 0 after its closing FF FF, a list of word counts a 1
// after the number 0xFFFF (FF FF 03) that follows its last document's 0. A sound list of either format ends with its
// last document's end (FF FF, or 0), or a list of word counts with the number 0xFFFF that may follow it, so that no
// sound list ends as a marked one does. Zone lists are never marked.

/// The most that the mark takes, which a list made to a size limit keeps room for.
inline constexpr std::size_t kFwCutMarkBytes = 4;

/// Puts the mark behind a finished word list.
void FwMarkCut(const FwCodec& codec, FwBytes* list);
/// Whether a finished word list, as stored, has the mark.
bool FwIsCut(const FwCodec& codec, std::span<const std::uint8_t> list);

}  // namespace zum
