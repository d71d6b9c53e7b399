// The words that the index holds of a typed word.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zum {

struct GlobalState;

/// Whether the index's word lexer ends a word at `text[at]`, as it does at every character that is neither a letter
/// nor a digit, so that "don't" is "don" and "t" and "fact." is "fact". A dot between a letter or digit and a letter
/// or digit stays, as in "3.14" or "U.S.A". Wildcard characters stand for parts of a word. With `keep_hyphens` a
/// hyphen between two parts of a word stays, to be made optional.
bool PqCutsWord(const GlobalState* gsv, std::string_view text, std::size_t at, bool keep_hyphens);

/// The words that the index holds of `text`, in order; none when it holds no word of it.
std::vector<std::string> PqIndexedPieces(const GlobalState* gsv, std::string_view text, bool keep_hyphens);

}  // namespace zum
