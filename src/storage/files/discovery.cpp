// Finding the installation, which has a marker file, and the older dictionary directory.
#include <algorithm>
#include <array>
#include <string>

#include "core/runtime/process.h"
#include "core/runtime/yield.h"
#include "storage/files/file_system.h"
#include "storage/files/finder.h"
#include "storage/paths/find_state.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

constexpr std::string_view kDictionaryFile = "/quill31.ddd";

// Where to look, seen from a starting directory.
constexpr std::array kMarkerPlaces = {"", "../../common/", "../common/", "common/", "zumhome/"};
constexpr std::array kNearDictionaryPlaces = {"",         "../../quill40/", "../quill40/",
                                              "quill40/", "legacy/",        "zumhome/legacy/"};
constexpr std::array kFarDictionaryPlaces = {"../zumhome/legacy/", "common/legacy/", "../common/legacy/",
                                             "../../common/legacy/"};

/// The directories given to its methods end in '/' or ':'.
class Discovery {
 public:
  explicit Discovery(GlobalState* gsv) : gsv_(gsv), state_(gsv->finder) {}

  /// Looks around a directory that the application named. Unless the installation is there, it joins the common path.
  void search_named(const char* directory) {
    PathBuffer place;
    note(IO_copy_path(gsv_, directory, &place));
    if (place.empty() || !note(PathJoin(gsv_, place, "", &place))) return;
    if (!has_marker_ && !search_marker(place)) note(IO_path_add(gsv_, &state_->common_path, place));
    search_dictionary(place);
  }

  /// The last resorts: the program's directory, if there is a program, and then those of PATH.
  void search_program(const char* program_path) {
    std::string place;
    if (program_path != nullptr) {
      place = PathDirectoryPart(program_path);
      std::replace(place.begin(), place.end(), '\\', '/');
      place = PathCanonical(place.empty() ? "." : place);
      place += PathSeparatorAfter(place);
    }
    const bool usable = !place.empty() && place.size() <= kMaxPath;

    bool marker_is_here = false;
    if (!has_marker_ && usable) {
      marker_is_here = search_marker(place);
      search_dictionary(place);
    }
    if (!has_marker_ && !has_dictionary_) search_environment();
    if (usable && !marker_is_here) note(IO_path_add(gsv_, &state_->common_path, place));
  }

  StatusCode status() const { return status_; }

 private:
  void search_environment() {
    const char* variable = UTL_getenv(gsv_, "PATH");
    const std::string places = variable != nullptr ? variable : "";
    PathBuffer place;
    const auto next = [&](std::string_view* cursor) {
      return IO_path_next(gsv_, cursor, &place, PathSyntax::kEnvironment) == kOk;
    };
    for (std::string_view cursor = places; !has_marker_ && next(&cursor);) {
      if (search_marker(place)) search_dictionary(place);
    }
    for (std::string_view cursor = places; !has_dictionary_ && next(&cursor);)
      search_dictionary(place);
  }

  bool search_marker(std::string_view start) {
    has_marker_ = std::any_of(kMarkerPlaces.begin(), kMarkerPlaces.end(),
                              [&](const char* place) { return probe_marker(std::string(start) + place); });
    if (!has_marker_) UTL_yield(gsv_, YieldPoint::kInstallationSearch);
    return has_marker_;
  }

  bool probe_marker(const std::string& directory) {
    if (!exists({directory, kInstalledStem, ".mrk"})) return false;
    note(PathAssign(gsv_, directory, &state_->install_path));
    note(IO_path_add(gsv_, &state_->home_path, directory));
    note(IO_path_push(gsv_, &state_->common_path, directory));
    const char* language = gsv_->language.name;
    if (language != nullptr && exists({directory, language, "/", kInstalledStem, ".rsd"})) {
      note(IO_path_push(gsv_, &state_->home_path, directory + language));
    }
    return true;
  }

  void search_dictionary(std::string_view start) {
    const auto probe = [&](const char* place) { return probe_dictionary(PathCanonical(std::string(start) + place)); };
    has_dictionary_ = has_dictionary_ || std::any_of(kNearDictionaryPlaces.begin(), kNearDictionaryPlaces.end(), probe);
    if (has_dictionary_ || UTL_yield(gsv_, YieldPoint::kInstallationSearch) != 0) return;
    has_dictionary_ = std::any_of(kFarDictionaryPlaces.begin(), kFarDictionaryPlaces.end(), probe);
    if (!has_dictionary_) UTL_yield(gsv_, YieldPoint::kInstallationSearch);
  }

  bool probe_dictionary(const std::string& directory) {
    if (!exists({directory, kDictionaryFile})) return false;
    note(IO_path_add(gsv_, &state_->home_path, directory));
    note(IO_path_add(gsv_, &state_->common_path, directory));
    return true;
  }

  bool exists(std::initializer_list<std::string_view> pieces) {
    PathBuffer path;
    return path.assign(pieces) && IO_file_exists(gsv_, path.c_str());
  }

  /// Remembers the first failure, and tells whether `status` is none.
  bool note(StatusCode status) {
    if (status_ == kOk) status_ = status;
    return status == kOk;
  }

  GlobalState* gsv_;
  FindState* state_;
  bool has_marker_ = false;
  bool has_dictionary_ = false;
  StatusCode status_ = kOk;
};

}  // namespace

StatusCode IO_find_dirs(GlobalState* gsv, const char* start_directory, const char* program_path,
                        const char* common_directory) {
  IO_path_free(gsv, &gsv->finder->common_path);
  Discovery discovery(gsv);
  if (common_directory != nullptr) discovery.search_named(common_directory);
  if (start_directory != nullptr) discovery.search_named(start_directory);
  discovery.search_program(program_path);
  return discovery.status();
}

}  // namespace zum
