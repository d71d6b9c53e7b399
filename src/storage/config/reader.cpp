// The structure of a file:
//
//     $control: 1
//     record: value "quoted value"    # A comment.
//       /option = value
//     {
//       nested: value
//     }
//     outer:
//     * inner:                        # One more star opens a level, and fewer close levels.
#include "storage/config/reader.h"

#include "core/base/global_state.h"
#include "core/runtime/message_text.h"
#include "messages/configuration.h"
#include "storage/config/reader_state.h"
#include "storage/config/value_types.h"
#include "storage/config/writer.h"
#include "storage/files/finder.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

// Reading, checking and writing all recurse once for each level.
constexpr int kDeepestLevel = 500;

// Closes or opens one level on the way to the record whose stars were read.
CdbToken StepToStarLevel(CdbReader* reader) {
  const int step = *reader->next_star_level - reader->star_level;
  if (step == 0) {
    reader->next_star_level.reset();
    return CdbToken::kRecord;
  }
  reader->star_level += step > 0 ? 1 : -1;
  return step > 0 ? CdbToken::kOpenLevel : CdbToken::kCloseLevel;
}

CdbToken StartRecord(CdbReader* reader, int c) {
  int stars = 0;
  for (; c == '*'; c = cdbSkipBlanks(reader))
    ++stars;
  if (c == kEnd) cdbError(reader, msg::kConfigUnexpectedEnd);
  if (!reader->outline && !CdbIsNameCharacter(*reader, c)) cdbError(reader, msg::kConfigBadRecordStart, c);
  if (stars > reader->star_level + 1) cdbError(reader, msg::kConfigStarsSkipLevel);
  reader->pushed_back = c;
  reader->next_star_level = stars;
  return StepToStarLevel(reader);
}

CdbToken Brace(CdbReader* reader, CdbToken token, Message<> trailing_text) {
  if (const int c = cdbSkipBlanks(reader); c != '\n' && c != kEnd) cdbError(reader, trailing_text);
  return token;
}

CdbToken EndOfFile(CdbReader* reader) {
  if (reader->star_level == 0) return CdbToken::kEndOfInput;
  --reader->star_level;
  return CdbToken::kCloseLevel;
}

// Nothing for a line that is empty, skipped or only a directive.
std::optional<CdbToken> StartLine(CdbReader* reader) {
  const int c = cdbSkipBlanks(reader);
  if (c == kEnd) return EndOfFile(reader);
  if (c == '\n') return std::nullopt;
  if (c == '$') return cdbDirective(reader);
  if (reader->skipping()) {
    CdbSkipLine(reader);
    return std::nullopt;
  }
  if (c == '/') return CdbToken::kOption;
  if (c == '{') return Brace(reader, CdbToken::kOpenLevel, msg::kConfigTextAfterOpen);
  if (c == '}') return Brace(reader, CdbToken::kCloseLevel, msg::kConfigTextAfterClose);
  return StartRecord(reader, c);
}

CdbToken cdbPeek(CdbReader* reader) {
  if (!reader->peeked && reader->next_star_level) reader->peeked = StepToStarLevel(reader);
  while (!reader->peeked)
    reader->peeked = StartLine(reader);
  return *reader->peeked;
}

bool Accept(CdbReader* reader, CdbToken token) {
  if (cdbPeek(reader) != token) return false;
  reader->peeked.reset();
  return true;
}

// Appends entries to one list.
class EntryList {
 public:
  EntryList(CdbReader* reader, CdbEntry* container) : reader_(reader), end_(CdbListEnd(container)) {}

  /// The entry for the line that `read` takes from the input.
  template <typename Read>
  CdbEntry* add(Read read) {
    const CdbInput& input = reader_->input();
    CdbEntry entry{.origin = input.origin, .file = input.name, .line = input.last_line(), .flags = {}};
    const CdbLine line = read();
    entry.last_line = reader_->input().last_line();
    entry.name = CdbKeepText(reader_, line.name);
    keep_values(line, &entry);

    CdbEntry* added = CDB_new_entry(reader_->gsv, reader_->cdb, end_, entry.name, kAnyKeyword);
    if (added == nullptr) cdbError(reader_, msg::kConfigNoMemory);
    *added = entry;
    end_ = &added->next;
    return added;
  }

 private:
  void keep_values(const CdbLine& line, CdbEntry* entry) const {
    if (line.values.empty()) return;
    if (CDB_set_nargs(reader_->gsv, reader_->cdb, entry, static_cast<int>(line.values.size()) + 1) != kOk) {
      cdbError(reader_, msg::kConfigNoMemory);
    }
    CdbArg* target = entry->values;
    for (const auto& [text, quote] : line.values) {
      *target++ = {CdbKeepText(reader_, text), static_cast<std::uint16_t>(text.size()), quote, {}};
    }
  }

  CdbReader* reader_;
  CdbEntry** end_;
};

void ReadOptions(CdbReader* reader, int level, EntryList* list) {
  while (Accept(reader, CdbToken::kOption)) {
    list->add([=] {
      CdbLine line = CdbReadOption(reader);
      CdbEcho(reader, level * kCdbIndentStep, "/" + line.name + (line.values.empty() ? "" : " ="), line.values);
      return line;
    });
  }
}

// Reads a record with its option lines and its block.
void cdbEntry(CdbReader* reader, int level, EntryList* list) {
  if (level > kDeepestLevel) cdbError(reader, msg::kConfigBlocksTooDeep, kDeepestLevel);
  const int indent = level * kCdbIndentStep;
  EntryList nested(reader, list->add([=] {
    CdbLine line = cdbReadRecord(reader, reader->outline ? CdbLineKind::kOutlineRecord : CdbLineKind::kRecord);
    CdbEcho(reader, indent, reader->outline ? "" : line.name + ":", line.values);
    return line;
  }));
  ReadOptions(reader, level + 1, &nested);
  if (!Accept(reader, CdbToken::kOpenLevel)) return;

  CdbEcho(reader, indent, "{");
  while (Accept(reader, CdbToken::kRecord))
    cdbEntry(reader, level + 1, &nested);
  if (!Accept(reader, CdbToken::kCloseLevel)) cdbError(reader, msg::kConfigBlockNotClosed);
  CdbEcho(reader, indent, "}");
}

void DefineAll(CdbReader* reader, CdbDefines defines) {
  for (const std::string_view define : defines) {
    const std::size_t equals = define.find('=');
    const std::string_view value = equals != std::string_view::npos ? define.substr(equals + 1) : "";
    CdbDefine(reader, std::string(define.substr(0, equals)), value);
  }
}

void DefineSymbols(CdbReader* reader, CdbDefines defines) {
  // Stored files test these names, so they are the same on every platform.
  constexpr const char* kPlatformSymbols[] = {"KZ_NTOS", "KZ_OS=NTOS", "KZ_nti31", "KZ_MKENV=_nti31"};
  DefineAll(reader, kPlatformSymbols);
  CdbDefine(reader, "KZ_PROG", IO_get_progname(reader->gsv));
  CdbDefine(reader, "KZ_VERSION", kLibraryVersion);
  if (const CdbTypeTable* table = reader->gsv->value_types) DefineAll(reader, table->driver_defines);
  DefineAll(reader, defines);
}

StatusCode ReadFile(CdbReader* reader, const char* path, CdbReadFlags flags) {
  if (CdbPushFile(reader, path, IO_basename(path != nullptr ? path : ""), CDB_ORIGIN_FILE) != kOk) {
    return ReportFailure(reader->gsv, msg::kConfigFileNotOpened, reader->kind_text);
  }
  reader->cdb->main_file = reader->input().name;

  cdbPeek(reader);
  if (!reader->control_seen && !reader->outline) {
    if (flags.has(CDB_READ_OPTIONAL)) return kNotAControlFile;
    cdbError(reader, msg::kConfigControlMissing);
  }

  EntryList top(reader, CDB_root(reader->cdb));
  if (reader->outline) ReadOptions(reader, 0, &top);
  while (Accept(reader, CdbToken::kRecord))
    cdbEntry(reader, 0, &top);
  if (!Accept(reader, CdbToken::kEndOfInput)) cdbError(reader, msg::kConfigStrayLine);
  if (!reader->conditionals.empty()) cdbError(reader, msg::kConfigConditionNotClosed);

  if (reader->copy != nullptr && CdbFinishFile(reader->gsv, std::exchange(reader->copy, nullptr)) != kOk) {
    cdbFail(reader);
  }
  return kOk;
}

}  // namespace

StatusCode CDB_read(GlobalState* gsv, CDB* cdb, const char* path, MessageCode kind, CdbDefines defines,
                    CdbReadFlags flags) {
  CdbReader reader(gsv, cdb);
  reader.kind_text = MSG_text(gsv, kind != kAnyFileKind ? kind : msg::kConfigFileKind.code);
  reader.outline = flags.has(CDB_READ_OUTLINE);
  reader.substitute = flags.has(CDB_READ_SUBST);
  DefineSymbols(&reader, defines);
  try {
    return ReadFile(&reader, path, flags);
  } catch (const CdbReadStopped&) {
    return kFailed;
  }
}

}  // namespace zum
