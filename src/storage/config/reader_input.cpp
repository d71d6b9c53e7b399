// The reader's stack of inputs, and its symbols.
#include "core/base/characters.h"
#include "core/streams/memory_stream.h"
#include "messages/configuration.h"
#include "storage/config/reader_state.h"
#include "storage/files/file_system.h"
#include "storage/streams/file_stream.h"
#include "storage/streams/output.h"

namespace zum {
namespace {

void PopInput(CdbReader* reader) {
  CdbInput& input = reader->input();
  input.stream.reset();
  if (input.origin == CDB_ORIGIN_SYSTEM && !input.loop) {
    // A command's output that cannot be removed has been reported, and is no reason to refuse what it held.
    static_cast<void>(IO_unlink(reader->gsv, input.path.c_str()));
  }
  reader->inputs.pop_back();
}

// Starts the next turn of the current input, if that is a loop with words left.
bool StartTurn(CdbReader* reader) {
  CdbInput& input = reader->input();
  if (!input.loop || input.loop->next_word == input.loop->words.size()) return false;
  CdbLoop& loop = *input.loop;
  CdbDefine(reader, loop.variable, loop.words[loop.next_word++]);
  input.line = loop.start_line;
  input.after_newline = false;
  if (DstrMemNew(reader->gsv, loop.body, DstrMemMode::kBorrow, input.stream.out()) != kOk) cdbFail(reader);
  return true;
}

}  // namespace

CdbReader::~CdbReader() {
  while (!inputs.empty())
    PopInput(this);
  if (copy != nullptr) static_cast<void>(OSTR_close(gsv, copy));
}

void cdbFail(CdbReader* reader) {
  if (!reader->inputs.empty()) {
    const CdbInput& input = reader->input();
    ReportError(reader->gsv, msg::kConfigReadPlace, input.name, input.last_line(), reader->kind_text);
  }
  throw CdbReadStopped();
}

const char* CdbKeepText(CdbReader* reader, std::string_view text) {
  const char* copy = CDB_strdup(reader->gsv, reader->cdb, text);
  if (copy == nullptr) cdbError(reader, msg::kConfigNoMemory);
  return copy;
}

StatusCode CdbPushFile(CdbReader* reader, const char* path, std::string_view name, CdbOrigin origin) {
  const char* kept_name = CdbKeepText(reader, name);
  ScopedDstr stream(reader->gsv);
  ZUM_TRY(DstrFileOpen(reader->gsv, path, DstrFileMode::kText, stream.out()));

  CdbInput& input = reader->inputs.emplace_back(reader->gsv);
  input.origin = origin;
  input.name = kept_name;
  input.path = path != nullptr ? path : "";
  *input.stream.out() = stream.release();
  return kOk;
}

int CdbGetUnmapped(CdbReader* reader) {
  for (;;) {
    CdbInput& input = reader->input();
    const int c = input.stream.get() != nullptr ? input.stream.next() : kEnd;
    if (c != kEnd) {
      if (!IsCharacterItem(c)) cdbFail(reader);
      input.after_newline = c == '\n';
      if (input.after_newline) ++input.line;
      return c;
    }
    input.stream.reset();
    if (reader->inputs.size() == 1) return kEnd;
    if (!StartTurn(reader)) PopInput(reader);
  }
}

int CdbMapCharacter(const CdbReader& reader, int c) {
  return reader.character_map != nullptr && c != kEnd ? reader.character_map[c] : c;
}

int cdbGetc(CdbReader* reader) {
  if (reader->pushed_back) return *std::exchange(reader->pushed_back, std::nullopt);
  return CdbMapCharacter(*reader, CdbGetUnmapped(reader));
}

CdbSymbol* CdbFindSymbol(CdbReader* reader, const char* name) {
  for (CdbSymbol& symbol : reader->symbols) {
    if (Stricmp(reader->gsv, symbol.name.c_str(), name) == 0) return &symbol;
  }
  return nullptr;
}

void CdbDefine(CdbReader* reader, const std::string& name, std::string_view value) {
  if (CdbSymbol* symbol = CdbFindSymbol(reader, name.c_str())) {
    symbol->value = value;
  } else {
    reader->symbols.push_back({name, std::string(value)});
  }
}

}  // namespace zum
