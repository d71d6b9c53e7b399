/*
 * Cuts the query text into tokens, one for each call of PrfLexNext, which the parser drives after
 * it has set the text and put the position at 0. The first character picks the token from a table
 * that PrfLexCreate fills, and a second table tells which characters continue a word. Token texts
 * are copied to the lexer's own heap and belong to the caller until that heap is destroyed. A
 * token that cannot be read comes back as kPrfError, with its beginning kept as context for the
 * message.
 */
#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/base/characters.h"
#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "profile/network/profile.h"
#include "profile/syntax/syntax.h"

namespace zum {
namespace {

// A longer run of digits is split: 40 of them give one number of 32 digits and another of 8.
constexpr std::size_t kMostDigits = 32;
constexpr int kLetterClasses = kClassUpper | kClassLower;
// Digits continue a word but do not begin one: a2 is one word, while 2a is the number 2 and the
// word a.
constexpr int kWordClasses = kClassUpper | kClassLower | kClassDigit;

// Has no bounds check; callers stop at the terminating zero.
char At(const PrfLexer& lexer, std::size_t position) { return lexer.text[position]; }

void NoteContext(PrfLexer* lexer, std::size_t start) {
  const std::string_view rest(lexer->text + start);
  const std::size_t length = std::min(rest.size(), kPrfContextBytes - 1);
  std::memcpy(lexer->context, rest.data(), length);
  lexer->context[length] = '\0';
}

// Prints nothing: the parser accepts this token nowhere and then reports through PrfLexError.
int Error(PrfLexer* lexer, std::size_t start) {
  NoteContext(lexer, start);
  return kPrfError;
}

/// Copies the text of the token that began at `start`.
int WithText(Profile* profile, int token, std::size_t start, PrfTokenValue* value) {
  PrfLexer* lexer = profile->lexer;
  // The position must already be past the token. Quotes and backslashes stay in the copy, and the
  // parser removes them.
  value->text = PrfStrdup(profile->gsv, lexer->heap, std::string_view(lexer->text + start, lexer->position - start));
  return value->text != nullptr ? token : Error(lexer, start);
}

/// Word characters; a backslash takes the next character whatever it is, and keeps its place in the text.
int TakeWord(Profile* profile, std::size_t start, PrfTokenValue* value) {
  PrfLexer* lexer = profile->lexer;
  // PrfLexNext has stepped over the first character. Going back to it lets a leading backslash be
  // taken together with the character that it protects.
  std::size_t& at = lexer->position = start;
  while (At(*lexer, at) != '\0') {
    if (At(*lexer, at) == '\\' && At(*lexer, at + 1) != '\0') {
      at += 2;
    } else if (lexer->word_characters[ByteOf(At(*lexer, at))]) {
      ++at;
    } else {
      break;
    }
  }
  if (at == start) return Error(lexer, start);  // A lone backslash at the end.
  return WithText(profile, kPrfWord, start, value);
}

/// Up to and including the next opening character that no backslash protects.
int TakeQuoted(Profile* profile, int token, std::size_t start, PrfTokenValue* value) {
  PrfLexer* lexer = profile->lexer;
  const char quote = At(*lexer, start);
  for (std::size_t& at = lexer->position;; ++at) {
    if (At(*lexer, at) == '\0') return Error(lexer, start);
    if (At(*lexer, at) == '\\' && At(*lexer, at + 1) != '\0') {
      // With the step of the loop this passes over the protected character, so "a\"b" is one token
      // of six characters.
      ++at;
    } else if (At(*lexer, at) == quote) {
      ++at;
      return WithText(profile, token, start, value);
    }
  }
}

}  // namespace

StatusCode PrfLexCreate(Profile* profile) {
  GlobalState* gsv = profile->gsv;
  auto* lexer = HeapNew<PrfLexer>(gsv, gsv->root_heap, HeapColor::kSession);
  Heap* heap = lexer != nullptr ? HEAP_create(gsv, 0, 0, "PrfPrs") : nullptr;
  // The profile gets its lexer only at the end, so a failure here leaves profile->lexer as it was.
  if (heap == nullptr) {
    HEAP_free(gsv, gsv->root_heap, lexer);
    return kFailed;
  }
  lexer->heap = heap;
  // Until a parse sets a text, PrfLexNext finds the end at once.
  lexer->text = "";
  for (int c = 0; c < 256; ++c) {
    const bool in_word = HasClass(gsv, c, kWordClasses) || c == '-' || c == '_';
    lexer->word_characters[static_cast<std::size_t>(c)] = in_word;
    // A backslash begins a word but is not among the word characters, because TakeWord handles it
    // as half of a pair.
    if (HasClass(gsv, c, kLetterClasses) || c == '-' || c == '_' || c == '\\') {
      lexer->tokens[c] = kPrfWord;
    } else if (IsAsciiDigit(c)) {
      lexer->tokens[c] = kPrfNumber;
    }
  }
  // Set after the loop, so these entries win over what the character classes gave.
  const std::pair<char, PrfToken> punctuation[] = {
      {' ', kPrfBlank},       {'\t', kPrfBlank},       {'\n', kPrfBlank},        {'\r', kPrfBlank},
      {'{', kPrfBraceText},   {'"', kPrfDoubleQuoted}, {'\'', kPrfSingleQuoted}, {'@', kPrfAtText},
      {'%', kPrfPercentText}, {'<', kPrfRelation},     {'>', kPrfRelation},      {'=', kPrfRelation},
      {'!', kPrfBang},        {',', kPrfComma},        {'/', kPrfSlash},         {':', kPrfColon},
      {'(', kPrfOpen},        {')', kPrfClose},        {'[', kPrfOpenBracket},   {']', kPrfCloseBracket}};
  for (const auto& [c, token] : punctuation)
    lexer->tokens[ByteOf(c)] = static_cast<std::int16_t>(token);
  profile->lexer = lexer;
  return kOk;
}

void PrfLexDestroy(Profile* profile) {
  GlobalState* gsv = profile->gsv;
  PrfLexer* lexer = std::exchange(profile->lexer, nullptr);
  if (lexer == nullptr) return;
  // Goes first, since the heap is reached through the lexer. Token texts still held become invalid
  // with it.
  HEAP_destroy(gsv, lexer->heap);
  HEAP_free(gsv, gsv->root_heap, lexer);
}

// Overwrites `value` without releasing its text, so the caller must have freed or taken that
// before, as the parser's advance does.
int PrfLexNext(Profile* profile, PrfTokenValue* value) {
  PrfLexer* lexer = profile->lexer;
  *value = {};
  while (true) {
    const std::size_t start = lexer->position;
    const char c = At(*lexer, start);
    // The position stays put, so further calls return the end again, and the context still shows
    // the last token.
    if (c == '\0') return kPrfEnd;
    ++lexer->position;
    const int token = lexer->tokens[ByteOf(c)];
    if (token != kPrfBlank) NoteContext(lexer, start);
    switch (token) {
      case 0:
        // The table has no token that begins with this character.
        return Error(lexer, start);
      case kPrfBlank:
        continue;
      case kPrfWord:
        return TakeWord(profile, start, value);
      case kPrfBraceText:
      case kPrfDoubleQuoted:
      case kPrfSingleQuoted:
      case kPrfAtText:
      case kPrfPercentText:
        return TakeQuoted(profile, token, start, value);
      case kPrfNumber:
        while (IsAsciiDigit(At(*lexer, lexer->position)) && lexer->position - start < kMostDigits)
          ++lexer->position;
        value->number = STR_atoi(std::string_view(lexer->text + start, lexer->position - start));
        return kPrfNumber;
      case kPrfRelation:
        // Only an equals sign joins on: <= is one token, <> is two.
        if (At(*lexer, lexer->position) == '=') ++lexer->position;
        return WithText(profile, kPrfRelation, start, value);
      case kPrfBang:
        // Decided by the very next character: != is a relation, but "! =" is a negation and then a
        // relation.
        if (At(*lexer, lexer->position) != '=') return kPrfBang;
        ++lexer->position;
        return WithText(profile, kPrfRelation, start, value);
      default:
        return token;
    }
  }
}

// The position is that after the last token read, while the context begins at its start: in "(Near
// ]" the bracket is reported at 7 chars, with "]" as the context.
void PrfLexError(Profile* profile, const char* message) {
  const PrfLexer& lexer = *profile->lexer;
  ReportFormatted(profile->gsv, MessageLevel::kError, "%$1s at %$2d chars: %$3s",
                  message != nullptr ? message : "Error", static_cast<std::int32_t>(lexer.position), lexer.context);
}

}  // namespace zum
