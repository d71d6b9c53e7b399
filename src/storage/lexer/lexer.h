// Lexers: regular expressions with token ids, compiled into an automaton that cuts its input by the longest match.
//
// A pattern is made of bytes, "quoted text", backslash escapes, '.', [classes], [^complements], (groups) and {macros},
// with the operators * + ? and |. A leading '^' ties it to the beginning of a line and a final '$' to the end of one.
// Of two patterns that match the same text, the one that was added first wins.
//
// Every routine reports its own errors. A lexer is used by one task at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/base/function_ref.h"
#include "core/base/status.h"
#include "core/streams/token.h"

namespace zum {

struct GlobalState;
struct Lexer;

/// An empty lexer, or null when memory is short.
[[nodiscard]] Lexer* LEX_new(GlobalState* gsv);
/// The date lexers belong to the instance and are left alone.
StatusCode LEX_free(GlobalState* gsv, Lexer* lexer);

/// Makes `{name}` stand for the text `pattern` in later patterns. The newest macro of a name wins.
[[nodiscard]] StatusCode LEX_define(GlobalState* gsv, Lexer* lexer, const char* pattern, const char* name);
/// A faulty pattern leaves the lexer as it was.
[[nodiscard]] StatusCode LEX_add_token(GlobalState* gsv, Lexer* lexer, const char* pattern, std::int16_t token);
/// Ends the adding of patterns and makes the lexer ready to match. Lets other tasks run while it works.
[[nodiscard]] StatusCode LEX_compile(GlobalState* gsv, Lexer* lexer);

/// The built-in word lexer ends a word after this many characters; the rest is the next word.
inline constexpr std::size_t kMaxWordToken = 250;
/// A longer word of the built-in word lexer does not go on over a dot.
inline constexpr std::size_t kMaxWordBeforeDot = 247;

/// Makes `lexer` the built-in word lexer and resets it. That lexer cuts text into words, white space, line ends,
/// paragraph breaks, sentence ends and punctuation by the character classes of the current language.
StatusCode LEX_word_reset(GlobalState* gsv, Lexer* lexer);

/// Forgets all that was read ahead; the next token starts a line. The new input begins with `text`, which is read in
/// place and must outlive the matching.
[[nodiscard]] StatusCode LEX_reset(GlobalState* gsv, Lexer* lexer, std::string_view text = {});

/// Gives a lexer more input: `kTokenBlock` with any number of characters in `*block`, which must stay in place until
/// the next call or reset; or one character, 0 to 255; or any other item (a token, `kEnd` or an error), which ends the
/// token before it. The source is not called again before `LEX_match` has returned that item. How the characters are
/// divided into blocks makes no difference to the tokens.
using LEX_getc = FunctionRef<int(std::string_view* block)>;

/// Reads one token and returns its id. `*text` is followed by a NUL and lasts until the next call. An item of the
/// source that is no character is returned as it is, with an empty text. When no pattern matches, the result is an
/// error and the input stays unread.
int LEX_match(GlobalState* gsv, Lexer* lexer, LEX_getc source, std::string_view* text);
/// The same for an input that was given to `LEX_reset` as a whole; `kEnd` follows its last token.
int LEX_match(GlobalState* gsv, Lexer* lexer, std::string_view* text);

/// A token that `LEX_match_run` read. Its text is followed by a NUL.
struct LexToken {
  int id = 0;
  std::string_view text;
};

/// Reads tokens into `out` (room for one at least) as `LEX_match` reads them one by one, the first just as it does,
/// then more only while the characters at hand decide them: the source is called no earlier than one match at a time
/// would call it. The texts are kept in `texts` or in the lexer, and last until the next call. Returns the number of
/// tokens; an item of the source or an error comes alone.
[[nodiscard]] std::size_t LEX_match_run(GlobalState* gsv, Lexer* lexer, LEX_getc source, std::span<LexToken> out,
                                        std::span<char> texts);

/// Owns a new lexer until the end of the scope, unless it is released. `get` is null when memory was short.
class ScopedLexer {
 public:
  explicit ScopedLexer(GlobalState* gsv) : gsv_(gsv), lexer_(LEX_new(gsv)) {}
  ~ScopedLexer() {
    if (lexer_ != nullptr) LEX_free(gsv_, lexer_);
  }
  ScopedLexer(const ScopedLexer&) = delete;
  ScopedLexer& operator=(const ScopedLexer&) = delete;

  Lexer* get() const { return lexer_; }
  [[nodiscard]] Lexer* release() {
    Lexer* lexer = lexer_;
    lexer_ = nullptr;
    return lexer;
  }

 private:
  GlobalState* gsv_;
  Lexer* lexer_;
};

}  // namespace zum
