// Writing changed preferences back into their file.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "messages/configuration.h"
#include "storage/config/writer.h"
#include "storage/files/file_system.h"
#include "storage/options/preference_store.h"
#include "storage/options/preferences.h"
#include "storage/paths/path.h"
#include "storage/paths/temp_names.h"
#include "storage/streams/file_stream.h"
#include "storage/streams/output.h"

namespace zum {
namespace {

using Lines = std::vector<std::string_view>;

constexpr char kEndOfText = '\x1A';
constexpr std::int32_t kNoLine = std::numeric_limits<std::int32_t>::max();

// A changed preference and where it goes.
struct Change {
  CdbEntry* entry;
  const CdbKeyword* row;
  std::int32_t old_line;  ///< `kNoLine` when it replaces none.
  std::int32_t new_line = 0;
  std::int32_t new_last_line = 0;
};

StatusCode ReadBytes(GlobalState* gsv, const char* path, std::string* out) {
  ScopedDstr file(gsv);
  ZUM_TRY(DstrFileOpen(gsv, path, DstrFileMode::kBytes, file.out()));
  int c = file.next();
  for (; c >= 0; c = file.next())
    out->push_back(static_cast<char>(c));
  return c == kEnd ? kOk : kFailed;
}

// The lines as the reader counts them, each with its line end.
Lines SplitLines(std::string_view text) {
  Lines lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size() - 1);
    lines.push_back(text.substr(0, end + (text.substr(end, 2) == "\r\n" ? 2 : 1)));
    text.remove_prefix(lines.back().size());
  }
  return lines;
}

std::string_view AfterBlanks(std::string_view line) {
  return line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
}

// Whether the entry still stands where it was read. After a forced save of an edited file it need not.
bool StandsIn(GlobalState* gsv, const CdbEntry& entry, const Lines& lines) {
  if (entry.line < 1 || entry.last_line < entry.line || entry.last_line > std::ssize(lines)) return false;
  const auto first = lines.begin() + (entry.line - 1);
  const std::string_view name = entry.name;
  const std::string_view start = AfterBlanks(*first);
  return StartsWithIgnoringCase(gsv, start, name) && AfterBlanks(start.substr(name.size())).starts_with(':') &&
         std::all_of(first, lines.begin() + (entry.last_line - 1),
                     [](std::string_view line) { return line.substr(0, line.find_first_of("\r\n")).ends_with('\\'); });
}

std::vector<Change> CollectChanges(GlobalState* gsv, const PrefStore& store, const Lines& lines) {
  std::vector<Change> changes;
  for (CdbEntry& entry : store.cdb->entries()) {
    if (!entry.flags.has(CdbMark::kDirty) || entry.nested != nullptr) continue;
    const CdbKeyword* row = PREF_row(gsv, entry.name);
    if (row == nullptr) continue;
    const bool in_place =
        entry.origin == CDB_ORIGIN_FILE && entry.file == store.file_mark && StandsIn(gsv, entry, lines);
    changes.push_back({&entry, row, in_place ? entry.line : kNoLine});
  }
  std::stable_sort(changes.begin(), changes.end(),
                   [](const Change& a, const Change& b) { return a.old_line < b.old_line; });
  return changes;
}

// Merges the changes into the old lines, and remembers where everything went.
class Rewrite {
 public:
  Rewrite(GlobalState* gsv, std::vector<Change> changes) : gsv_(gsv), changes_(std::move(changes)) {}

  StatusCode merge(const Lines& lines) {
    moved_to_.assign(lines.size() + 1, 0);
    for (std::size_t number = 1; number <= lines.size(); ++number) {
      if (written_ < changes_.size() && changes_[written_].old_line == static_cast<std::int32_t>(number)) {
        number = static_cast<std::size_t>(changes_[written_].entry->last_line);
        ZUM_TRY(write_next_change());
        continue;
      }
      const std::string_view line = lines[number - 1];
      if (AfterBlanks(line).starts_with("$$")) ZUM_TRY(write_remaining_changes());
      text_ += line;
      moved_to_[number] = ++line_count_;
    }
    return write_remaining_changes();
  }

  const std::string& text() const { return text_; }

  /// Makes the entries' line numbers those of the new file, for the next save.
  void renumber(const PrefStore& store) const {
    for (CdbEntry* entry = store.cdb->nested; entry != nullptr; entry = entry->next) {
      if (entry->file != store.file_mark || entry->line >= std::ssize(moved_to_)) continue;
      const std::int32_t shift = moved_to_[static_cast<std::size_t>(entry->line)] - entry->line;
      entry->line += shift;
      entry->last_line += shift;
    }
    for (const Change& change : changes_) {
      change.entry->origin = CDB_ORIGIN_FILE;
      change.entry->file = store.file_mark;
      change.entry->line = change.new_line;
      change.entry->last_line = change.new_last_line;
    }
  }

 private:
  StatusCode write_next_change() {
    Change& change = changes_[written_++];
    std::string record;
    ZUM_TRY(CDB_dump_entry(gsv_, change.entry, *change.row, 0, CdbStamp::kWrite, &record));
    if (!text_.empty() && text_.back() != '\n' && text_.back() != '\r') text_ += '\n';
    text_ += record;
    change.new_line = line_count_ + 1;
    line_count_ += static_cast<std::int32_t>(std::count(record.begin(), record.end(), '\n'));
    change.new_last_line = line_count_;
    return kOk;
  }

  StatusCode write_remaining_changes() {
    while (written_ < changes_.size())
      ZUM_TRY(write_next_change());
    return kOk;
  }

  GlobalState* gsv_;
  std::vector<Change> changes_;
  std::size_t written_ = 0;
  std::string text_;
  std::int32_t line_count_ = 0;
  std::vector<std::int32_t> moved_to_;  ///< By old line number; 0 for a line that was replaced.
};

StatusCode ReplaceFile(GlobalState* gsv, const char* path, std::string_view bytes) {
  PathBuffer temporary;
  if (IO_tmpname_beside(gsv, path, &temporary) != kOk) return kFailed;

  OutputStream* stream = nullptr;
  if (OSTR_open_file(gsv, temporary.c_str(), {}, &stream) == kOk) {
    const StatusCode written = OSTR_write(gsv, stream, bytes);
    const StatusCode closed = OSTR_close(gsv, stream);
    if (written == kOk && closed == kOk && IO_rename(gsv, temporary.c_str(), path) == kOk) return kOk;
  }
  static_cast<void>(IO_unlink(gsv, temporary.c_str()));
  return ReportFailure(gsv, msg::kPreferencesNotSaved, path);
}

std::uint32_t FileTime(GlobalState* gsv, const char* path) {
  std::uint32_t time = 0;
  return IO_file_time(gsv, path, &time) == kOk ? time : 0;
}

}  // namespace

StatusCode PREF_save(GlobalState* gsv, PrefSave mode) {
  PrefStore* store = gsv->preferences;
  if (store == nullptr) return kFailed;
  const char* path = store->file_name.c_str();
  if (mode == PrefSave::kIfUntouched && FileTime(gsv, path) != store->file_time) {
    MSG_report(gsv, MessageLevel::kWarning, msg::kPreferenceFileTouched, path);
    return kPrefFileTouched;
  }

  std::string old_bytes;
  if (ReadBytes(gsv, path, &old_bytes) != kOk) return kFailed;
  if (store->file_mark == nullptr) store->file_mark = CDB_strdup(gsv, store->cdb, IO_basename(path));
  if (store->file_mark == nullptr) return ReportFailure(gsv, msg::kConfigNoMemory);

  const std::string_view old_text = std::string_view{old_bytes}.substr(0, old_bytes.find(kEndOfText));
  const Lines lines = SplitLines(old_text);
  std::vector<Change> changes = CollectChanges(gsv, *store, lines);
  if (changes.empty()) return ReportFailure(gsv, msg::kPreferencesUnchanged);

  Rewrite rewrite(gsv, std::move(changes));
  ZUM_TRY(rewrite.merge(lines));
  ZUM_TRY(ReplaceFile(gsv, path, rewrite.text() + old_bytes.substr(old_text.size())));
  rewrite.renumber(*store);
  store->file_time = FileTime(gsv, path);
  return kOk;
}

}  // namespace zum
