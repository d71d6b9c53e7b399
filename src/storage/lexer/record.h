// The inside of a lexer, for the files of this folder.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "storage/lexer/automaton.h"
#include "storage/lexer/input.h"
#include "storage/lexer/patterns.h"

namespace zum {

enum class LexerKind : std::uint8_t {
  kOpen,  ///< Still takes patterns.
  kCompiled,
  kWord,
};

struct Lexer {
  LexerKind kind = LexerKind::kOpen;
  bool built_in = false;            ///< Belongs to the instance, and can be neither freed nor replaced.
  LexPatterns* patterns = nullptr;  ///< From the first pattern or macro until the lexer is compiled.
  LexTables tables;

  bool at_line_begin = true;
  /// The word lexer's next token: this many blanks that it read after a line end.
  std::uint8_t held_blanks = 0;
  LexInput input;
  std::array<char, kMaxLexToken + 1> token{};

  bool has_patterns() const { return patterns != nullptr && patterns->rule_count > 0; }

  /// Ends the token text after `length` characters.
  std::string_view finish_token(std::size_t length) {
    token[length] = '\0';
    return {token.data(), length};
  }
};

/// Makes `lexer` a compiled one that is ready to match. On failure it stays as it was.
[[nodiscard]] StatusCode InstallLexAutomaton(GlobalState* gsv, Lexer* lexer, const LexAutomaton& automaton);

/// `LEX_match` for the built-in word lexer.
int LEX_word_match(GlobalState* gsv, Lexer* lexer, LEX_getc source, std::string_view* text);
/// The tokens after the first of `LEX_match_run` for the built-in word lexer: those that the window decides.
std::size_t LEX_word_match_more(GlobalState* gsv, Lexer* lexer, std::span<LexToken> out, std::span<char> texts);

}  // namespace zum
