#include "text/word_lists/word_list.h"

#include <string>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/strings/collation.h"
#include "messages/lexer.h"
#include "storage/lexer/compiled_file.h"
#include "storage/lexer/lexer.h"
#include "storage/streams/file_stream.h"

namespace zum {

struct WordLex {
  Lexer* lexer = nullptr;
  WordCase word_case = WordCase::kFolded;
  bool compiled = false;
};

namespace {

// Saved lists hold these token ids.
constexpr std::int16_t kListedWord = 100;
constexpr std::int16_t kAnythingElse = 101;

constexpr std::size_t kMaxLineUsed = 131;

std::string InListCase(GlobalState* gsv, const WordLex& matcher, std::string_view word) {
  return matcher.word_case == WordCase::kFolded ? UpperCase(gsv, word) : std::string(word);
}

}  // namespace

StatusCode WORDLEX_new(GlobalState* gsv, WordCase word_case, WordLex** out) {
  ScopedLexer lexer(gsv);
  *out = lexer.get() != nullptr ? HeapNew<WordLex>(gsv, gsv->root_heap) : nullptr;
  if (*out == nullptr) return ReportFailure(gsv, msg::kLexOutOfMemory);
  **out = {.lexer = lexer.release(), .word_case = word_case};
  return kOk;
}

void WORDLEX_free(GlobalState* gsv, WordLex* matcher) {
  if (matcher == nullptr) return;
  LEX_free(gsv, matcher->lexer);
  HeapDelete(gsv, gsv->root_heap, matcher);
}

StatusCode WORDLEX_add(GlobalState* gsv, WordLex* matcher, std::string_view word) {
  const std::string pattern = "^" + InListCase(gsv, *matcher, word) + "$";
  return LEX_add_token(gsv, matcher->lexer, pattern.c_str(), kListedWord) == kOk ? kOk : kFailed;
}

StatusCode WORDLEX_read(GlobalState* gsv, WordLex* matcher, const char* path) {
  if (matcher->compiled) return ReportFailure(gsv, msg::kLexAlreadyCompiled);
  ScopedDstr file(gsv);
  if (DstrFileOpen(gsv, path, DstrFileMode::kLines, file.out()) != kOk) return kFailed;

  int item = file.next();
  for (; item == kTokenLine; item = file.next()) {
    const std::string_view line = file->text();
    if (!line.empty() && !line.starts_with('#')) ZUM_TRY(WORDLEX_add(gsv, matcher, line.substr(0, kMaxLineUsed)));
  }
  return item == kEnd ? kOk : kFailed;
}

StatusCode WORDLEX_finish(GlobalState* gsv, WordLex* matcher) {
  if (matcher->compiled) return kOk;
  if (LEX_add_token(gsv, matcher->lexer, R"(.|\n)", kAnythingElse) != kOk) return kFailed;
  if (LEX_compile(gsv, matcher->lexer) != kOk) return kFailed;
  matcher->compiled = true;
  return kOk;
}

StatusCode WORDLEX_load(GlobalState* gsv, WordLex* matcher, const char* path) {
  ZUM_TRY(LEX_load(gsv, matcher->lexer, path));
  matcher->compiled = true;
  return kOk;
}

StatusCode WORDLEX_save(GlobalState* gsv, WordLex* matcher, const char* path) {
  ZUM_TRY(WORDLEX_finish(gsv, matcher));
  return LEX_save(gsv, matcher->lexer, path);
}

int WORDLEX_match(GlobalState* gsv, WordLex* matcher, std::string_view word) {
  ZUM_TRY(WORDLEX_finish(gsv, matcher));
  const std::string text = InListCase(gsv, *matcher, word);
  ZUM_TRY(LEX_reset(gsv, matcher->lexer, text));
  std::string_view token;
  return LEX_match(gsv, matcher->lexer, &token) == kListedWord ? 1 : 0;
}

}  // namespace zum
