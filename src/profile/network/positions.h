// Where the words of a loaded document stand. Packed positions are those of the positional word index. Flat ones are a
// running number from 0, which each end of a sentence and each end of a paragraph advance by one more, so that a
// paragraph of one word costs two; a profile's density scores count the document's length in these.
#pragma once

#include <algorithm>
#include <cstdint>

#include "text/documents/word_positions.h"

namespace zum {

class PrfPositions {
 public:
  explicit constexpr PrfPositions(bool flat) : flat_(flat) {}

  /// The position that the next word will have, and that a zone mark takes.
  constexpr std::uint32_t next() const { return flat_ ? Advanced(running_, word_) : packed_.next(); }

  /// Counts a word and returns its position. One with `same_position` shares that of the word before it, if any.
  constexpr std::uint32_t add_word(bool same_position) {
    if (!flat_) return packed_.add_word(same_position);
    if (same_position && words_ > 0) return previous_;
    previous_ = next();
    ++word_;
    ++words_;
    return previous_;
  }

  constexpr void end_sentence() {
    if (flat_) return close();
    packed_.end_sentence();
  }

  constexpr void end_paragraph() {
    if (flat_) return close();
    packed_.end_paragraph();
  }

  /// The positions that the document has used so far: its length for density scores. Nothing is closed by asking.
  constexpr std::uint32_t length() const {
    if (flat_) return Advanced(running_, word_);
    WordPositions ended = packed_;
    ended.end_document();
    return ended.counter();
  }

 private:
  // Positions never decrease: what lies beyond the last shares it. All ones mean "the document's end".
  static constexpr std::uint32_t kLastPlace = 0xFFFFFFFE;

  static constexpr std::uint32_t Advanced(std::uint32_t from, std::uint32_t by) {
    return by >= kLastPlace - std::min(from, kLastPlace) ? kLastPlace : from + by;
  }

  // The boundary takes a position of its own.
  constexpr void close() {
    running_ = Advanced(running_, Advanced(word_, 1));
    word_ = 0;
  }

  bool flat_;
  WordPositions packed_{PositionFormat::kParagraphSentenceWord};
  std::uint32_t running_ = 0;  ///< Where the current sentence begins.
  std::uint32_t word_ = 0;     ///< Words of the current sentence.
  std::uint32_t words_ = 0;
  std::uint32_t previous_ = 0;
};

}  // namespace zum
