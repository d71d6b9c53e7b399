// The gateway of a knowledge base that is a text file of topics, one a line, and the only built-in one that can change
// what it serves.
//
// Each line is "name:query". Blanks around both are dropped; an empty line, a line that begins with '#' and a line
// without a ':' are ignored. The line of `$ROOT` (in any case) lists the top-level topics, separated by commas. A name
// may come twice, and then the last line counts; both are kept. The file is written whole: the `$ROOT` line, if there
// is a list, then the topics in their order, each line ended by a line feed.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "collection/gateways/builtin_gateways.h"
#include "collection/gateways/kb_tables.h"
#include "collection/gateways/methods.h"
#include "collection/handles/knowledge_base_handle.h"
#include "core/base/characters.h"
#include "core/dates/clock.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/streams/stream.h"
#include "core/strings/strings.h"
#include "messages/knowledge_bases.h"
#include "storage/files/file_system.h"
#include "storage/paths/temp_names.h"
#include "storage/streams/file_stream.h"
#include "storage/streams/output.h"
#include "zum/knowledge.h"

namespace zum {
namespace {

// Another process's change is looked for at most this often.
constexpr DATE kCheckInterval = 30;
// The width that the table's description gives for an expansion; nothing here cuts a query to it.
constexpr std::uint16_t kExpansionWidth = 2048;
constexpr std::size_t kDefaultBrowseCount = 128;

// The whole file in memory, as session and table at once: all tables of a session share these
// lists, and they end with the session. The methods that look at the lists call `SkbLoad` first,
// which may replace them, so no index or view into them may be kept from one call to the next.
struct TopicFile {
  std::string path;
  // The time of this process's last reading, to be compared with the file's own time of change.
  DATE last_load = 0;
  DATE last_check = 0;
  bool loaded = false;
  bool read_only = false;
  // Runs parallel to `values`: the same index is the same topic, so whatever adds or removes an
  // entry must do it in both.
  std::vector<std::string> names;
  std::vector<std::string> values;
  // The list as it was written, kept for reading and saving; `root_list` holds the terms parsed
  // from it. No value means that no such line is written, whereas an empty text still gives one.
  std::optional<std::string> root_text;
  std::vector<std::string> root_list;
};

TopicFile* FileOf(void* table) { return static_cast<TopicFile*>(table); }

StatusCode ReadText(GlobalState* gsv, const char* path, std::string* out) {
  ScopedDstr file(gsv);
  ZUM_TRY(DstrFileOpen(gsv, path, DstrFileMode::kText, file.out()));
  int c = file.next();
  for (; c >= 0; c = file.next())
    out->push_back(static_cast<char>(c));
  // Any negative character ends the loop, but only `kEnd` is the true end of the file. Without
  // this test, a reading error would pass for a shorter file.
  return c == kEnd ? kOk : kFailed;
}

StatusCode SetRoot(GlobalState* gsv, TopicFile* file, std::string_view text) {
  std::vector<std::string> terms;
  // Parsed into a local first, so that a list that cannot be parsed leaves the previous text and
  // terms in place, and the two always match.
  ZUM_TRY(KbTermListOf(gsv, std::string(text).c_str(), &terms));
  file->root_text.emplace(text);
  file->root_list = std::move(terms);
  return kOk;
}

StatusCode Parse(GlobalState* gsv, TopicFile* file, std::string_view text) {
  file->names.clear();
  file->values.clear();
  file->root_text.reset();
  file->root_list.clear();
  while (!text.empty()) {
    // Without a line feed the line runs to the end of the text, so a last line that lacks one
    // still counts: for "a:b" the end is 3, and the step below removes 3 characters, not 4.
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // Only the first colon divides, so "time:a:b" is the topic "time" with the query "a:b".
    const std::size_t colon = line.find(':');
    if (line.empty() || line.front() == '#' || colon == std::string_view::npos) continue;
    const std::string_view name = TrimSpaces(gsv, line.substr(0, colon));
    const std::string_view value = TrimSpaces(gsv, line.substr(colon + 1));
    // The list never goes among the names, so it does not turn up as a topic when browsing or
    // finding. If there are several such lines, the last one stays.
    if (EqualIgnoringCase(gsv, name, ZUM_KB_ROOT_TOPIC)) {
      ZUM_TRY(SetRoot(gsv, file, value));
    } else {
      file->names.emplace_back(name);
      file->values.emplace_back(value);
    }
  }
  return kOk;
}

// Reads the file again when it has changed since it was last read, but looks at most every `kCheckInterval` seconds.
StatusCode SkbLoad(GlobalState* gsv, TopicFile* file) {
  const DATE now = DT_now(gsv);
  // Within the interval, the lists in memory are served without touching the file: after a check
  // at 100, a call at 129 returns here and one at 130 looks again.
  if (file->loaded && now - file->last_check < kCheckInterval) return kOk;
  file->last_check = now;
  DATE changed = 0;
  if (IO_file_time(gsv, file->path.c_str(), &changed) != kOk) return kFailed;
  // The file's time is compared with the last reading, not with the last check. `SkbSave` does not
  // move `last_load`, so the gateway's own later save also makes a following check read the file
  // again.
  if (file->loaded && file->last_load >= changed) return kOk;

  // Read completely before the lists are touched, so a file that cannot be read leaves them as
  // they were.
  std::string text;
  ZUM_TRY(ReadText(gsv, file->path.c_str(), &text));
  ZUM_TRY(Parse(gsv, file, text));
  // `now` was taken before the reading began, so a change made in a later second, while the file
  // was being read, is still noticed by a following check.
  file->last_load = now;
  file->loaded = true;
  // Asked again at each reading, so a file that has been replaced by one with other permissions
  // changes what updates may do.
  file->read_only = IO_access(file->path.c_str(), FileAccess::kWrite) != kOk;
  return kOk;
}

// Writes only what `Parse` keeps, so comment lines, empty lines and blanks around names and
// queries are gone after a save. A list "a,b" and one topic give "$ROOT:a,b" and then
// "cat:feline".
std::string FileText(const TopicFile& file) {
  std::string text;
  if (file.root_text.has_value()) text.append(ZUM_KB_ROOT_TOPIC).append(":").append(*file.root_text).append("\n");
  for (std::size_t i = 0; i < file.names.size(); ++i)
    text.append(file.names[i]).append(":").append(file.values[i]).append("\n");
  return text;
}

// The file is replaced in one step, so that a failure leaves it as it was.
StatusCode SkbSave(GlobalState* gsv, const TopicFile& file) {
  PathBuffer temporary;
  // The temporary file lies beside the real one because a rename is a single step only within one
  // file system.
  ZUM_TRY(IO_tmpname_beside(gsv, file.path, &temporary));
  OutputStream* stream = nullptr;
  if (OSTR_open_file(gsv, temporary.c_str(), {}, &stream) == kOk) {
    const StatusCode written = OSTR_write(gsv, stream, FileText(file));
    // Closed even after a failed write, and its status counts as well, since buffered bytes may
    // reach the disk only now.
    const StatusCode closed = OSTR_close(gsv, stream);
    if (written == kOk && closed == kOk && IO_rename(gsv, temporary.c_str(), file.path.c_str()) == kOk) return kOk;
  }
  // Every failure comes here, that of opening included, so there may be no file to remove; the
  // outcome of the removal is therefore ignored.
  static_cast<void>(IO_unlink(gsv, temporary.c_str()));
  return kFailed;
}

// The last entry of that name, or -1.
std::ptrdiff_t SkbFind(GlobalState* gsv, const TopicFile& file, std::string_view key) {
  // Counts down so that the last of several entries wins, as the file format demands: with "cat",
  // "dog" and "Cat", the key "CAT" gives 2. The test lowers `i` before the body uses it, so index
  // 0 is reached without the unsigned counter wrapping inside the loop.
  for (std::size_t i = file.names.size(); i-- > 0;) {
    if (EqualIgnoringCase(gsv, file.names[i], key)) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

bool IsRootKey(const char* key) { return std::string_view(key) == ZUM_KB_ROOT_TOPIC; }

std::int16_t PtlSkbSessionNew(void* app_data, void** session, const PtlSessionNewArgs* args) {
  GlobalState* gsv = StateOfGateway(app_data);
  *session = nullptr;
  const KbSource* source = KbSourceOfOwner(args->owner);
  if (source == nullptr) return kFailed;
  auto* file = HeapNew<TopicFile>(gsv, gsv->root_heap);
  if (file == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  file->path = source->path.c_str();
  // The file is read at once, so a missing or unreadable one fails the opening instead of the
  // first read, and `*session` stays null.
  if (SkbLoad(gsv, file) != kOk) {
    HeapDelete(gsv, gsv->root_heap, file);
    return kFailed;
  }
  *session = file;
  // A file that cannot be written still opens; updates and deletions are refused later.
  return file->read_only ? ZUM_OPENED_READ_ONLY : ZUM_OK;
}

std::int16_t PtlSkbSessionFree(void* app_data, void* session) {
  GlobalState* gsv = StateOfGateway(app_data);
  HeapDelete(gsv, gsv->root_heap, FileOf(session));
  return kOk;
}

std::int16_t PtlSkbTableNew(void* app_data, void* session, void** table, const PtlTableNewArgs* args) {
  *table = session;
  // The table is the session's own `TopicFile`, so only the name remains to be checked.
  return KbTableNameFits(StateOfGateway(app_data), args->name, KbTableName::kOptional) ? kOk : kFailed;
}

std::int16_t PtlSkbTableGetInfo(void* app_data, void* /*table*/, const PtlTableInfoArgs* args, PtlTableInfo** out) {
  return KbTableInfoNew(StateOfGateway(app_data), kExpansionWidth, *args, out);
}

std::int16_t PtlSkbTableGetInfoFree(void* app_data, void* /*table*/, PtlTableInfo* info) {
  return KbTableInfoFree(StateOfGateway(app_data), info);
}

std::int16_t PtlSkbTableRead(void* app_data, void* table, const PtlTableReadArgs* args, PtlTableReadResult** out) {
  GlobalState* gsv = StateOfGateway(app_data);
  TopicFile* file = FileOf(table);
  if (args->key_count == 0) return kFailed;
  ZUM_TRY(SkbLoad(gsv, file));
  KbTableValues values(gsv, *args);
  for (std::uint32_t row = 0; row < args->key_count; ++row) {
    const char* key = args->keys[row];
    const std::ptrdiff_t found = SkbFind(gsv, *file, key);
    for (std::uint16_t column = 0; column < args->field_count; ++column) {
      const KbField field = KbFieldOf(gsv, args->fields[column]);
      // An unknown field fails the whole read, even for keys that are not found.
      if (field == KbField::kOther) return kFailed;
      std::optional<std::string_view> value;
      if (found >= 0) {
        // Both choices are strings in the lists, not temporaries, so the view refers to the list's
        // own characters.
        value = field == KbField::kName ? file->names[found] : file->values[found];
      } else if (IsRootKey(key)) {
        // The root topic always has a name, but an expansion only if the file has its line. For
        // any other unknown key the value stays missing, and is added all the same to keep the
        // rows complete.
        if (field == KbField::kName) value = ZUM_KB_ROOT_TOPIC;
        if (field == KbField::kExpansion && file->root_text.has_value()) value = *file->root_text;
      }
      ZUM_TRY(values.add(value));
    }
  }
  return values.give(out);
}

std::int16_t PtlSkbTableReadFree(void* app_data, void* /*table*/, PtlTableReadResult* result) {
  return KbTableValuesFree(StateOfGateway(app_data), result);
}

std::int16_t PtlSkbTableExist(void* app_data, void* table, const PtlTableExistArgs* args) {
  GlobalState* gsv = StateOfGateway(app_data);
  TopicFile* file = FileOf(table);
  ZUM_TRY(SkbLoad(gsv, file));
  for (std::uint32_t i = 0; i < args->key_count; ++i) {
    // For the root it is the parsed terms that count, not the mere presence of its line.
    const bool exists = IsRootKey(args->keys[i]) ? !file->root_list.empty() : SkbFind(gsv, *file, args->keys[i]) >= 0;
    args->exists[i] = exists ? 1 : 0;
  }
  return kOk;
}

std::int16_t PtlSkbTableUpdate(void* app_data, void* table, const PtlTableReadArgs* args) {
  GlobalState* gsv = StateOfGateway(app_data);
  TopicFile* file = FileOf(table);
  ZUM_TRY(SkbLoad(gsv, file));
  if (file->read_only) return FailWith(gsv, ZUM_ERROR_ACCESS_DENIED);
  for (std::uint32_t row = 0; row < args->key_count; ++row) {
    const char* key = args->keys[row];
    for (std::uint16_t column = 0; column < args->field_count; ++column) {
      // Values lie row by row: with 2 fields, row 1 and column 0 are at index 2. The row is
      // widened first, so that the product cannot overflow 32 bits.
      const char* value = args->values[std::size_t{row} * args->field_count + column];
      // A null value leaves that field as it is, and the field's name is then not even checked.
      if (value == nullptr) continue;
      if (KbFieldOf(gsv, args->fields[column]) != KbField::kExpansion) return kFailed;
      // For the root only the query is really tested, as "-" always passes as a name.
      if (!SkbHolds(IsRootKey(key) ? "-" : key, value)) {
        ReportError(gsv, msg::kKbTopicUnsafe, key);
        return ZUM_ERROR_BAD_ARGUMENT;
      }
      if (IsRootKey(key)) {
        ZUM_TRY(SetRoot(gsv, file, value));
      } else if (const std::ptrdiff_t found = SkbFind(gsv, *file, key); found >= 0) {
        // Where a name comes twice, this changes the last entry, the one that reads also give.
        file->values[found] = value;
      } else {
        // A new topic goes to the end, so the order of the others in the file is kept.
        file->names.emplace_back(key);
        file->values.emplace_back(value);
      }
    }
  }
  // One save for the whole request, after the last row, and not one for each value.
  return SkbSave(gsv, *file);
}

std::int16_t PtlSkbTableDelete(void* app_data, void* table, const PtlTableDeleteArgs* args) {
  GlobalState* gsv = StateOfGateway(app_data);
  TopicFile* file = FileOf(table);
  ZUM_TRY(SkbLoad(gsv, file));
  if (file->read_only) return FailWith(gsv, ZUM_ERROR_ACCESS_DENIED);
  bool removed = false;
  for (const char* key : std::span(args->keys, args->key_count)) {
    const std::ptrdiff_t found = SkbFind(gsv, *file, key);
    if (found < 0) {
      // A request to delete the root topic is a failure, whereas other unknown keys are passed
      // over.
      if (EqualIgnoringCase(gsv, key, ZUM_KB_ROOT_TOPIC)) return kFailed;
      continue;
    }
    // Both lists lose the same index; with only one of them shortened, each later name would get
    // its neighbour's query.
    file->names.erase(file->names.begin() + found);
    file->values.erase(file->values.begin() + found);
    removed = true;
  }
  // If none of the keys was found, the file is not rewritten and keeps its time of change.
  return removed ? SkbSave(gsv, *file) : kOk;
}

std::int16_t PtlSkbTableFind(void* app_data, void* table, const PtlTableFindArgs* args, PtlTableFindResult** out) {
  GlobalState* gsv = StateOfGateway(app_data);
  TopicFile* file = FileOf(table);
  if (args->pattern == nullptr) return kFailed;
  ZUM_TRY(SkbLoad(gsv, file));
  KbFoundNames found(gsv);
  // Other modes succeed with an empty list, since the file holds no hierarchy to search.
  if (args->mode == ZUM_FIND_CONTAINING) {
    for (std::size_t i = 0; i < file->names.size(); ++i) {
      // The pattern is sought in the query, but it is the topic's name that is reported.
      if (STR_contains_fold(gsv, args->pattern, file->values[i])) found.add(file->names[i], args->max_names);
    }
  }
  return found.give(out);
}

std::int16_t PtlSkbTableFindFree(void* app_data, void* /*table*/, PtlTableFindResult* result) {
  return KbFoundNamesFree(StateOfGateway(app_data), result);
}

std::int16_t PtlSkbTableBrowse(void* app_data, void* table, const PtlTableBrowseArgs* args,
                               PtlTableBrowseResult** out) {
  GlobalState* gsv = StateOfGateway(app_data);
  TopicFile* file = FileOf(table);
  *out = nullptr;
  ZUM_TRY(SkbLoad(gsv, file));
  // A request for the top level falls back to all topics when the file lists no roots.
  const bool roots = args->top_level != 0 && !file->root_list.empty();
  const std::vector<std::string>& list = roots ? file->root_list : file->names;
  std::optional<std::size_t> anchor;
  if (args->anchor != nullptr) {
    if (roots) {
      const auto equal = [&](const std::string& term) { return EqualIgnoringCase(gsv, term, args->anchor); };
      const auto found = std::find_if(list.begin(), list.end(), equal);
      // The first equal term is taken here, while `SkbFind` below gives the last topic of that
      // name.
      if (found != list.end()) anchor = static_cast<std::size_t>(found - list.begin());
    } else if (const std::ptrdiff_t found = SkbFind(gsv, *file, args->anchor); found >= 0) {
      anchor = static_cast<std::size_t>(found);
    }
  }
  // Must come before the positions are worked out, as an empty list has none.
  if (list.empty()) return kKbNothingToShow;
  // A found anchor gives its own index, an unknown one starts at 0, and only without an anchor
  // does the request's per-mille position count.
  const std::size_t position = anchor.value_or(args->anchor != nullptr ? 0 : KbPerMillePosition(*args, list.size()));
  const std::optional<KbWindow> window = KbWindowOf(*args, list.size(), anchor, position, kDefaultBrowseCount);
  if (!window.has_value()) return kKbNothingToShow;
  // A view of the list itself, without copies; it is used up before anything can load the file
  // again.
  const std::span<const std::string> names(list.data() + window->first, window->count);
  return KbBrowseResultNew(gsv, *args, list.size(), *window, names, ZUM_NO, out);
}

std::int16_t PtlSkbTableBrowseFree(void* app_data, void* /*table*/, PtlTableBrowseResult* result) {
  return KbBrowseResultFree(StateOfGateway(app_data), result);
}

}  // namespace

// A line break in either, or a name that is not read back as the same topic, would change other topics of the file.
bool SkbHolds(std::string_view name, std::string_view query) {
  // "a:b" with the query "x" would come back as topic "a" with the query "b:x", and "#x" would be
  // skipped as a comment. A colon in the query does no harm, as the first one in the line divides
  // it.
  const bool bad_name = name.empty() || name.front() == '#' || name.find_first_of(":\r\n") != std::string_view::npos;
  return !bad_name && query.find_first_of("\r\n") == std::string_view::npos;
}

// Unlike the thesaurus's table, this one has entries for update and delete, the calls that end in
// `SkbSave`.
DriverTable TopicFileGateway() {
  static const DriverEntry kEntries[] = {
      method::kSessionNew.is(PtlSkbSessionNew),
      method::kSessionFree.is(PtlSkbSessionFree),
      method::kTableNew.is(PtlSkbTableNew),
      method::kTableGetInfo.is(PtlSkbTableGetInfo),
      method::kTableGetInfoFree.is(PtlSkbTableGetInfoFree),
      method::kTableRead.is(PtlSkbTableRead),
      method::kTableReadFree.is(PtlSkbTableReadFree),
      method::kTableExist.is(PtlSkbTableExist),
      method::kTableUpdate.is(PtlSkbTableUpdate),
      method::kTableDelete.is(PtlSkbTableDelete),
      method::kTableFind.is(PtlSkbTableFind),
      method::kTableFindFree.is(PtlSkbTableFindFree),
      method::kTableBrowse.is(PtlSkbTableBrowse),
      method::kTableBrowseFree.is(PtlSkbTableBrowseFree),
  };
  return {ZUM_KB_TEXT_GATEWAY, kGatewayKind, kEntries};
}

}  // namespace zum
