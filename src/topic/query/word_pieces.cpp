#include "topic/query/word_pieces.h"

#include "core/base/characters.h"

namespace zum {
namespace {

bool IsWildcard(char c) { return c == '*' || c == '?'; }

bool IsPart(const GlobalState* gsv, char c) { return IsAlnum(gsv, c) || IsWildcard(c); }

}  // namespace

bool PqCutsWord(const GlobalState* gsv, std::string_view text, std::size_t at, bool keep_hyphens) {
  const char c = text[at];
  if (IsPart(gsv, c)) return false;
  const bool after_part = at > 0 && IsPart(gsv, text[at - 1]);
  const bool before_part = at + 1 < text.size() && IsPart(gsv, text[at + 1]);
  if (c == '.') return !(after_part && at + 1 < text.size() && IsAlnum(gsv, text[at + 1]));
  return !(keep_hyphens && c == '-' && after_part && before_part);
}

std::vector<std::string> PqIndexedPieces(const GlobalState* gsv, std::string_view text, bool keep_hyphens) {
  std::vector<std::string> pieces(1);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!PqCutsWord(gsv, text, at, keep_hyphens)) {
      pieces.back() += text[at];
    } else if (!pieces.back().empty()) {
      pieces.emplace_back();
    }
  }
  if (pieces.back().empty()) pieces.pop_back();
  return pieces;
}

}  // namespace zum
