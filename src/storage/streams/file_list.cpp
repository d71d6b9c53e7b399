#include "storage/streams/file_list.h"

#include <algorithm>
#include <optional>

#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "core/values/wildcard.h"
#include "messages/files.h"
#include "storage/files/directory.h"
#include "storage/paths/path.h"
#include "storage/streams/file_stream.h"

namespace zum {
namespace {

// Each step answers `kOk` with a name, `kEnd` when it has none and the next step is due, or a failure.

/// The name on a line of a list file; empty when there is none.
std::string_view NameOnLine(GlobalState* gsv, std::string_view line) {
  if (line.starts_with('#')) return {};
  if (line.starts_with('"') || line.starts_with('\'')) return line.substr(1, line.find(line.front(), 1) - 1);
  const auto is_blank = [&](char c) { return IsSpace(gsv, c); };
  const auto first = std::find_if_not(line.begin(), line.end(), is_blank);
  if (first != line.begin()) return NameOnLine(gsv, {first, line.end()});
  return {first, std::find_if(first, line.end(), is_blank)};
}

StatusCode StepScan(GlobalState* gsv, FileList* list, PathBuffer* out) {
  const StatusCode status = IO_readdir(gsv, list->scan, out);
  if (status == kEnd) IO_closedir(gsv, std::exchange(list->scan, nullptr));
  return status;
}

StatusCode StepListFile(GlobalState* gsv, FileList* list, PathBuffer* out) {
  if (const int item = DstrNext(gsv, list->list_file); item != kTokenLine) {
    DstrFree(gsv, std::exchange(list->list_file, nullptr));
    return item == kEnd ? kEnd : kFailed;
  }
  const std::string_view name = NameOnLine(gsv, list->list_file->text());
  return name.empty() ? kEnd : IO_copy_path(gsv, name, out);
}

StatusCode OpenListFile(GlobalState* gsv, FileList* list, const char* name) {
  if (DstrFileOpen(gsv, name, DstrFileMode::kLines, &list->list_file) == kOk) return kEnd;
  return ReportError(gsv, msg::kFileListNotOpened, name);
}

StatusCode StepArgument(GlobalState* gsv, FileList* list, PathBuffer* out) {
  const char* argument = list->arguments.front();
  list->arguments = list->arguments.subspan(1);
  if (argument[0] == '@') return OpenListFile(gsv, list, argument + 1);

  ZUM_TRY(IO_copy_path(gsv, argument, out));
  const EntryPlace place = PlaceOfEntry(*out);
  if (WILD_check(place.name) != PatternKind::kPattern) return kOk;
  ZUM_TRY(IO_opendir(gsv, place.directory.c_str(), place.name.c_str(), &list->scan));
  return kEnd;
}

/// Nothing when the list is used up.
std::optional<StatusCode> Step(GlobalState* gsv, FileList* list, PathBuffer* out) {
  if (list->scan != nullptr) return StepScan(gsv, list, out);
  if (list->list_file != nullptr) return StepListFile(gsv, list, out);
  if (list->list_name != nullptr) return OpenListFile(gsv, list, std::exchange(list->list_name, nullptr));
  if (!list->arguments.empty()) return StepArgument(gsv, list, out);
  return std::nullopt;
}

}  // namespace

void IO_flist_init(FileList* list, std::span<const char* const> arguments, const char* default_extension) {
  *list = {.arguments = arguments, .default_extension = default_extension};
}

void IO_flist_init(FileList* list, const char* list_file, const char* default_extension) {
  *list = {.list_name = list_file + (list_file[0] == '@' ? 1 : 0), .default_extension = default_extension};
}

StatusCode IO_flist_next(GlobalState* gsv, FileList* list, PathBuffer* out) {
  std::optional<StatusCode> status = kEnd;
  while (status == kEnd)
    status = Step(gsv, list, out);
  if (!status) return kFileListEnd;
  if (status == kOk && list->default_extension != nullptr && list->default_extension[0] != '\0') {
    status = IO_set_extension(gsv, out, list->default_extension, OldExtension::kKeep);
  }
  return status == kOk ? kOk : kFileListFailed;
}

void IO_flist_close(GlobalState* gsv, FileList* list) {
  IO_closedir(gsv, list->scan);
  DstrFree(gsv, list->list_file);
  *list = {};
}

}  // namespace zum
