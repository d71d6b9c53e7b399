// The longest match of a compiled lexer.

#include "core/runtime/message.h"
#include "messages/lexer.h"
#include "storage/lexer/record.h"

namespace zum {
namespace {

/// A walk through the automaton, and the longest token that was seen on the way.
struct Walk {
  LexStateId state;
  std::size_t length = 0;  ///< Of all that was read into the token buffer.
  LexOutcome accepted;
  std::size_t accepted_length = 0;
};

/// Reads as much of the window as the automaton and the token buffer take.
void WalkWindow(Lexer* lexer, Walk* progress) {
  const LexTables& tables = lexer->tables;
  Walk walk = *progress;
  for (const char c : lexer->input.window().substr(0, kMaxLexToken - walk.length)) {
    const LexStateId next = tables.target(walk.state, static_cast<std::uint8_t>(c));
    if (next == kNoLexState) break;
    walk.state = next;
    lexer->token[walk.length++] = c;
    if (tables.outcomes[next].token != kNoLexToken) {
      walk.accepted = tables.outcomes[next];
      walk.accepted_length = walk.length;
    }
  }
  lexer->input.skip(walk.length - progress->length);
  *progress = walk;
}

/// Walks on from `item` as far as possible, and returns the item that stopped the walk, unread.
int WalkToEnd(GlobalState* gsv, Lexer* lexer, LEX_getc source, int item, Walk* walk) {
  while (IsCharacterItem(item) && lexer->tables.target(walk->state, static_cast<std::uint8_t>(item)) != kNoLexState) {
    if (walk->length == kMaxLexToken) {
      MSG_report(gsv, MessageLevel::kWarning, msg::kLexTokenTooLong, lexer->finish_token(walk->length).data());
      break;
    }
    WalkWindow(lexer, walk);
    item = lexer->input.peek(source);
  }
  return item;
}

/// To a pattern that ends in '$', the end of the input is as good as a newline.
void AcceptAtEndOfInput(const LexTables& tables, Walk* walk) {
  const LexStateId next = tables.target(walk->state, '\n');
  if (next == kNoLexState) return;
  const LexOutcome outcome = tables.outcomes[next];
  if (outcome.token == kNoLexToken || !outcome.ends_in_dollar) return;
  walk->accepted = outcome;
  walk->accepted_length = walk->length;
}

int LongestMatch(GlobalState* gsv, Lexer* lexer, LEX_getc source, std::string_view* text) {
  LexInput& input = lexer->input;
  *text = "";
  const int first = input.peek(source);
  if (!IsCharacterItem(first)) return input.take_item();

  const LexTables& tables = lexer->tables;
  const bool at_line_begin = lexer->at_line_begin;
  const LexStateId start = at_line_begin ? tables.start_at_line_begin : tables.start_elsewhere;
  Walk walk{.state = start, .accepted = tables.outcomes[start]};
  const int last = WalkToEnd(gsv, lexer, source, first, &walk);
  if (last < kEnd) return input.take_item();
  if (last == kEnd) AcceptAtEndOfInput(tables, &walk);

  std::string_view token(lexer->token.data(), walk.accepted_length);
  if (walk.accepted.ends_in_dollar && token.ends_with('\n')) token.remove_suffix(1);
  input.unread({lexer->token.data() + token.size(), walk.length - token.size()});
  lexer->at_line_begin = token.ends_with('\n');
  *text = lexer->finish_token(token.size());

  // An empty token, such as that of "^$", does no more than leave the beginning of the line behind. Anywhere else it
  // would come again for ever.
  const bool stuck = token.empty() && !at_line_begin;
  if (walk.accepted.token == kNoLexToken || stuck) return ReportError(gsv, msg::kLexNoMatch, last);
  return walk.accepted.token;
}

}  // namespace

int LEX_match(GlobalState* gsv, Lexer* lexer, LEX_getc source, std::string_view* text) {
  if (lexer == nullptr) return ReportError(gsv, msg::kLexMissingArgument);
  if (lexer->kind == LexerKind::kWord) return LEX_word_match(gsv, lexer, source, text);
  if (lexer->kind == LexerKind::kOpen) return ReportError(gsv, msg::kLexNotCompiled);
  return LongestMatch(gsv, lexer, source, text);
}

std::size_t LEX_match_run(GlobalState* gsv, Lexer* lexer, LEX_getc source, std::span<LexToken> out,
                          std::span<char> texts) {
  std::string_view text;
  out[0].id = LEX_match(gsv, lexer, source, &text);
  out[0].text = text;
  // A token of characters has some; an item of the source or an error has none.
  if (text.empty() || lexer->kind != LexerKind::kWord) return 1;
  return 1 + LEX_word_match_more(gsv, lexer, out.subspan(1), texts);
}

int LEX_match(GlobalState* gsv, Lexer* lexer, std::string_view* text) {
  const auto nothing_more = [](std::string_view*) -> int { return kEnd; };
  return LEX_match(gsv, lexer, nothing_more, text);
}

}  // namespace zum
