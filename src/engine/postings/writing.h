// Making posting lists: from the index builder's occurrences, by joining those of several indexes, and by renumbering.
// Each routine leaves a list and its aux values in a cursor, whose `zone` tells the kind, for `FwCursorWrite`.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/postings/cursor.h"

namespace zum {

/// A link of a word's chain, which runs from the newest occurrence to the oldest. A zone has two links: the newer
/// holds the position that follows the zone, and the flags of its start; the older its first position and document.
struct FwStoreEntry {
  std::uint32_t next;  ///< 0 ends the chain.
  std::uint32_t position;
  FwDocument document;
  std::uint16_t zone_flags;  ///< Of `DstrZoneMark`.
};

/// What the index builder has gathered. Entry 0 is not used.
struct FwOccurrenceStore {
  std::span<const FwStoreEntry> entries;
  std::span<const std::uint8_t> location_values;  ///< One for each entry, as wide as the index has them; or empty.
  std::span<const std::uint8_t> qualify_values;
  std::size_t size_limit = 0;  ///< A list must be shorter: a word keeps the documents that fit.
  bool keep_empty = false;
};

/// The answer of `FwWordWrite` for a word that has no occurrences and is not to be kept.
inline constexpr StatusCode kFwNoOccurrences = 1;

/// Encodes the chain that starts at `head`. Of a word whose list would reach the size limit, only the documents that
/// fit below it are kept, and an error tells so.
[[nodiscard]] StatusCode FwWordWrite(GlobalState* gsv, const FwAccess& access, FwCursor* cursor,
                                     const FwOccurrenceStore& store, const char* text, std::uint32_t head);

/// The chains of many words, laid out in sweeps over the store rather than by following each chain link by link. The
/// links are laid out for a stretch of chains at a time, so that they take a part of the store's size. Each sweep
/// copies the occurrences of its links as it passes them, so that a word's list is made without going back to the
/// store, whose entries of one word lie far apart.
class FwChainLayout {
 public:
  /// The memory of a layout, which the next one takes over: a build lays out each of its passes in the same room, so
  /// that the room's pages are not given back and taken anew for every pass.
  struct Room {
    std::vector<std::uint32_t> chain_of;
    std::vector<std::uint32_t> starts;
    std::vector<FwChainOccurrence> occurrences;
    std::vector<std::uint32_t> links;
    std::vector<std::uint32_t> next;

    /// Takes room for the layouts of stores of up to `entries` entries, which then need no more but for a chain of more
    /// than a stretch's share of them.
    void reserve(std::size_t entries);
  };

  /// For the words' chains that start at `heads`; a head of 0 has none. Zones' chains do not belong here. The links
  /// themselves are kept when the store has aux values. The layout works in `room` while it lasts, or in a room of its
  /// own.
  FwChainLayout(const FwOccurrenceStore& store, std::span<const std::uint32_t> heads, Room* room = nullptr);
  FwChainLayout(const FwChainLayout&) = delete;
  FwChainLayout& operator=(const FwChainLayout&) = delete;

  /// The occurrences of the chain of head number `chain`, oldest first, and their links when they are kept, until the
  /// next call. Chains are best asked for in order.
  struct Chain {
    std::span<const FwChainOccurrence> occurrences;
    std::span<const std::uint32_t> links;  ///< Empty unless kept.
  };
  Chain chain(std::size_t chain);

 private:
  void find_chains(std::span<const std::uint32_t> heads);
  void lay_out_stretch();

  Room own_room_;
  Room& room_;
  std::vector<std::uint32_t>& chain_of_;  ///< For each link, its chain's number + 1; 0 for a link of none.
  std::vector<std::uint32_t>& starts_;    ///< For each chain, the links of the chains before it.
  std::span<const FwStoreEntry> entries_;
  bool keeps_links_;
  /// Of the chains from `first_` to `end_`.
  std::vector<FwChainOccurrence>& occurrences_;
  std::vector<std::uint32_t>& links_;
  std::size_t first_ = 0;
  std::size_t end_ = 0;
};

/// Makes the lists of a pass's words one after another, as `FwWordWrite` does from their heads, and writes each to its
/// row as `FwCursorWrite` does. A word takes no memory of its own: the room of the words before it is used again, and
/// the list goes to the column from there.
class FwWordEncoder {
 public:
  FwWordEncoder(const FwAccess& access, const FwOccurrenceStore& store);
  ~FwWordEncoder();
  FwWordEncoder(const FwWordEncoder&) = delete;
  FwWordEncoder& operator=(const FwWordEncoder&) = delete;

  /// The list of a word whose chain has been laid out, with the answers of `FwWordWrite`. The chain's links are
  /// needed when the store has aux values.
  [[nodiscard]] StatusCode encode(GlobalState* gsv, const char* text, const FwChainLayout::Chain& chain);
  /// What the last `encode` made, until the next.
  std::span<const std::uint8_t> list() const { return list_; }
  std::span<const std::uint8_t> qualify_values() const { return qualify_; }
  std::span<const std::uint8_t> location_values() const { return location_; }
  /// Writes the text, when `text_column` is a field, and the list with its aux values to `row`.
  [[nodiscard]] StatusCode write(GlobalState* gsv, RecNo row, FieldId text_column, const char* text) const;

 private:
  struct Scratch;
  bool encode_run(const FwChainLayout::Chain& chain, std::size_t limit);
  bool encode_in_order(const FwChainLayout::Chain& chain, std::int32_t* documents);
  void take_finished();
  void take_empty();

  const FwAccess& access_;
  const FwOccurrenceStore& store_;
  std::unique_ptr<Scratch> scratch_;
  std::span<const std::uint8_t> list_;
  std::span<const std::uint8_t> qualify_;
  std::span<const std::uint8_t> location_;
};

/// Joins the lists at the sources' current rows. The sources come in the order of their document offsets; `dropped`,
/// unless empty, has a bit set for each new number to leave out. Only the documents that fit below the size limit are
/// kept. A source whose list an earlier build emptied for its size adds nothing; both are reported as errors.
[[nodiscard]] StatusCode FwWordConcat(GlobalState* gsv, const FwAccess& target, FwCursor* cursor,
                                      std::span<const FwAccess* const> sources, std::size_t size_limit,
                                      const char* text, std::span<const std::uint8_t> dropped = {});

/// For each of `count` documents, its number once those in the bitmap are gone; `kFwNoDocument` for these.
[[nodiscard]] StatusCode FwDeltaMap(GlobalState* gsv, HeapVector<FwDocument>* out, const std::uint8_t* deleted,
                                    std::size_t count);

// These renumber the list at the access's current row by such a map, and return the documents kept, or `kFailed`.
[[nodiscard]] std::int32_t FwWordRemap(GlobalState* gsv, const FwAccess& access, FwCursor* cursor,
                                       std::span<const FwDocument> new_numbers);
[[nodiscard]] std::int32_t FwZoneRemap(GlobalState* gsv, const FwAccess& access, FwCursor* cursor,
                                       std::span<const FwDocument> new_numbers);

}  // namespace zum
