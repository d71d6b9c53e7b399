// The life of a lexer: made, given patterns, compiled, reset and freed.

#include "storage/lexer/lexer.h"

#include <new>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/lexer.h"
#include "storage/lexer/record.h"

namespace zum {
namespace {

/// Frees the patterns and the tables.
void Empty(GlobalState* gsv, Lexer* lexer) {
  // The pointer is cleared as well, because the lexer may live on, as it does after
  // `LEX_word_reset`.
  HeapDelete(gsv, gsv->root_heap, std::exchange(lexer->patterns, nullptr));
  FreeLexTables(gsv, &lexer->tables);
}

StatusCode CheckNotCompiled(GlobalState* gsv, const Lexer* lexer) {
  if (lexer == nullptr) return ReportError(gsv, msg::kLexMissingArgument);
  if (lexer->kind == LexerKind::kCompiled) return ReportError(gsv, msg::kLexAlreadyCompiled);
  return kOk;
}

// Creates the pattern store on the first addition, whether that is a macro or a token. Later
// additions share it.
StatusCode PrepareToAdd(GlobalState* gsv, Lexer* lexer, const char* pattern) {
  if (pattern == nullptr) return ReportError(gsv, msg::kLexMissingArgument);
  ZUM_TRY(CheckNotCompiled(gsv, lexer));
  if (lexer->patterns == nullptr) lexer->patterns = HeapNew<LexPatterns>(gsv, gsv->root_heap);
  return lexer->patterns != nullptr ? kOk : ReportError(gsv, msg::kLexOutOfMemory);
}

}  // namespace

Lexer* LEX_new(GlobalState* gsv) { return HeapNew<Lexer>(gsv, gsv->root_heap); }

StatusCode LEX_free(GlobalState* gsv, Lexer* lexer) {
  if (lexer == nullptr) return ReportError(gsv, msg::kLexMissingArgument);
  // Reports success without freeing anything, since `GlobalState` still points to the lexer and
  // hands it out again.
  if (lexer->built_in) return kOk;
  Empty(gsv, lexer);
  HeapDelete(gsv, gsv->root_heap, lexer);
  return kOk;
}

StatusCode LEX_define(GlobalState* gsv, Lexer* lexer, const char* pattern, const char* name) try {
  if (name == nullptr) return ReportError(gsv, msg::kLexMissingArgument);
  ZUM_TRY(PrepareToAdd(gsv, lexer, pattern));
  lexer->patterns->macros.push_back({name, pattern});
  return kOk;
} catch (const std::bad_alloc&) {
  return ReportError(gsv, msg::kLexOutOfMemory);
}

StatusCode LEX_add_token(GlobalState* gsv, Lexer* lexer, const char* pattern, std::int16_t token) {
  ZUM_TRY(PrepareToAdd(gsv, lexer, pattern));
  // The parser hands back a message code instead of reporting it, so the report is made here.
  const MessageCode fault = ParseLexPattern(gsv, lexer->patterns, pattern, token);
  return fault == kOk ? kOk : MSG_vreport(gsv, MessageLevel::kError, fault);
}

// The patterns stay with the lexer until `InstallLexAutomaton` has packed the tables. If building
// or packing fails, the lexer is still open and keeps them.
StatusCode LEX_compile(GlobalState* gsv, Lexer* lexer) try {
  ZUM_TRY(CheckNotCompiled(gsv, lexer));
  if (!lexer->has_patterns()) return ReportError(gsv, msg::kLexNoPatterns);
  LexAutomaton automaton;
  ZUM_TRY(BuildLexAutomaton(gsv, *lexer->patterns, &automaton));
  return InstallLexAutomaton(gsv, lexer, automaton);
} catch (const std::bad_alloc&) {
  return ReportError(gsv, msg::kLexOutOfMemory);
}

// The common last step of `LEX_compile` and `LEX_read`. Packing comes first, so that its failure
// leaves the lexer unchanged. `Empty` must run before the assignment, or it would free the new
// tables.
StatusCode InstallLexAutomaton(GlobalState* gsv, Lexer* lexer, const LexAutomaton& automaton) {
  LexTables tables;
  ZUM_TRY(PackLexTables(gsv, automaton, &tables));
  Empty(gsv, lexer);
  lexer->tables = tables;
  // Set before the reset, which refuses a lexer that is still `kOpen`.
  lexer->kind = LexerKind::kCompiled;
  return LEX_reset(gsv, lexer);
}

StatusCode LEX_word_reset(GlobalState* gsv, Lexer* lexer) {
  if (lexer == nullptr) return ReportError(gsv, msg::kLexMissingArgument);
  // A built-in lexer is shared through `GlobalState`, so turning it into a word lexer would change
  // it for its other users.
  if (lexer->built_in) return ReportError(gsv, msg::kLexBuiltIn);
  Empty(gsv, lexer);
  lexer->kind = LexerKind::kWord;
  return LEX_reset(gsv, lexer);
}

// Clears only the state of matching; kind and tables stay, so one compiled lexer can serve many
// inputs in turn.
StatusCode LEX_reset(GlobalState* gsv, Lexer* lexer, std::string_view text) {
  if (lexer == nullptr) return ReportError(gsv, msg::kLexMissingArgument);
  if (lexer->kind == LexerKind::kOpen) return ReportError(gsv, msg::kLexNotCompiled);
  lexer->at_line_begin = true;
  lexer->held_blanks = 0;
  lexer->input.reset(text);
  return kOk;
}

}  // namespace zum
