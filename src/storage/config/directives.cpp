// The lines that begin with '$'.
#include <limits>

#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/language/character_map.h"
#include "core/language/expand.h"
#include "core/runtime/process.h"
#include "messages/configuration.h"
#include "storage/config/reader_state.h"
#include "storage/config/writer.h"
#include "storage/dates/date_format.h"
#include "storage/files/file_system.h"
#include "storage/files/finder.h"
#include "storage/paths/path.h"
#include "storage/paths/temp_names.h"
#include "storage/streams/output.h"

namespace zum {
namespace {

void Define(CdbReader* reader, const CdbLine& line) {
  CdbDefine(reader, line.values[0].text, line.values.size() > 1 ? line.text(1) : "");
}

void Undefine(CdbReader* reader, const CdbLine& line) {
  const CdbSymbol* symbol = CdbFindSymbol(reader, line.text(0));
  if (symbol == nullptr) cdbError(reader, msg::kConfigSymbolUndefined);
  reader->symbols.erase(reader->symbols.begin() + (symbol - reader->symbols.data()));
}

void For(CdbReader* reader, const CdbLine& line) { cdbForLoop(reader, line.values[0].text, line.values[1].text); }

// A file that is nowhere is named as lying beside the current input.
StatusCode FindIncluded(CdbReader* reader, const char* value, PathBuffer* out) {
  GlobalState* gsv = reader->gsv;
  PathBuffer name;
  ZUM_TRY(IO_copy_path(gsv, value, &name));
  if (IO_findfile(gsv, reader->input().path.c_str(), name.c_str(), IO_FIND_BESIDE, out) == kOk) return kOk;
  if (PathBuffer at_home; IO_findfile(gsv, nullptr, name.c_str(), IO_FIND_HOME, &at_home) == kOk) *out = at_home;
  return out->empty() ? kFailed : kOk;
}

void Include(CdbReader* reader, const CdbLine& line) {
  PathBuffer path;
  if (FindIncluded(reader, line.text(0), &path) != kOk) cdbError(reader, msg::kConfigIncludeNotOpened);
  for (const CdbInput& input : reader->inputs) {
    if (input.path == path.view()) cdbError(reader, msg::kConfigIncludeCycle, path.view());
  }
  if (CdbPushFile(reader, path.c_str(), IO_basename(path), CDB_ORIGIN_INCLUDE) != kOk) {
    cdbError(reader, msg::kConfigIncludeNotOpened);
  }
}

std::string CommandTitle(std::string_view command) {
  constexpr std::size_t kLongest = 80;
  return std::string(command.substr(0, kLongest)) + (command.size() >= kLongest ? "..." : "");
}

void System(CdbReader* reader, const CdbLine& line) {
  GlobalState* gsv = reader->gsv;
  PathBuffer output;
  if (IO_tmpname(gsv, &output) != kOk) cdbFail(reader);

  std::array<char, kCdbExpansionSize> command;
  ExpandSources sources;
  sources.special = output.c_str();
  sources.for_shell = true;
  if (UTL_expand(gsv, line.values[0].text, command.data(), command.size(), sources) < 0) {
    cdbError(reader, msg::kConfigCommandRefused, command.size() - 1);
  }

  // The command is judged by its output, not by its exit status. Once that is an input, the reader removes it.
  ScopeGuard remove_output([&] { static_cast<void>(IO_unlink(gsv, output.c_str())); });
  UTL_system(gsv, command.data());
  if (CdbPushFile(reader, output.c_str(), CommandTitle(command.data()), CDB_ORIGIN_SYSTEM) != kOk) {
    cdbError(reader, msg::kConfigCommandNoOutput);
  }
  remove_output.dismiss();
}

void Control(CdbReader* reader, const CdbLine& line) {
  if (line.values[0].text != "1") cdbError(reader, msg::kConfigControlVersion);
  reader->control_seen = true;
}

void Subst(CdbReader* reader, const CdbLine& line) {
  for (const CdbEnumRow& word : kCdbBooleanNames) {
    if (Stricmp(reader->gsv, word.name, line.text(0)) == 0) reader->substitute = word.value.number != 0;
  }
}

void Charmap(CdbReader* reader, const CdbLine& line) {
  reader->character_map = CMAP_find_import(reader->gsv, line.text(0));
  if (reader->character_map == nullptr) cdbFail(reader);
}

std::string EchoFileName(CdbReader* reader, const CdbLine& line) {
  if (line.values.size() == 1) return line.values[0].text;
  std::string name = line.name + std::string(IO_extension(reader->input().path));
  for (char& c : name)
    c = ToLower(reader->gsv, c);
  return name;
}

// Opens the output of $USAGE or $CPP, unless it is open.
void OpenEchoFile(CdbReader* reader, const CdbLine& line, OutputStream** stream) {
  if (*stream != nullptr) return;
  GlobalState* gsv = reader->gsv;
  if (OSTR_open_file(gsv, EchoFileName(reader, line).c_str(), {}, stream) != kOk) cdbFail(reader);

  const char* now = DT_now_text(gsv);
  const std::string heading = "# " + line.name + " for " + reader->input().name + " - written by " +
                              IO_get_progname(gsv) + " - " + (now != nullptr ? now : "") + "\n$control: 1\n";
  if (CdbWriteLines(gsv, *stream, heading) != kOk) cdbFail(reader);
}

void Usage(CdbReader* reader, const CdbLine& line) { OpenEchoFile(reader, line, &reader->cdb->usage); }

void HiddenUsage(CdbReader* reader, const CdbLine& line) {
  reader->cdb->usage_shows_hidden = true;
  Usage(reader, line);
}

void Copy(CdbReader* reader, const CdbLine& line) { OpenEchoFile(reader, line, &reader->copy); }

struct Directive {
  const char* name;
  std::size_t fewest_values;
  std::size_t most_values;
  void (*run)(CdbReader* reader, const CdbLine& line);
};

constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();

constexpr Directive kDirectives[] = {
    {"CONTROL", 1, 1, Control}, {"DEFINE", 1, 2, Define},         {"UNDEF", 1, 1, Undefine}, {"FOR", 2, 2, For},
    {"INCLUDE", 1, 1, Include}, {"SYSTEM", 1, 1, System},         {"SUBST", 1, 1, Subst},    {"CHARMAP", 1, 1, Charmap},
    {"USAGE", 0, kAny, Usage},  {"_USAGE", 0, kAny, HiddenUsage}, {"CPP", 0, kAny, Copy},
};

void Run(CdbReader* reader, const CdbLine& line) {
  const std::size_t count = line.values.size();
  for (const Directive& directive : kDirectives) {
    if (!EqualIgnoringCase(reader->gsv, line.name, directive.name)) continue;
    if (count < directive.fewest_values || count > directive.most_values) {
      cdbError(reader, msg::kConfigDirectiveValueCount, line.name);
    }
    return directive.run(reader, line);
  }
  cdbError(reader, count == 1 ? msg::kConfigUnknownDirective : msg::kConfigDirectiveValueCount, line.name);
}

std::optional<CdbToken> BlockToken(CdbReader* reader, const CdbLine& line) {
  const bool opens = EqualIgnoringCase(reader->gsv, line.name, "BEGIN");
  if (!opens && !EqualIgnoringCase(reader->gsv, line.name, "END")) return std::nullopt;
  if (!line.values.empty()) cdbError(reader, msg::kConfigDirectiveTakesNone, line.name);
  return opens ? CdbToken::kOpenLevel : CdbToken::kCloseLevel;
}

}  // namespace

std::optional<CdbToken> cdbDirective(CdbReader* reader) {
  const int c = cdbGetc(reader);
  if (c == kEnd) cdbError(reader, msg::kConfigUnexpectedEnd);
  if (c == '$') {
    reader->input().stream.reset();
    return std::nullopt;
  }

  reader->pushed_back = c;
  const CdbLine line = cdbReadRecord(reader, CdbLineKind::kDirective);
  CdbEcho(reader, 0, "#$" + line.name + ":", line.values);
  if (cdbCondition(reader, line)) return std::nullopt;

  const std::optional<CdbToken> token = BlockToken(reader, line);
  if (!token) Run(reader, line);
  return token;
}

}  // namespace zum
