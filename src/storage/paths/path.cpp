#include "storage/paths/path.h"

#include <algorithm>
#include <vector>

namespace zum {
namespace {

constexpr std::string_view kSeparators = "/\\:";
constexpr std::size_t kMaxStem = 64;

bool HasDrive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

/// The length of what canonicalising leaves alone: a drive, then up to two '/'.
std::size_t RootLength(std::string_view path) {
  const std::size_t drive = HasDrive(path) ? 2 : 0;
  const std::string_view rest = path.substr(drive);
  return drive + (rest.starts_with("//") ? 2 : rest.starts_with('/') ? 1 : 0);
}

/// The components of a relative path that folding leaves. "." and ".." fold only when a '/' follows them.
std::vector<std::string_view> FoldedComponents(std::string_view rest) {
  std::vector<std::string_view> kept;
  for (std::size_t slash = 0; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1)) {
    const std::string_view component = rest.substr(0, slash);
    if (component == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (!component.empty() && component != ".") {
      kept.push_back(component);
    }
  }
  if (!rest.empty()) kept.push_back(rest);
  return kept;
}

}  // namespace

bool IO_is_absolute(std::string_view path) { return path.find_first_of(kSeparators) == 0 || HasDrive(path); }

int IO_last_sep(std::string_view path) { return static_cast<int>(PathDirectoryPart(path).size()) - 1; }

std::string_view PathDirectoryPart(std::string_view path) {
  const std::size_t separator = path.find_last_of(kSeparators);
  return path.substr(0, separator == std::string_view::npos ? 0 : separator + 1);
}

std::string_view IO_basename(std::string_view path) { return path.substr(PathDirectoryPart(path).size()); }

std::string_view IO_extension(std::string_view path) {
  const std::string_view base = IO_basename(path);
  return base.substr(std::min(base.find('.'), base.size()));
}

std::string_view PathWithoutExtension(std::string_view path) {
  return path.substr(0, path.size() - IO_extension(path).size());
}

std::string_view IO_stem(std::string_view path) { return PathWithoutExtension(IO_basename(path)).substr(0, kMaxStem); }

std::string_view IO_dirname(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  return path.substr(0, std::max(IO_last_sep(path), 0));
}

StatusCode IO_set_extension(GlobalState* gsv, PathBuffer* path, std::string_view extension, OldExtension old) {
  if (old == OldExtension::kKeep && !IO_extension(*path).empty()) return kOk;
  return PathConcat(gsv, {PathWithoutExtension(*path), ".", extension}, path);
}

std::string PathCanonical(std::string_view path) {
  const std::size_t root = RootLength(path);
  std::string canonical(path.substr(0, root));
  for (const std::string_view component : FoldedComponents(path.substr(root))) {
    if (canonical.size() > root) canonical += '/';
    canonical += component;
  }
  // An empty text would turn into the root as soon as a caller appends "/name".
  if (canonical.empty() && !path.empty()) canonical += '.';
  return canonical;
}

void IO_canon_path(PathBuffer* path) {
  static_cast<void>(path->assign(PathCanonical(*path)));  // It never grows.
}

StatusCode IO_copy_path(GlobalState* gsv, std::string_view path, PathBuffer* out) {
  std::string slashed(path);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  // Only at the very start does a doubled '/' mean something.
  while (HasDrive(slashed) && slashed.compare(2, 2, "//") == 0)
    slashed.erase(2, 1);
  return PathAssign(gsv, PathCanonical(slashed), out);
}

StatusCode PathJoin(GlobalState* gsv, std::string_view directory, std::string_view name, PathBuffer* out) {
  return PathConcat(gsv, {directory, PathSeparatorAfter(directory), name}, out);
}

StatusCode PathBeside(GlobalState* gsv, std::string_view reference, std::string_view name, PathBuffer* out) {
  const std::string_view directory = PathDirectoryPart(reference);
  if (directory.empty() || IO_is_absolute(name)) return PathAssign(gsv, name, out);
  return PathAssign(gsv, PathCanonical(std::string(directory).append(name)), out);
}

}  // namespace zum
