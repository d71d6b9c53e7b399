#include "text/lexer_files/lexer_file.h"

#include <algorithm>
#include <cstdint>

#include "core/runtime/message.h"
#include "messages/documents.h"
#include "messages/lexer_progress.h"
#include "storage/config/cdb.h"
#include "storage/files/file_system.h"
#include "storage/lexer/compiled_file.h"
#include "storage/lexer/lexer.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

enum class Key { kLex = 1, kDefine, kToken };

constexpr CdbEnumRow kTokenNames[] = {
    {kTokenWord, "WORD"},     {kTokenSentenceEnd, "EOS"},   {kTokenNewline, "NEWLINE"},
    {kTokenParagraph, "EOP"}, {kTokenParagraph, "PARA"},    {kTokenTab, "TAB"},
    {kTokenWhite, "WHITE"},   {kTokenPunctuation, "PUNCT"}, {kTokenMarkup, "MARKUP"},
};
constexpr CdbEnumRow kRequiredTokens[] = {
    {kTokenWord, "WORD"}, {kTokenSentenceEnd, "EOS"}, {kTokenParagraph, "EOP"}, {kTokenWhite, "WHITE"}};

constexpr CdbKeyword kLexKeys[] = {
    CdbKey("define", Key::kDefine, kCdbString, kCdbString).repeatable(),
    CdbKey("token", Key::kToken, CdbEnum(kTokenNames), kCdbString).repeatable(),
};
constexpr CdbKeyword kSchema[] = {CdbKey("lex", Key::kLex).holding(kLexKeys)};

StatusCode AddEntry(GlobalState* gsv, const char* path, const CdbEntry& entry, Lexer* lexer) {
  const char* pattern = entry.text(2);
  if (entry.is(Key::kDefine)) {
    if (LEX_define(gsv, lexer, pattern, entry.text(1)) == kOk) return kOk;
    return ReportError(gsv, msg::kLexFileBadMacro, entry.text(1), entry.line, path);
  }
  if (LEX_add_token(gsv, lexer, pattern, static_cast<std::int16_t>(entry.number(1))) == kOk) return kOk;
  return ReportError(gsv, msg::kLexFileBadToken, pattern, entry.line, path);
}

bool DefinesToken(const CdbEntry& definition, CdbId token) {
  for (const CdbEntry& entry : definition.entries(Key::kToken)) {
    if (entry.number(1) == token.number) return true;
  }
  return false;
}

/// One of the two files of a style's lexer.
struct StyleFile {
  PathBuffer path;
  bool exists = false;
  std::uint32_t changed = 0;
};

StatusCode Examine(GlobalState* gsv, const char* style, std::string_view extension, StyleFile* file) {
  ZUM_TRY(PathAssign(gsv, style, &file->path));
  ZUM_TRY(IO_set_extension(gsv, &file->path, extension, OldExtension::kReplace));
  file->exists = IO_path_exists(file->path.c_str());
  return file->exists ? IO_file_time(gsv, file->path.c_str(), &file->changed) : kOk;
}

StatusCode CompileAndSave(GlobalState* gsv, const StyleFile& definition, const StyleFile& compiled, Lexer* lexer) {
  constexpr MessageLevel kLevel = MessageLevel::kStatus;
  MSG_report(gsv, kLevel, compiled.exists ? msg::kLexFileOutOfDate : msg::kLexFileNotYetCompiled);
  MSG_report(gsv, kLevel, msg::kLexFileReading, definition.path.c_str());
  ZUM_TRY(LexCdbRead(gsv, definition.path.c_str(), lexer));
  MSG_report(gsv, kLevel, msg::kLexFileCompiling);
  ZUM_TRY(LEX_compile(gsv, lexer));
  MSG_report(gsv, kLevel, msg::kLexFileSaving, compiled.path.c_str());
  return LEX_save(gsv, lexer, compiled.path.c_str());
}

StatusCode LoadCompiled(GlobalState* gsv, const StyleFile& compiled, Lexer* lexer) {
  ZUM_TRY(LEX_load(gsv, lexer, compiled.path.c_str()));
  // Under any other code, the readers of the stream could take a token's text for a record with pointers.
  return LexCheckTokens(gsv, *lexer, [](int token) {
    return std::any_of(std::begin(kTokenNames), std::end(kTokenNames),
                       [token](const CdbEnumRow& row) { return row.value.number == token; });
  });
}

StatusCode LoadStyleLexer(GlobalState* gsv, Lexer* lexer, const char* style) {
  if (style == nullptr || *style == '\0') return LEX_word_reset(gsv, lexer);
  StyleFile definition;
  StyleFile compiled;
  ZUM_TRY(Examine(gsv, style, "lex", &definition));
  ZUM_TRY(Examine(gsv, style, "lxt", &compiled));
  if (definition.exists && definition.changed >= compiled.changed) {
    return CompileAndSave(gsv, definition, compiled, lexer);
  }
  return compiled.exists ? LoadCompiled(gsv, compiled, lexer) : LEX_word_reset(gsv, lexer);
}

}  // namespace

StatusCode LexCdbRead(GlobalState* gsv, const char* path, Lexer* lexer) {
  ScopedCdb file(gsv);
  ZUM_TRY(file.load(path, msg::kLexFileKind, kSchema, "lex"));
  for (const CdbEntry& entry : file.record().entries())
    ZUM_TRY(AddEntry(gsv, path, entry, lexer));
  for (const CdbEnumRow& token : kRequiredTokens) {
    if (!DefinesToken(file.record(), token.value)) return ReportError(gsv, msg::kLexFileLacksToken, token.name, path);
  }
  return kOk;
}

StatusCode LexCdbLoad(GlobalState* gsv, Lexer* lexer, const char* style) {
  return LoadStyleLexer(gsv, lexer, style) == kOk ? kOk : kFailed;
}

}  // namespace zum
