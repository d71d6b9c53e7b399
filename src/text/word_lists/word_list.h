// Tells whether a word is one of a fixed list, such as a stop list. Each listed word is a lexer pattern that must match
// the whole of the tested word, so "colou?r" lists both spellings and a literal dot is written "\.".
#pragma once

#include <string_view>

#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct WordLex;

enum class WordCase : bool { kFolded, kExact };

[[nodiscard]] StatusCode WORDLEX_new(GlobalState* gsv, WordCase word_case, WordLex** out);
/// A null matcher is ignored.
void WORDLEX_free(GlobalState* gsv, WordLex* matcher);

/// Fails once the matcher is finished.
[[nodiscard]] StatusCode WORDLEX_add(GlobalState* gsv, WordLex* matcher, std::string_view word);
/// Adds the first 131 characters of each line of a file, but for empty lines and those that begin with '#'.
[[nodiscard]] StatusCode WORDLEX_read(GlobalState* gsv, WordLex* matcher, const char* path);
/// Compiles the list unless that has been done. Saving and matching do so by themselves.
[[nodiscard]] StatusCode WORDLEX_finish(GlobalState* gsv, WordLex* matcher);

/// Loads a saved list into a matcher that is still empty.
[[nodiscard]] StatusCode WORDLEX_load(GlobalState* gsv, WordLex* matcher, const char* path);
[[nodiscard]] StatusCode WORDLEX_save(GlobalState* gsv, WordLex* matcher, const char* path);

/// 1 when the word is in the list, 0 when it is not, and negative when the list cannot be compiled.
[[nodiscard]] int WORDLEX_match(GlobalState* gsv, WordLex* matcher, std::string_view word);

/// Frees its matcher at the end of the scope, unless it is released.
class ScopedWordLex {
 public:
  explicit ScopedWordLex(GlobalState* gsv) : gsv_(gsv) {}
  ~ScopedWordLex() { WORDLEX_free(gsv_, matcher_); }
  ScopedWordLex(const ScopedWordLex&) = delete;
  ScopedWordLex& operator=(const ScopedWordLex&) = delete;

  [[nodiscard]] StatusCode create(WordCase word_case) {
    WORDLEX_free(gsv_, release());
    return WORDLEX_new(gsv_, word_case, &matcher_);
  }

  WordLex* get() const { return matcher_; }
  [[nodiscard]] WordLex* release() {
    WordLex* matcher = matcher_;
    matcher_ = nullptr;
    return matcher;
  }

 private:
  GlobalState* gsv_;
  WordLex* matcher_ = nullptr;
};

}  // namespace zum
