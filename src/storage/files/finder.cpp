/*
 * Resolves a file name to a path by the rule that the `FindType` selects, and owns the search
 * lists this needs. `IO_findfile` and `IO_findfile_in` copy their texts and hand them to `Find`,
 * which joins the name to the reference, walks a list, or does one after the other. The lists live
 * in `gsv->finder`, so `IO_find_init` must have succeeded before any other routine that reads or
 * sets them. A failed search usually still leaves a plausible path in `out`, which callers such as
 * `WRAP_find_ext` put into their message.
 */
#include "storage/files/finder.h"

#include <string>

#include "core/base/characters.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "messages/general.h"
#include "storage/files/file_system.h"
#include "storage/paths/find_state.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

/// A name of up to this many characters is the extension of one of the installation's own files.
constexpr std::size_t kMaxShortName = 3;

StatusCode FoundIfExists(GlobalState* gsv, const PathBuffer& path) {
  return IO_file_exists(gsv, path.c_str()) ? kOk : kFailed;
}

/// Leaves the best guess in `out` and says that nothing was found.
StatusCode Guess(GlobalState* gsv, std::initializer_list<std::string_view> pieces, PathBuffer* out) {
  // The status is dropped because the answer is `kFailed` whether or not the guess fitted.
  static_cast<void>(PathConcat(gsv, pieces, out));
  return kFailed;
}

// Tries the nested name before the plain one in each place: first as given, then in each directory
// of the data path. For "d/a.x" that is "d/a/a.x", then "d/a.x". `out` serves as scratch space,
// and a combination too long for it counts as missing.
StatusCode FindData(GlobalState* gsv, std::string_view name, const PathList* data_path, PathBuffer* out) {
  const std::string own_directory(PathWithoutExtension(name));
  const std::string nested = own_directory + "/" + std::string(IO_basename(name));
  const auto found_in = [&](std::string_view directory) {
    const auto exists = [&](std::string_view path) {
      return out->assign({directory, path}) && IO_file_exists(gsv, out->c_str());
    };
    // Without a stem, as in ".rc", the nested name would lie in the root.
    return (!own_directory.empty() && exists(nested)) || exists(name);
  };

  if (found_in("")) return kOk;
  // An absolute name cannot lie below a search directory, so the list is skipped.
  for (const PathList* node = IO_is_absolute(name) ? nullptr : data_path; node != nullptr; node = node->next) {
    if (found_in(node->directory)) return kOk;
  }
  // Where the stem's directory exists, the file was most likely meant to be inside it, so the
  // nested form is the guess.
  return Guess(gsv, {IO_is_dir(own_directory.c_str()) ? nested : name}, out);
}

StatusCode FindInstalled(GlobalState* gsv, std::string name, const PathList* list, PathBuffer* out) {
  // "rc" becomes "zum10.rc", while "data", with four characters, stays as it is.
  if (name.size() <= kMaxShortName) name = std::string(kInstalledStem) + "." + name;
  if (IO_path_search(gsv, list, name, out) == kOk) return kOk;
  // `IO_path_search` leaves `out` alone when it finds nothing, so the guess is made here: the name
  // in the first directory, or the bare name for an empty list.
  return Guess(gsv, {list != nullptr ? list->directory : "", name}, out);
}

/// The texts are copies, as a caller may have them in `out`.
StatusCode Find(GlobalState* gsv, const std::string& reference, const std::string& name, const PathList* data_path,
                FindType type, PathBuffer* out) {
  // Folds every failure of `PathBeside` into `kFailed`, so callers of `Find` need not tell them
  // apart.
  const auto beside = [&] { return PathBeside(gsv, reference, name, out) == kOk ? kOk : kFailed; };
  switch (type) {
    case IO_FIND_JOIN:
      return beside();
    case IO_FIND_DATA:
      return FindData(gsv, name, data_path, out);
    case IO_FIND_NEAR:
      ZUM_TRY(beside());
      if (FoundIfExists(gsv, *out) == kOk) return kOk;
      // When the search fails too, `out` still holds the path beside the reference, as the best
      // guess.
      return IO_is_absolute(name) ? kFailed : IO_path_search(gsv, data_path, name, out);
    case IO_FIND_HOME:
    case IO_FIND_COMMON:
      // Only a relative name is looked up in the installation. An absolute one falls through and
      // is merely checked for existence.
      if (!IO_is_absolute(name)) {
        return FindInstalled(gsv, name, type == IO_FIND_HOME ? IO_get_home_path(gsv) : IO_get_common_path(gsv), out);
      }
      [[fallthrough]];
    case IO_FIND_BESIDE:
      ZUM_TRY(beside());
      return FoundIfExists(gsv, *out);
  }
  // Reached only by a value outside the enumeration.
  return MSG_internal(gsv, kInternalError, "IO_findfile(gsv, %d)", ToNumber(type));
}

/// The old list stays when no new one can be made.
StatusCode ReplacePath(GlobalState* gsv, std::string_view text, std::string_view reference, PathCheck check,
                       PathList** list) {
  PathList* parsed = nullptr;
  const StatusCode status = IO_path_parse(gsv, text, reference, check, &parsed);
  // `kPathsLeftOut` is positive and counts as success: a list without its bad elements still
  // replaces the old one. After a failure `parsed` is null, as `IO_path_parse` has freed its
  // partial list.
  if (status >= kOk) {
    IO_path_free(gsv, list);
    *list = parsed;
  }
  return status;
}

}  // namespace

StatusCode IO_find_init(GlobalState* gsv) {
  if (gsv->finder == nullptr) gsv->finder = HeapNew<FindState>(gsv, gsv->root_heap);
  FindState* state = gsv->finder;
  if (state == nullptr) return kFailed;
  // The lists must be freed before the state is overwritten, or their nodes would be lost. The
  // loop also runs over a newly made state, so that must start with null lists.
  for (PathList** list : {&state->data_path, &state->common_path, &state->home_path})
    IO_path_free(gsv, list);
  *state = {};
  return kOk;
}

// `gsv->finder` is used unchecked, here and in the routines below, so `IO_find_init` must come
// first.
void IO_set_progname(GlobalState* gsv, std::string_view path) {
  auto& name = gsv->finder->program_name;
  STR_copy(gsv, name.data(), IO_basename(PathCanonical(path)), name.size());
}

const char* IO_get_progname(GlobalState* gsv) { return gsv->finder->program_name.data(); }

StatusCode IO_set_data_path(GlobalState* gsv, std::string_view text, std::string_view reference) {
  return ReplacePath(gsv, text, reference, PathCheck::kMustExist, &gsv->finder->data_path);
}

StatusCode IO_set_common_path(GlobalState* gsv, std::string_view text) {
  return ReplacePath(gsv, text, {}, PathCheck::kNone, &gsv->finder->common_path);
}

// The getters lend the finder's own lists. A pointer kept across `IO_find_init` or the setter of
// the same path is left dangling.
const PathList* IO_get_data_path(GlobalState* gsv) { return gsv->finder->data_path; }
const PathList* IO_get_common_path(GlobalState* gsv) { return gsv->finder->common_path; }
const PathList* IO_get_home_path(GlobalState* gsv) { return gsv->finder->home_path; }
const char* IO_get_install_path(GlobalState* gsv) { return gsv->finder->install_path.c_str(); }

StatusCode IO_findfile(GlobalState* gsv, const char* reference, const char* name, FindType type, PathBuffer* out) {
  return IO_findfile_in(gsv, reference, name, IO_get_data_path(gsv), type, out);
}

StatusCode IO_findfile_in(GlobalState* gsv, const char* reference, const char* name, const PathList* data_path,
                          FindType type, PathBuffer* out) {
  if (name == nullptr) return Guess(gsv, {}, out);
  const std::string reference_copy = reference != nullptr ? reference : "";
  // Copied because `name` may point into `out`, as it does in `WRAP_find_ext`, and the search
  // overwrites `out` as it goes.
  const std::string name_copy = name;
  const StatusCode status = Find(gsv, reference_copy, name_copy, data_path, type, out);
  // Comparing pointers keeps `IO_findfile` from searching the same list twice. When the second
  // search runs, its result and its guess replace those of the first.
  if (status == kOk || data_path == IO_get_data_path(gsv)) return status;
  return Find(gsv, reference_copy, name_copy, IO_get_data_path(gsv), type, out);
}

StatusCode WRAP_find_ext(GlobalState* gsv, std::string_view path, std::string_view extension, PathBuffer* out) {
  ZUM_TRY(PathAssign(gsv, path, out));
  ZUM_TRY(IO_set_extension(gsv, out, extension, OldExtension::kKeep));
  // With extension "x", the path "a" has become "a.x" and passes, while "a.y" kept its own and is
  // rejected. `substr(1)` drops the dot.
  if (!EqualIgnoringCase(gsv, IO_extension(*out).substr(1), extension)) {
    return ReportError(gsv, msg::kWrongExtension, *out, extension);
  }
  if (IO_findfile(gsv, nullptr, out->c_str(), IO_FIND_DATA, out) == kOk) return kOk;
  return ReportError(gsv, msg::kFileOfKindNotFound, *out, extension);
}

char* WRAP_path_dup(GlobalState* gsv, std::string_view path) {
  PathBuffer normalised;
  return IO_copy_path(gsv, path, &normalised) == kOk ? HEAP_strdup(gsv, gsv->root_heap, normalised) : nullptr;
}

}  // namespace zum
