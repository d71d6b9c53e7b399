// Names, values and the lines that are made of them.
#include "core/base/characters.h"
#include "core/language/expand.h"
#include "core/strings/strings.h"
#include "messages/configuration.h"
#include "storage/config/reader_state.h"
#include "storage/config/writer.h"

namespace zum {
namespace {

constexpr std::size_t kNameLimit = 64;
constexpr std::size_t kMostValues = 15;
constexpr std::size_t kLongestSubstituted = 254;

void Append(CdbReader* reader, int c, std::string* text) {
  text->push_back(static_cast<char>(c));
  if (text->size() == kCdbTextLimit) cdbError(reader, msg::kConfigValueTooLong, kCdbTextLimit);
}

void ReadEscape(CdbReader* reader, std::string* text) {
  int look_ahead = kNoLookAhead;
  const auto read = [reader] { return cdbGetc(reader); };
  const int c = STR_backslash(reader->gsv, read, &look_ahead);
  if (c == kEnd) cdbError(reader, msg::kConfigQuoteNotClosed);
  if (c < 0) {
    MSG_vreport(reader->gsv, MessageLevel::kError, static_cast<MessageCode>(c));
    cdbFail(reader);
  }
  if (look_ahead != kNoLookAhead) reader->pushed_back = look_ahead;
  if (c != kLineContinuation) Append(reader, c, text);
}

std::string ReadQuoted(CdbReader* reader, int quote) {
  std::string text;
  for (int c = cdbGetc(reader); c != quote; c = cdbGetc(reader)) {
    if (c == '\n' || c == kEnd) cdbError(reader, msg::kConfigQuoteNotClosed);
    if (c == '\\') {
      ReadEscape(reader, &text);
    } else {
      Append(reader, c, &text);
    }
  }
  return text;
}

std::string ReadUnquoted(CdbReader* reader, int c) {
  std::string text;
  for (; c != '#' && c != '\n'; c = cdbGetc(reader)) {
    if (c == kEnd) cdbError(reader, msg::kConfigUnexpectedEnd);
    if (IsSpace(reader->gsv, c)) break;
    Append(reader, c, &text);
  }
  reader->pushed_back = c;
  return text;
}

// A text that cannot be expanded whole stays as it is.
void Substitute(CdbReader* reader, std::string* text) {
  if (text->size() > kLongestSubstituted || text->find('$') == std::string::npos) return;
  if (text->find('\0') != std::string::npos) return;

  bool fits = true;
  const auto lookup = [reader, &fits](const char* name, char* out, std::size_t room) -> int {
    const CdbSymbol* symbol = CdbFindSymbol(reader, name);
    if (symbol == nullptr) return kFailed;
    fits = fits && symbol->value.size() < room;
    STR_copy(reader->gsv, out, symbol->value.c_str(), room);
    return kOk;
  };
  std::array<char, kCdbExpansionSize> expanded;
  ExpandSources sources;
  sources.lookup = lookup;
  if (UTL_expand(reader->gsv, *text, expanded.data(), expanded.size(), sources) >= 0 && fits) *text = expanded.data();
}

}  // namespace

void CdbSkipLine(CdbReader* reader) {
  int c = cdbGetc(reader);
  while (c != '\n' && c != kEnd)
    c = cdbGetc(reader);
  reader->pushed_back = c;
}

int cdbSkipBlanks(CdbReader* reader) {
  for (;;) {
    const int c = cdbGetc(reader);
    if (c == '#') {
      CdbSkipLine(reader);
    } else if (c == '\n' || c == kEnd || !IsSpace(reader->gsv, c)) {
      return c;
    }
  }
}

bool CdbIsNameCharacter(const CdbReader& reader, int c) {
  return c == '$' || c == '-' || c == '_' || (c != kEnd && IsAlnum(reader.gsv, c));
}

std::string cdbReadName(CdbReader* reader) {
  std::string name;
  int c = cdbSkipBlanks(reader);
  for (; CdbIsNameCharacter(*reader, c); c = cdbGetc(reader)) {
    name.push_back(static_cast<char>(c));
    if (name.size() == kNameLimit) cdbError(reader, msg::kConfigNameTooLong, kNameLimit);
  }
  reader->pushed_back = c;
  return name;
}

std::optional<CdbLine::Value> cdbReadValue(CdbReader* reader) {
  const int c = cdbSkipBlanks(reader);
  if (c == '\n') return std::nullopt;
  CdbLine::Value value = c == '"' || c == '\'' ? CdbLine::Value{ReadQuoted(reader, c), static_cast<char>(c)}
                                               : CdbLine::Value{ReadUnquoted(reader, c)};
  if (reader->substitute) Substitute(reader, &value.text);
  return value;
}

CdbLine cdbReadRecord(CdbReader* reader, CdbLineKind kind) {
  CdbLine line;
  if (kind != CdbLineKind::kOutlineRecord) {
    line.name = cdbReadName(reader);
    if (const int c = cdbSkipBlanks(reader); c != ':') {
      if (kind == CdbLineKind::kRecord) cdbError(reader, msg::kConfigColonMissing, line.name);
      reader->pushed_back = c;
    }
  }
  while (auto value = cdbReadValue(reader)) {
    if (line.values.size() == kMostValues) cdbError(reader, msg::kConfigLineTooFull, line.name);
    line.values.push_back(std::move(*value));
  }
  return line;
}

CdbLine CdbReadOption(CdbReader* reader) {
  CdbLine line{cdbReadName(reader), {}};
  int c = cdbSkipBlanks(reader);
  if (c == '=') {
    auto value = cdbReadValue(reader);
    if (!value) cdbError(reader, msg::kConfigBadOptionLine, line.name);
    line.values.push_back(std::move(*value));
    c = cdbSkipBlanks(reader);
  }
  if (c != '\n') cdbError(reader, msg::kConfigBadOptionLine, line.name);
  return line;
}

void CdbEcho(CdbReader* reader, int indent, std::string_view start, const std::vector<CdbLine::Value>& values) {
  if (reader->copy == nullptr) return;
  std::string line;
  CDB_indent(indent, &line);
  line += start;
  for (const CdbLine::Value& value : values) {
    const std::string_view quote = value.text.find(' ') != std::string::npos ? "'" : "";
    line.append(" ").append(quote).append(value.text).append(quote);
  }
  if (CdbWriteLines(reader->gsv, reader->copy, line + '\n') != kOk) cdbFail(reader);
}

}  // namespace zum
