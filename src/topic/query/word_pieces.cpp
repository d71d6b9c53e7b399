#include "topic/query/word_pieces.h"

#include "core/base/characters.h"
#include "storage/lexer/lexer.h"

namespace zum {
namespace {

bool IsWildcard(char c) { return c == '*' || c == '?'; }

bool IsPart(const GlobalState* gsv, char c) { return IsAlnum(gsv, c) || IsWildcard(c); }

/// Whether the lexer ends a word at `text[at]`, whatever the length of the word.
bool CutsWord(const GlobalState* gsv, std::string_view text, std::size_t at, bool keep_hyphens) {
  const char c = text[at];
  if (IsPart(gsv, c)) return false;
  const bool after_part = at > 0 && IsPart(gsv, text[at - 1]);
  const bool before_part = at + 1 < text.size() && IsPart(gsv, text[at + 1]);
  if (c == '.') return !(after_part && at + 1 < text.size() && IsAlnum(gsv, text[at + 1]));
  return !(keep_hyphens && c == '-' && after_part && before_part);
}

}  // namespace

std::vector<PqPiece> PqIndexedPieceSpans(const GlobalState* gsv, std::string_view text, bool keep_hyphens) {
  std::vector<PqPiece> pieces;
  // The characters of the lexer's word so far; a kept hyphen ends one as well.
  std::size_t run = 0;
  bool in_piece = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    // The lexer ends a long word where it has no more room, and takes no dot into one that is nearly as long.
    const bool too_long = c == '.' ? run > kMaxWordBeforeDot : IsPart(gsv, c) && run == kMaxWordToken;
    if (CutsWord(gsv, text, at, keep_hyphens) || too_long) {
      in_piece = false;
      run = 0;
      if (!too_long || c == '.') continue;
    }
    if (!in_piece) pieces.push_back({.start = at});
    in_piece = true;
    ++pieces.back().length;
    run = c == '-' ? 0 : run + 1;
  }
  return pieces;
}

std::vector<std::string> PqIndexedPieces(const GlobalState* gsv, std::string_view text, bool keep_hyphens) {
  std::vector<std::string> pieces;
  for (const PqPiece& piece : PqIndexedPieceSpans(gsv, text, keep_hyphens))
    pieces.emplace_back(text.substr(piece.start, piece.length));
  return pieces;
}

}  // namespace zum
