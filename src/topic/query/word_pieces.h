// The words that the index holds of a typed word. A query is parsed once for all the collections that it searches, so
// a word is cut as the built-in word lexer cuts it, by the character classes of the current language, and not by the
// lexer of one collection's style.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zum {

struct GlobalState;

/// Where a word that the index holds lies in a typed text.
struct PqPiece {
  std::size_t start = 0;
  std::size_t length = 0;
};

/// The words that the index holds of `text`, in order; none when it holds no word of it. The lexer ends a word at
/// every character that is neither a letter nor a digit, so that "don't" is "don" and "t" and "fact." is "fact", and
/// after its longest length; a dot between a letter or digit and a letter or digit stays, as in "3.14" or "U.S.A".
/// Wildcard characters stand for parts of a word. With `keep_hyphens` a hyphen between two parts of a word stays, to
/// be made optional.
std::vector<PqPiece> PqIndexedPieceSpans(const GlobalState* gsv, std::string_view text, bool keep_hyphens);

/// The texts of those words.
std::vector<std::string> PqIndexedPieces(const GlobalState* gsv, std::string_view text, bool keep_hyphens);

}  // namespace zum
