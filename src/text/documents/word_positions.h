// Numbers the words of a document. Whoever must agree with a word index on where a word stands counts with this.
#pragma once

#include <algorithm>
#include <cstdint>

namespace zum {

enum class PositionFormat : bool {
  kParagraphSentenceWord,  ///< paragraph << 16 | sentence << 8 | word, each from 0.
  kWordCount,              ///< A running number from 1, which skips one at the end of each sentence and paragraph.
};

/// Positions never decrease: what lies beyond the format's range shares the last one.
class WordPositions {
 public:
  /// The last word of a sentence, and the last sentence of a paragraph, that `kParagraphSentenceWord` can number.
  static constexpr std::uint32_t kLastIndex = 255;

  explicit constexpr WordPositions(PositionFormat format)
      : counts_words_(format == PositionFormat::kWordCount), counter_(counts_words_ ? 1 : 0) {}

  /// The position that the next word will have.
  constexpr std::uint32_t next() const {
    if (counts_words_) return std::min(counter_ + word_, kLastCount);
    if (paragraph_ > kLastParagraph) return kLastPlace;
    return std::min(paragraph_ << 16 | sentence_ << 8 | word_, kLastPlace);
  }

  /// Counts a word and returns its position. One with `same_position` shares that of the word before it, if any.
  constexpr std::uint32_t add_word(bool same_position = false) {
    if (same_position && words_ > 0) return previous_;
    const bool cut = sentence_is_full();
    previous_ = next();
    ++word_;
    ++words_;
    if (cut) end_sentence();
    return previous_;
  }

  constexpr void end_sentence() {
    const bool cut = paragraph_is_full();
    close_sentence();
    if (cut) end_paragraph();
  }

  constexpr void end_paragraph() {
    if (word_ > 0) close_sentence();
    ++paragraph_;
    sentence_ = 0;
    if (counts_words_) ++counter_;
  }

  constexpr void end_document() {
    if (word_ > 0) close_sentence();
  }

  /// Whether the next word will end its sentence, for lack of numbers.
  constexpr bool sentence_is_full() const { return !counts_words_ && word_ == kLastIndex; }
  /// Whether the next end of a sentence will end its paragraph.
  constexpr bool paragraph_is_full() const { return !counts_words_ && sentence_ == kLastIndex; }

  // Where the next word will stand.
  constexpr std::uint32_t paragraph() const { return paragraph_; }
  constexpr std::uint32_t sentence() const { return sentence_; }
  constexpr std::uint32_t word() const { return word_; }

  // Of the whole document so far.
  constexpr std::uint32_t sentences() const { return sentences_; }
  constexpr std::uint32_t words() const { return words_; }
  /// The positions that the finished sentences have used: after `end_document`, the document's length.
  constexpr std::uint32_t counter() const { return counter_; }

 private:
  static constexpr std::uint32_t kLastParagraph = 0xFFFF;
  static constexpr std::uint32_t kLastPlace = 0xFFFFFFFE;  // All ones mean "no position".
  static constexpr std::uint32_t kLastCount = 0x1FFFFFF0;  // Fits a posting list's integers, also as a zone's start.

  constexpr void close_sentence() {
    counter_ += word_ + (counts_words_ ? 1 : 0);
    word_ = 0;
    ++sentence_;
    ++sentences_;
  }

  bool counts_words_;
  std::uint32_t counter_;
  std::uint32_t paragraph_ = 0;
  std::uint32_t sentence_ = 0;
  std::uint32_t word_ = 0;
  std::uint32_t previous_ = 0;
  std::uint32_t sentences_ = 0;
  std::uint32_t words_ = 0;
};

}  // namespace zum
