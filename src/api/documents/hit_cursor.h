#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/streams/stream.h"
#include "core/streams/token.h"
#include "text/documents/word_positions.h"

namespace zum {

/// Follows a document's tokens, counting as indexing did, and tells which of its words are hits.
class HitCursor {
 public:
  HitCursor() = default;
  HitCursor(std::vector<std::uint32_t> hits, bool word_numbers)
      : counter(word_numbers ? PositionFormat::kWordCount : PositionFormat::kParagraphSentenceWord),
        hits_(std::move(hits)) {
    std::sort(hits_.begin(), hits_.end());
  }

  static bool is_word(int token) { return token == kTokenWord || token == kTokenWordRecord; }

  /// The text of the token that `stream` has just given; empty for one that is no part of the document's text.
  static std::string_view text_of(int token, const Dstr& stream) {
    if (token == kTokenWordRecord) return TextOf(stream.value_as<DstrWordRecord>().text);
    return token >= kTokenParagraph && token <= kTokenMarkup ? TextOf(stream.text()) : std::string_view();
  }

  /// Counts that token, and tells whether it is a hit.
  bool pass(int token, const Dstr& stream) {
    if (token == kTokenSentenceEnd) counter.end_sentence();
    if (token == kTokenParagraph) counter.end_paragraph();
    if (!is_word(token)) return false;
    const bool shared = token == kTokenWordRecord && stream.value_as<DstrWordRecord>().same_position != 0;
    return std::binary_search(hits_.begin(), hits_.end(), counter.add_word(shared));
  }

  WordPositions counter{PositionFormat::kWordCount};

 private:
  std::vector<std::uint32_t> hits_;
};

}  // namespace zum
