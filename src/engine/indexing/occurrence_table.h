// What one pass of an index build gathers in memory: its words and zone names, each with the chain of its occurrences.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/runtime/heap_ptr.h"
#include "engine/postings/access.h"
#include "engine/postings/writing.h"

namespace zum {

enum class TermKind : bool { kWord, kZone };

/// A word or the name of a zone.
struct Term {
  std::uint64_t start = 0;  ///< Its first eight characters, followed by zeros where it is shorter.
  std::uint32_t hash = 0;
  std::uint32_t text = 0;       ///< Its offset among the table's characters.
  std::uint32_t head = 0;       ///< Its newest occurrence; 0 for none.
  std::uint32_t open_zone = 0;  ///< The end entry of the innermost zone of this name that has not ended.
  std::uint8_t length = 0;
  TermKind kind = TermKind::kWord;
  bool judged = false;    ///< Whether the stop or go list has been asked.
  bool excluded = false;  ///< Its answer.
};

struct AuxValues {
  std::uint32_t location = 0;
  std::uint32_t qualify = 0;
};

/// The routines that add an occurrence answer false, and add nothing, when the table is full.
class OccurrenceTable {
 public:
  static constexpr std::size_t kMaxTermLength = 250;

  OccurrenceTable(GlobalState* gsv, Heap* heap) : gsv_(gsv), heap_(heap) {}

  /// Takes the memory for `capacity` occurrences, or for a half, a quarter... of them, with the index's aux values.
  [[nodiscard]] StatusCode allocate(std::uint32_t capacity, const FwAccess& index);
  /// Forgets all terms and occurrences.
  void clear();

  /// Finds or makes the term, whose address holds until the next is made. `text` is at most `kMaxTermLength` long.
  Term* term(std::string_view text, TermKind kind);

  void begin_document(FwDocument number_in_pass);
  [[nodiscard]] bool add_word(Term* word, std::uint32_t position, AuxValues values);
  [[nodiscard]] bool begin_zone(Term* zone, std::uint32_t position, std::uint16_t flags);
  /// Ends the innermost open zone of the name, which must have one. A zone without any position is dropped.
  void end_zone(Term* zone, std::uint32_t position);
  /// Ends the zones that are still open.
  void end_document(std::uint32_t position);
  /// In place of `end_document`: takes the document's occurrences out again.
  void drop_document();

  /// Whether earlier documents have left no occurrences.
  bool document_is_first() const { return document_start_ == 1; }
  std::uint32_t used() const { return next_ - 1; }
  std::uint32_t capacity() const { return capacity_; }

  std::span<const Term> terms() const { return terms_; }
  const char* text_of(const Term& term) const { return &characters_[term.text]; }
  FwOccurrenceStore store(std::size_t list_size_limit) const;

 private:
  struct AuxColumn {
    HeapPtr<std::uint8_t> values;
    std::size_t width = 0;
  };

  /// A term's place in the look-up, with its hash, so that a look-up reads only the terms whose hash is the one sought.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t term = 0;  ///< Its index + 1; 0 for a free slot.
  };

  bool try_allocate(std::uint32_t capacity);
  void grow_slots();

  GlobalState* gsv_;
  Heap* heap_;

  std::vector<Term> terms_;
  std::vector<char> characters_;
  std::vector<Slot> slots_;  // Open addressing over a power of two.

  HeapPtr<FwStoreEntry> entries_;
  AuxColumn locations_;
  AuxColumn qualifiers_;
  std::uint32_t capacity_ = 0;
  std::uint32_t next_ = 1;

  FwDocument document_ = 0;
  std::uint32_t document_start_ = 1;
  std::vector<std::size_t> opened_zones_;  // The terms that may have an open zone in this document.
};

}  // namespace zum
